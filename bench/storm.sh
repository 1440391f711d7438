#!/usr/bin/env bash
# A logon storm: N scanning --batch runs onto one shared Informations.txt, started at the same
# moment on machines of their own (network namespaces on one bridge, tests/e2e/storm_lab.sh; at
# most MACHINES of them, each then making several runs one after another). Printed per storm:
# the wall time, how long each run held the report's lock (median, 99th percentile; measured by
# bench/lock_hold.cpp, preloaded), the runs that gave up waiting for the lock, the runs that did
# not end with 0, and the records `kadmar --read` finds complete. Each storm once on a local
# folder and once on a folder whose every file operation waits 1 ms (bench/slow_fuse.cpp, as a
# file share's round trips do). With --peer PROGRAM (another build, e.g. an older one) the same
# storms with it, and the ratio of the wall times. Needs root.
#   bench/storm.sh [--peer PROGRAM] [--machines M] [N...]     (default N: 50 250 1000, M: 250)
set -euo pipefail
cd "$(dirname "$0")/.."
peer=
machines_most=250
sizes=()
while [ $# -gt 0 ]; do
    case $1 in
        --peer) peer=$(realpath "$2"); shift 2 ;;
        --machines) machines_most=$2; shift 2 ;;
        *) sizes+=("$1"); shift ;;
    esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(50 250 1000)
[ "$machines_most" -ge 1 ] && [ "$machines_most" -le 250 ] || { echo "--machines: 1 to 250" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "bench/storm.sh needs root (namespaces, a FUSE mount)" >&2; exit 2; }
for tool in ip unshare pkg-config g++ fusermount3 perl; do
    command -v $tool >/dev/null || { echo "missing $tool: run tools/setup.sh" >&2; exit 2; }
done
pkg-config --exists fuse3 || { echo "missing libfuse3-dev: run tools/setup.sh" >&2; exit 2; }
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench -j4 --target kadmar >/dev/null
programs=("$PWD/build-bench/kadmar")
[ -z "$peer" ] || programs+=("$peer")

. tests/e2e/storm_lab.sh
tmp=$(mktemp -d /tmp/kadmar-bench-storm-XXXXXX)
chmod 755 "$tmp"
fuse=
cleanup() {
    fusermount3 -u "$tmp/slow" 2>/dev/null || true
    [ -z "$fuse" ] || kill "$fuse" 2>/dev/null || true
    wait 2>/dev/null || true
    storm_down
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
storm_up "$machines_up" || { echo "the lab did not come up" >&2; exit 2; }
mkdir "$tmp/backing" "$tmp/slow"
"$tmp/slow_fuse" "$tmp/backing" "$tmp/slow" 1000 -f >/dev/null 2>&1 &
fuse=$!
for _ in $(seq 50); do grep -q " $tmp/slow " /proc/self/mountinfo && break; sleep 0.1; done
grep -q " $tmp/slow " /proc/self/mountinfo || { echo "the slow folder did not mount" >&2; exit 2; }

# storm PROGRAM FOLDER N: prints "wall median p99 gave_up failed complete records"
storm() {
    local program=$1 folder=$2 n=$3
    local ctl machines rounds i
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
echo "on at most $machines_up machines at once; default --lock-wait (30 s)."
printf '%-14s %-8s %5s %9s %9s %15s %14s %8s %8s %12s\n' folder program N machines "wall s" \
    "lock median ms" "lock p99 ms" "gave up" "exit≠0" "complete"
declare -A walls
for kind in local "1 ms share"; do
    for k in "${!programs[@]}"; do
        name=$([ "$k" = 0 ] && echo this || echo peer)
        for n in "${sizes[@]}"; do
            base=$([ "$kind" = local ] && echo "$tmp/local" || echo "$tmp/slow")
            read -r wall median p99 gave failed complete records \
                < <(storm "${programs[$k]}" "$base/$n-$k" "$n")
            walls["$kind/$k/$n"]=$wall
            m=$((n < machines_up ? n : machines_up))
            printf '%-14s %-8s %5d %9s %9s %15s %14s %8d %8d %12s\n' "$kind" "$name" "$n" \
                "$m×$(((n + m - 1) / m))" "$wall" "$median" "$p99" "$gave" "$failed" \
                "$complete/$n ($records read)"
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
