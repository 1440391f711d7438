#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux unit tests (with address and
# undefined-behaviour sanitizers), the Qt view tests, the end-to-end tests, the Windows build's
# tests under Wine, and the packages of package.sh (checked, and as root installed, run and
# removed). Safe to re-run; quick when nothing changed.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh test

jobs=$(nproc)
export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0

echo "== Linux =="
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKADMAR_SANITIZE=ON -DKADMAR_TESTS=ON >/dev/null
cmake --build build-test -j "$jobs"
# A test that fails gets one more run: the shared machine can fail a start-up (once a view test
# found its fresh X display refusing connections); a real fault fails both runs.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-test --output-on-failure -j "$jobs" \
  --timeout 600 --repeat until-pass:2

if [ "${KADMAR_NO_WINE:-}" != 1 ]; then
  echo "== Windows (Wine) =="
  cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=ON -DKADMAR_LINUX_BUILD="$PWD/build-test" >/dev/null
  cmake --build build-win32 -j "$jobs"
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-kadmar}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A persistent wineserver and one warm-up keep Wine's services off ctest's pipes. Both start
  # afresh on the tests' own X display: Wine's desktop stays on the display it first met, and
  # one started without a display (or on an X server gone since) lets no window be created.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    exec ctest --test-dir build-win32 --output-on-failure --timeout 600' || status=$?
  wineserver -k || true
fi

# The packages come from Release trees of their own, and the install check changes the
# machine's package database: a step after the test trees, not a test inside them.
echo "== Packages =="
./package.sh
tests/package/check.sh dist || status=1
exit $status
