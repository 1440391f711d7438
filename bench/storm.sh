#!/usr/bin/env bash
# A logon storm: N scanning --batch runs onto one shared Informations.txt, started at the same
# moment on machines of their own (network namespaces on one bridge, tests/e2e/storm_lab.sh; at
# most MACHINES of them, each then making several runs one after another). Printed per storm:
# the wall time, how long each run held the report's lock (median, 99th percentile; measured by
# bench/lock_hold.cpp, preloaded), the runs that gave up waiting for the lock, the runs that did
# not end with 0, and the records `kadmar --read` finds complete. Each storm once on a local
# folder and once on a folder whose every file operation waits 1 ms (bench/slow_fuse.cpp, as a
# file share's round trips do). Each storm also has W Windows machines (kadmar.exe under Wine,
# each machine a prefix of its own, a copy of $WINEPREFIX, and its Wine server in its namespace),
# one run each, started with the Linux runs; their records count in the last column, the lock
# times are the Linux runs' (Wine takes the lock in its server). With --peer PROGRAM (another
# build, e.g. an older one) and --peer-exe EXE the same storms with them, and the ratio of the
# wall times. Needs root.
#   bench/storm.sh [--peer PROGRAM] [--peer-exe EXE] [--machines M] [--windows W] [N...]
#   (default N: 50 250 1000, M: 250, W: 10; W 0: no Windows machines)
set -euo pipefail
cd "$(dirname "$0")/.."
peer=
peer_exe=
machines_most=250
windows=10
sizes=()
while [ $# -gt 0 ]; do
    case $1 in
        --peer) peer=$(realpath "$2"); shift 2 ;;
        --peer-exe) peer_exe=$(realpath "$2"); shift 2 ;;
        --machines) machines_most=$2; shift 2 ;;
        --windows) windows=$2; shift 2 ;;
        *) sizes+=("$1"); shift ;;
    esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(50 250 1000)
[ "$machines_most" -ge 1 ] && [ "$machines_most" -le 250 ] || { echo "--machines: 1 to 250" >&2; exit 2; }
[ "$windows" -ge 0 ] && [ "$windows" -le 50 ] || { echo "--windows: 0 to 50" >&2; exit 2; }
[ "$windows" = 0 ] || for tool in wine wineserver i686-w64-mingw32-g++; do
    command -v $tool >/dev/null || { echo "missing $tool: run tools/setup.sh" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "bench/storm.sh needs root (namespaces, a FUSE mount)" >&2; exit 2; }
for tool in ip unshare pkg-config g++ fusermount3 perl; do
    command -v $tool >/dev/null || { echo "missing $tool: run tools/setup.sh" >&2; exit 2; }
