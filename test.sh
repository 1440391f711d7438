#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux unit tests (with address and
# undefined-behaviour sanitizers), the Qt view tests, the end-to-end tests, the Windows build's
# tests under Wine, and the packages of package.sh (checked, and as root installed, run and
# removed). Every stage runs even when an earlier one failed; the last line names the failed
# ones and the exit status is 1 if there are any. Safe to re-run; quick when nothing changed.
set -uo pipefail
cd "$(dirname "$0")"
tools/setup.sh test || exit 1

jobs=$(nproc)
export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()

linux() {
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKADMAR_SANITIZE=ON -DKADMAR_TESTS=ON >/dev/null &&
    cmake --build build-test -j "$jobs" || return
  # A test that fails gets one more run: the shared machine can fail a start-up (once a view test
  # found its fresh X display refusing connections); a real fault fails both runs.
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-test --output-on-failure -j "$jobs" \
    --timeout 600 --repeat until-pass:2
}

windows() {
  # The shared-file test runs the Linux programs beside the Windows one: they come from the Linux
  # stage's tree, built here if that stage stopped before them.
  cmake --build build-test -j "$jobs" --target kadmar kadmar_wide_run || return
  cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=ON -DKADMAR_LINUX_BUILD="$PWD/build-test" >/dev/null &&
    cmake --build build-win32 -j "$jobs" || return
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-kadmar}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # As on Linux, a failed test gets one more run (a storm's Wine machine once found no host on
  # a loaded machine); a real fault fails both. A persistent wineserver and one warm-up keep
  # Wine's services off ctest's pipes. Both start afresh on the tests' own X display: Wine's
  # desktop stays on the display it first met, and one started without a display (or on an X
  # server gone since) lets no window be created.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  local status=0
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    exec ctest --test-dir build-win32 --output-on-failure --timeout 600 --repeat until-pass:2' || status=$?
  wineserver -k || true
  return $status
}

# The packages come from Release trees of their own, and the install check changes the
# machine's package database: a stage after the test trees, not a test inside them.
packages() {
  ./package.sh && tests/package/check.sh dist
}

times=()
stage() {  # stage NAME FUNCTION
  echo "== $1 =="
  local start=$SECONDS
  "$2" || failed+=("$1")
  times+=("$1 $(((SECONDS - start) / 60))m$(printf %02d $(((SECONDS - start) % 60)))s")
}
stage Linux linux
[ "${KADMAR_NO_WINE:-}" = 1 ] || stage "Windows (Wine)" windows
stage Packages packages

echo "test.sh: $(nproc) processors; $(IFS=,; echo "${times[*]}" | sed 's/,/, /g')"
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed: $(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')"
  exit 1
fi
echo "test.sh: every stage passed"
