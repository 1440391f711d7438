#!/usr/bin/env bash
# End to end: WINE_MACHINES Windows machines (kadmar.exe under Wine, each with a prefix and a
# Wine server of its own, as separate PCs are) and one Linux machine append to one report at the
# same moment, ROUNDS times, on a folder whose every file operation waits 1 ms (bench/slow_fuse,
# as a file share's round trips do), then once on a local folder: every run ends with 0 and its
# record is in the file. On a stand-in that loses the writes of one name, that Linux run and
# that Windows run end with 1 and say so, and nothing is written twice. Without KADMAR.EXE, the
# Linux machine alone. Needs root and FUSE; exits 77 (skipped) with the reason otherwise.
#   slow_share_test.sh KADMAR [KADMAR.EXE WINE_RUN [WINE_MACHINES] [ROUNDS]]
set -uo pipefail
kadmar=$(realpath "$1")
exe=${2:+$(realpath "$2")}
wine_run=${3:+$(realpath "$3")}
wine_machines=${4:-10}
rounds=${5:-3}
[ -n "$exe" ] || wine_machines=0
here=$(dirname "$0")
skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root to mount FUSE file systems"
[ -c /dev/fuse ] || skip "no /dev/fuse"
for tool in fusermount3 g++ pkg-config perl $([ "$wine_machines" = 0 ] || echo wineserver); do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
pkg-config --exists fuse3 || skip "libfuse3-dev is not installed"
. "$here/check.sh"

