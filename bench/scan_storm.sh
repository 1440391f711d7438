#!/usr/bin/env bash
# Many machines scanning one subnet at the same moment, on cold neighbour caches, against fping in
# the same lab: N network namespaces on one bridge (tests/e2e/storm_lab.sh: no route out), each
# with its own address in the lab's /24, of which the first A answer echo requests. Each round
# every machine runs `kadmar --batch --scan --ip <the /24> --count 254` at once, then every
# machine runs `fping -a -q -t 1000 -r 1 -g <.1> <.254>` at once. Prints, per round and tool, the
# wall time of the storm, how many runs listed fewer than A hosts and the fewest any run listed,
# and kadmar's wall time as a ratio to fping's. Needs root. Not a pass/fail test.
#   bench/scan_storm.sh [N] [ROUNDS] [A]     (default 240 machines, 3 rounds, 60 answering)
# CPUS=0,1 runs every scan on those processors only.
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-240}
rounds=${2:-3}
answering=${3:-60}
[ "$(id -u)" = 0 ] || { echo "bench/scan_storm.sh needs root (network namespaces)" >&2; exit 2; }
if [ "$n" -lt 1 ] || [ "$n" -gt 250 ] || [ "$answering" -lt 1 ] || [ "$answering" -gt "$n" ]; then
    echo "N must be 1 to 250, A 1 to N" >&2
    exit 2
fi
command -v fping >/dev/null || { echo "fping is missing (tools/setup.sh test installs it)" >&2; exit 2; }
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >/dev/null
kadmar=$PWD/build-bench/kadmar

. tests/e2e/storm_lab.sh
tmp=$(mktemp -d)
trap 'storm_down; rm -rf "$tmp"' EXIT
storm_up "$n" || { echo "the lab did not come up" >&2; exit 1; }
for ((k = answering + 1; k <= n; k++)); do
    ip netns exec "$(storm_ns "$k")" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
done
cpus=()
[ -z "${CPUS:-}" ] || cpus=(taskset -c "$CPUS")
first=${STORM_NET}1 last=${STORM_NET}254

# storm TOOL: every machine runs TOOL's scan at once; leaves each run's hosts, one a line, in
# $tmp/runs/K and the storm's wall time in $tmp/seconds.
storm() {
    local k
    rm -rf "$tmp/runs" && mkdir "$tmp/runs"
    for ((k = 1; k <= n; k++)); do ip -n "$(storm_ns "$k")" neigh flush all; done
    storm_ready "$tmp"
    local pids=()
    for ((k = 1; k <= n; k++)); do
        if [ "$1" = kadmar ]; then
            mkdir "$tmp/runs/$k.d"
            storm_run "$k" "$tmp" "${cpus[@]}" timeout 120 "$kadmar" --batch --folder "$tmp/runs/$k.d/" \
                --scan --ip "$STORM_NET" --count 254 >/dev/null 2>&1 &
        else
            storm_run "$k" "$tmp" "${cpus[@]}" timeout 120 fping -a -q -t 1000 -r 1 -g "$first" "$last" \
                >"$tmp/runs/$k" 2>/dev/null &
        fi
        pids+=($!)
    done
    local t0 t1
    t0=$(date +%s.%N)
    storm_go "$tmp"
    for p in "${pids[@]}"; do wait "$p" || true; done
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }' >"$tmp/seconds"
    if [ "$1" = kadmar ]; then
        for ((k = 1; k <= n; k++)); do
            iconv -f CP1251 -t UTF-8 "$tmp/runs/$k.d/Informations.txt" 2>/dev/null | tr -d '\r' |
                sed -n 's/^ IP -  //p' >"$tmp/runs/$k"
        done
    fi
}

# found: "runs short" and "fewest hosts" of the last storm.
found() {
    local k got short=0 fewest=$answering
    for ((k = 1; k <= n; k++)); do
        got=$(grep -c . "$tmp/runs/$k" 2>/dev/null || true)
        [ "$got" -ge "$answering" ] || short=$((short + 1))
        [ "$got" -ge "$fewest" ] || fewest=$got
    done
    echo "$short $fewest"
}

echo "Scan storm: $n machines on one bridge scan $first-254 at once, $answering answering," \
    "cold neighbour caches${CPUS:+, on processors $CPUS}"
printf '  %-5s %-6s %9s %11s %12s %14s\n' round tool seconds "runs short" "fewest hosts" \
    "time vs fping"
for ((r = 1; r <= rounds; r++)); do
    storm kadmar
    ks=$(cat "$tmp/seconds")
    read -r kshort kfew < <(found)
    storm fping
    fs=$(cat "$tmp/seconds")
    read -r fshort ffew < <(found)
    printf '  %-5s %-6s %9s %7s of %s %12s %14s\n' "$r" kadmar "$ks" "$kshort" "$n" "$kfew" \
        "$(awk -v a="$ks" -v b="$fs" 'BEGIN { printf "%.2fx", a / b }')"
    printf '  %-5s %-6s %9s %7s of %s %12s %14s\n' "$r" fping "$fs" "$fshort" "$n" "$ffew" 1.00x
done
