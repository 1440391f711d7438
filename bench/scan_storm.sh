#!/usr/bin/env bash
# Many machines scanning one subnet at the same moment, on cold neighbour caches: N network
# namespaces on one bridge (no route out), each with its own address in 10.66.0.0/24, each
# running `kadmar --batch --scan --ip 10.66.0. --count 254` into a folder of its own, all started
# together. Every scan should list all N machines. Prints how many scans missed one and the wall
# time of the storm. Needs root. Not a pass/fail test.
#   bench/scan_storm.sh [N] [ROUNDS]     (default 240 machines, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-240}
rounds=${2:-3}
[ "$(id -u)" = 0 ] || { echo "bench/scan_storm.sh needs root (network namespaces)" >&2; exit 2; }
if [ "$n" -lt 1 ] || [ "$n" -gt 250 ]; then
    echo "N must be 1 to 250" >&2
    exit 2
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >/dev/null
kadmar=$PWD/build-bench/kadmar

id=kdstorm$$
tmp=$(mktemp -d)
nss=()
cleanup() {
    local ns
    for ns in "${nss[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
ip netns add "${id}sw"
nss+=("${id}sw")
ip -n "${id}sw" link set lo up
ip -n "${id}sw" link add br0 type bridge
ip -n "${id}sw" link set br0 up
for ((k = 1; k <= n; k++)); do
    ns=${id}m$k
    ip netns add "$ns"
    nss+=("$ns")
    ip link add "s$k" netns "${id}sw" type veth peer name eth0 netns "$ns"
    ip -n "${id}sw" link set "s$k" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" link set eth0 up
    ip -n "$ns" addr add "10.66.0.$((k + 1))/24" dev eth0
done
sleep 2

echo "Scan storm: $n machines on one bridge scan 10.66.0.1-254 at once, cold neighbour caches"
printf '  %-6s %9s %22s\n' round seconds "scans missing a machine"
for ((r = 1; r <= rounds; r++)); do
    for ((k = 1; k <= n; k++)); do ip -n "${id}m$k" neigh flush all; done
    rm -rf "$tmp/runs" && mkdir "$tmp/runs"
    t0=$(date +%s.%N)
    for ((k = 1; k <= n; k++)); do
        d=$tmp/runs/$k
        mkdir -p "$d"
        (timeout 120 ip netns exec "${id}m$k" "$kadmar" --batch --folder "$d/" --scan \
            --ip 10.66.0. --count 254 >/dev/null 2>&1 || true) &
    done
    wait
    t1=$(date +%s.%N)
    missed=0
    for ((k = 1; k <= n; k++)); do
        got=$(iconv -f CP1251 -t UTF-8 "$tmp/runs/$k/Informations.txt" 2>/dev/null |
            grep -c '^ IP -  ' || true)
        [ "$got" = "$n" ] || missed=$((missed + 1))
    done
    printf '  %-6s %9.2f %15s of %s\n' "$r" "$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" \
        "$missed" "$n"
done
