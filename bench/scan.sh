#!/usr/bin/env bash
# Times the subnet scan in the namespace lab of tests/net/lab.sh against fping and nmap, measured
# in the same run, and checks that all three find the same hosts. Needs root.
#   bench/scan.sh [ROUNDS]   (default 3; the median of each is compared)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
[ "$(id -u)" = 0 ] || { echo "bench/scan.sh needs root (network namespaces)" >&2; exit 2; }
for tool in fping nmap ip iconv awk; do
    command -v $tool >/dev/null || { echo "missing $tool: run tools/setup.sh test" >&2; exit 2; }
done
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >/dev/null
kadmar=$PWD/build-bench/kadmar

. tests/net/lab.sh
tmp=$(mktemp -d)
trap 'lab_down; rm -rf "$tmp"' EXIT
lab_up "b$$" || { echo "cannot build the lab" >&2; exit 2; }
net=${LAB_NET}0/24

now() { date +%s.%N; }
# timed NAME COMMAND...: runs COMMAND in the scanner's namespace with cold neighbour caches,
# appends its seconds to $tmp/NAME.times and leaves its output in $tmp/NAME.out.
timed() {
    local name=$1
    shift
    ip -n "$LAB_S" neigh flush all
    local t0 t1
    t0=$(now)
    timeout 600 ip netns exec "$LAB_S" "$@" >"$tmp/$name.out" 2>/dev/null || true
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}' >>"$tmp/$name.times"
}
median() { sort -g "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for _ in $(seq 1 "$rounds"); do
    rm -rf "$tmp/report" && mkdir "$tmp/report"
    timed kadmar "$kadmar" --batch --folder "$tmp/report/" --scan --ip "$LAB_NET" --count 254
    lab_scan_lines "$tmp/report" | sed 's/^ IP -  //' >"$tmp/kadmar.hosts"
    timed fping fping -a -q -g "$net" -t 1000 -r 0 -i 1
    cp "$tmp/fping.out" "$tmp/fping.hosts"
    timed nmap nmap -sn -n -PE --disable-arp-ping "$net" -oG -
    awk '/Status: Up/ {print $2}' "$tmp/nmap.out" >"$tmp/nmap.hosts"
done

for f in kadmar fping nmap; do sort -t. -k4,4n "$tmp/$f.hosts" -o "$tmp/$f.hosts"; done
same=yes
cmp -s "$tmp/kadmar.hosts" "$tmp/fping.hosts" || same=no
cmp -s "$tmp/kadmar.hosts" "$tmp/nmap.hosts" || same=no

k=$(median "$tmp/kadmar.times") f=$(median "$tmp/fping.times") n=$(median "$tmp/nmap.times")
echo "hosts found: kadmar $(paste -sd' ' "$tmp/kadmar.hosts")"
echo "             fping  $(paste -sd' ' "$tmp/fping.hosts")"
echo "             nmap   $(paste -sd' ' "$tmp/nmap.hosts")"
echo "same hosts found by all three: $same"
printf 'median of %d rounds, /24 with 1 s time-out:\n' "$rounds"
printf '  kadmar --batch --scan  %6.3f s\n' "$k"
printf '  fping                  %6.3f s   kadmar/fping = %.2f\n' "$f" "$(awk -v a="$k" -v b="$f" 'BEGIN {print a / b}')"
printf '  nmap -sn               %6.3f s   kadmar/nmap  = %.2f\n' "$n" "$(awk -v a="$k" -v b="$n" 'BEGIN {print a / b}')"
printf '  kadmar / one time-out (1 s) = %.2f\n' "$k"
[ "$same" = yes ]