done
pkg-config --exists fuse3 || { echo "missing libfuse3-dev: run tools/setup.sh" >&2; exit 2; }
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench -j4 --target kadmar >/dev/null
programs=("$PWD/build-bench/kadmar")
[ -z "$peer" ] || programs+=("$peer")
exes=()
if [ "$windows" -gt 0 ]; then
    cmake -S . -B build-bench-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
        -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
    cmake --build build-bench-win32 -j4 --target kadmar >/dev/null
    exes=("$PWD/build-bench-win32/kadmar.exe" "${peer_exe:-$PWD/build-bench-win32/kadmar.exe}")
    export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-kadmar} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    [ -d "$WINEPREFIX" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
fi

. tests/e2e/storm_lab.sh
tmp=$(mktemp -d /tmp/kadmar-bench-storm-XXXXXX)
chmod 755 "$tmp"
fuse=
cleanup() {
    storm_down  # first: a Wine server may hold the slow folder open
    fusermount3 -u "$tmp/slow" 2>/dev/null || true
    [ -z "$fuse" ] || kill "$fuse" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
flags=(-std=c++20 -O2 -Wall -Wextra -Werror)
g++ "${flags[@]}" -shared -fPIC -o "$tmp/lock_hold.so" bench/lock_hold.cpp -ldl
# shellcheck disable=SC2046  # the flags are words
g++ "${flags[@]}" -o "$tmp/slow_fuse" bench/slow_fuse.cpp $(pkg-config --cflags --libs fuse3)

largest=0
for n in "${sizes[@]}"; do [ "$n" -gt "$largest" ] && largest=$n; done
machines_up=$((largest < machines_most ? largest : machines_most))
[ $((machines_up + windows)) -le 253 ] || machines_up=$((253 - windows))  # one /24
storm_up $((machines_up + windows)) || { echo "the lab did not come up" >&2; exit 2; }
mkdir "$tmp/backing" "$tmp/slow"
"$tmp/slow_fuse" "$tmp/backing" "$tmp/slow" 1000 -f >/dev/null 2>&1 &
fuse=$!
for _ in $(seq 50); do grep -q " $tmp/slow " /proc/self/mountinfo && break; sleep 0.1; done
grep -q " $tmp/slow " /proc/self/mountinfo || { echo "the slow folder did not mount" >&2; exit 2; }
prefixes=()
for w in $(seq 1 "$windows"); do
    # The Windows machines come after the Linux ones; their prefixes live in $tmp. Started once
    # the slow folder is mounted: a Wine server opens the files of its runs, and the mount
    # namespace it starts in may not see a later mount.
    storm_wine_up $((machines_up + w)) "$WINEPREFIX" "$tmp" ||
        { echo "prefix $w did not start" >&2; exit 2; }
    prefixes+=("$STORM_PREFIX")
done

# storm PROGRAM EXE FOLDER N: prints "wall median p99 gave_up failed complete records"
storm() {
    local program=$1 exe=$2 folder=$3 n=$4
    local ctl machines rounds i w
    ctl=$(mktemp -d "$tmp/ctl-XXXXXX")
    machines=$((n < machines_up ? n : machines_up))
    rounds=$(((n + machines - 1) / machines))
    mkdir -p "$folder"
    storm_ready "$ctl"
    for i in $(seq 1 "$machines"); do
        # Machine i makes runs i, i + machines, ... up to n, one after another.
        # shellcheck disable=SC2016  # for the inner shell
        storm_run "$i" "$ctl" bash -c '
            program=$1 folder=$2 ctl=$3 i=$4 machines=$5 n=$6 hold=$7 net=$8
            for ((r = i; r <= n; r += machines)); do
                env -u DISPLAY KADMAR_HOLD_LOG="$ctl/holds" LD_PRELOAD="$hold" "$program" \
                    --batch --folder "$folder" --name "run-$r" --scan --ip "$net" --count 254 \
                    >/dev/null 2>"$ctl/err-$r"
                echo $? >>"$ctl/statuses"
            done' _ "$program" "$folder" "$ctl" "$i" "$machines" "$n" "$tmp/lock_hold.so" \
            "$STORM_NET" &
    done
    local winfolder
    winfolder="Z:$(tr / '\\' <<<"$folder")"
    for w in $(seq 1 "$windows"); do
        # shellcheck disable=SC2016  # for the inner shell
        storm_run $((machines_up + w)) "$ctl" bash -c '
            exe=$1 folder=$2 ctl=$3 w=$4 net=$5 prefix=$6
            WINEPREFIX=$prefix timeout 600 wine "$exe" --batch --folder "$folder" \
                --name "windows-$w" --scan --ip "$net" --count 254 </dev/null >/dev/null \
                2>"$ctl/err-w$w"
            echo $? >>"$ctl/statuses"' _ "$exe" "$winfolder" "$ctl" "$w" "$STORM_NET" \
            "${prefixes[w - 1]}" &
    done
    local start end
    start=$(date +%s.%N)
    storm_go "$ctl"
    wait
    end=$(date +%s.%N)
    "${programs[0]}" --read "$folder/Informations.txt" >"$ctl/records" 2>/dev/null || true
    perl -e '
        my ($start, $end, $ctl) = @ARGV;
        open(my $h, "<", "$ctl/holds") or die; my @h = sort { $a <=> $b } map { chomp; $_ } <$h>;
        my $at = sub { my $q = shift; @h ? $h[int($q * $#h + 0.5)] / 1000 : 0 };
        my ($gave, $failed, $complete, $records) = (0, 0, 0, 0);
        for my $e (glob "$ctl/err-*") {
            open(my $f, "<", $e) or next; $gave++ if grep { /locked by another run/ } <$f>;
        }
        open(my $s, "<", "$ctl/statuses") or die; $failed = grep { $_ != 0 } <$s>;
        open(my $r, "<", "$ctl/records") or die;
        while (<$r>) { $records++; $complete++ if /"complete":true/ }
        printf "%.1f %.2f %.2f %d %d %d %d\n",
            $end - $start, $at->(0.5), $at->(0.99), $gave, $failed, $complete, $records;
    ' "$start" "$end" "$ctl"
    rm -rf "$ctl" "$folder"
}

echo "Logon storm: N scanning runs (--scan of a /24 with the lab's machines in it) onto one file,"
echo "on at most $machines_up machines at once, and one run on each of $windows Windows machines"
echo "(+$windows; a Wine prefix and server each); default --lock-wait (30 s)."
printf '%-14s %-8s %5s %9s %9s %15s %14s %8s %8s %12s\n' folder program N machines "wall s" \
    "lock median ms" "lock p99 ms" "gave up" "exit≠0" "complete"
declare -A walls
for kind in local "1 ms share"; do
    for k in "${!programs[@]}"; do
        name=$([ "$k" = 0 ] && echo this || echo peer)
        for n in "${sizes[@]}"; do
            base=$([ "$kind" = local ] && echo "$tmp/local" || echo "$tmp/slow")
            read -r wall median p99 gave failed complete records \
                < <(storm "${programs[$k]}" "${exes[$k]:-}" "$base/$n-$k" "$n")
            walls["$kind/$k/$n"]=$wall
            m=$((n < machines_up ? n : machines_up))
            printf '%-14s %-8s %5d %9s %9s %15s %14s %8d %8d %12s\n' "$kind" "$name" \
                "$n" "$m×$(((n + m - 1) / m))+$windows" "$wall" "$median" "$p99" "$gave" \
                "$failed" "$complete/$((n + windows)) ($records read)"
        done
    done
done
if [ -n "$peer" ]; then
    echo
    echo "Wall time, peer / this:"
    for kind in local "1 ms share"; do
        for n in "${sizes[@]}"; do
            awk -v k="$kind" -v n="$n" -v a="${walls[$kind/1/$n]}" -v b="${walls[$kind/0/$n]}" \
                'BEGIN { printf "  %-12s N=%-5d %.1f\n", k, n, a / b }'
        done
    done
fi