tmp=$(mktemp -d /tmp/kadmar-slow-share-XXXXXX)
chmod 755 "$tmp"
base_prefix=${WINEPREFIX:-$HOME/.wine-kadmar}
prefixes=()
mounts=()
fuses=()
cleanup() {
  local p m
  for p in "${prefixes[@]}"; do WINEPREFIX="$p" wineserver -k >/dev/null 2>&1 || true; done
  for m in "${mounts[@]}"; do fusermount3 -u "$m" 2>/dev/null || true; done
  for p in "${fuses[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
# shellcheck disable=SC2046  # the flags are words
g++ -std=c++20 -O2 -o "$tmp/slow_fuse" "$here/../../bench/slow_fuse.cpp" \
  $(pkg-config --cflags --libs fuse3) || { echo "FAIL: the slow folder did not build"; exit 1; }

# mount NAME [--lose TEXT]: a slow folder $tmp/NAME over $tmp/NAME.backing.
mount_slow() {
  local name=$1 _
  shift
  mkdir "$tmp/$name" "$tmp/$name.backing"
  "$tmp/slow_fuse" "$tmp/$name.backing" "$tmp/$name" 1000 "$@" -f >/dev/null 2>&1 &
  fuses+=($!)
  mounts+=("$tmp/$name")
  for _ in $(seq 50); do grep -q " $tmp/$name " /proc/self/mountinfo && return 0; sleep 0.1; done
  echo "FAIL: $tmp/$name did not mount"
  exit 1
}

# The machines: each prefix a copy of the test's own, its server started and warmed up, all at
# once (bounded: a server that does not come up fails its runs, and the checks say so), before
# any slow folder is mounted: a bare `wait` waits for the folders' servers too.
for w in $(seq 1 "$wine_machines"); do
  cp -a "$base_prefix" "$tmp/wine-$w" || { echo "FAIL: prefix $w not copied"; exit 1; }
  prefixes+=("$tmp/wine-$w")
done
for p in "${prefixes[@]}"; do
  (WINEPREFIX="$p" wineserver -p </dev/null >/dev/null 2>&1
   WINEPREFIX="$p" timeout 120 "$wine_run" cmd /c exit >/dev/null 2>&1) &
done
wait

# storm FOLDER LABEL NAME_OF_WINDOWS_RUN... : the Linux run and one Windows run per machine
# started together, named LABEL-linux and LABEL-w<machine>; "$tmp/status-<name>" holds each
# status, "$tmp/err-<name>" its standard error.
storm() {
  local folder=$1 label=$2 w _
  local winfolder
  winfolder="Z:$(tr / '\\' <<<"$folder")"
  rm -f "$tmp/go"
  local names=("$label-linux") runs=()
  (for _ in $(seq 3000); do [ -e "$tmp/go" ] && break; sleep 0.01; done
   "$kadmar" --batch --folder "$folder" --name "$label-linux" --lock-wait 300 \
     >/dev/null 2>"$tmp/err-$label-linux"
   echo $? >"$tmp/status-$label-linux") &
  runs+=($!)
  for w in $(seq 1 "$wine_machines"); do
    names+=("$label-w$w")
    (for _ in $(seq 3000); do [ -e "$tmp/go" ] && break; sleep 0.01; done
     WINEPREFIX="${prefixes[w - 1]}" timeout 600 "$wine_run" "$exe" --batch --folder "$winfolder" \
       --name "$label-w$w" --lock-wait 300 >/dev/null 2>"$tmp/err-$label-w$w"
     echo $? >"$tmp/status-$label-w$w") &
    runs+=($!)
  done
  : >"$tmp/go"
  wait "${runs[@]}"
  printf '%s\n' "${names[@]}" >"$tmp/names-$label"
}

# statuses LABEL: "name status" of every run of the storm that is not 0, and what it said.
statuses() {
  local n
  while read -r n; do
    [ "$(cat "$tmp/status-$n" 2>/dev/null)" = 0 ] && continue
    echo "$n $(cat "$tmp/status-$n" 2>/dev/null)"
    grep -av '^wine: Read access denied' "$tmp/err-$n" >&2
  done <"$tmp/names-$1"
}

# records FILE: one line per record read back: its name, and whether complete.
records() {
  "$kadmar" --read "$1" 2>/dev/null | perl -MJSON::PP -ne '
    my $r = decode_json($_);
    print $r->{organization}{name}, $r->{complete} ? "" : " INCOMPLETE", "\n";' | sort
}

mount_slow slow
for r in $(seq 1 "$rounds"); do
  storm "$tmp/slow" "round$r"
  check "slow folder, round $r: every run's exit status is 0" "" "$(statuses "round$r")"
  check "slow folder, round $r: no run gave up waiting for the lock" "" \
    "$(cat "$tmp"/err-round"$r"-* | grep -a 'locked by another run')"
done
expected=$(for r in $(seq 1 "$rounds"); do cat "$tmp/names-round$r"; done | sort)
check "slow folder: every run's record, once and complete" "$expected" \
  "$(records "$tmp/slow/Informations.txt")"

mkdir "$tmp/local"
storm "$tmp/local" local
check "local folder: every run's exit status is 0" "" "$(statuses local)"
check "local folder: every run's record, once and complete" "$(sort "$tmp/names-local")" \
  "$(records "$tmp/local/Informations.txt")"

# A stand-in that answers the writes holding "lost" as done and keeps none of them: the runs
# named so (the Linux run and the first Windows machine's) end with 1 and say why, each once;
# every other run is in the file, and no lost run was written a second time.
mount_slow losing --lose lost
storm "$tmp/losing" kept
lost=(lost-linux)
if [ "$wine_machines" -gt 0 ]; then
  lost+=(lost-w1)
  (WINEPREFIX="${prefixes[0]}" timeout 600 "$wine_run" "$exe" --batch \
     --folder "Z:$(tr / '\\' <<<"$tmp/losing")" --name lost-w1 >/dev/null 2>"$tmp/err-lost-w1"
   echo $? >"$tmp/status-lost-w1") &
  lost_windows=$!
fi
"$kadmar" --batch --folder "$tmp/losing" --name lost-linux >/dev/null 2>"$tmp/err-lost-linux"
echo $? >"$tmp/status-lost-linux"
[ "$wine_machines" = 0 ] || wait $lost_windows
printf '%s\n' "${lost[@]}" >"$tmp/names-lost"
check "losing stand-in: the other runs' exit status is 0" "" "$(statuses kept)"
check "losing stand-in: the lost runs end with 1" "$(printf '%s 1\n' "${lost[@]}" | paste -sd'|')" \
  "$(statuses lost | paste -sd'|')"
for n in "${lost[@]}"; do
  check "losing stand-in: $n says why, once" 1 \
    "$(grep -c 'does not read back what was written\|не читается так, как записан' "$tmp/err-$n")"
done
check "losing stand-in: the other runs' records, and nothing twice" "$(sort "$tmp/names-kept")" \
  "$(records "$tmp/losing/Informations.txt")"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
