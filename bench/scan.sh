#!/usr/bin/env bash
# Times the subnet scan against fping, nmap and zmap on the same namespace labs (tests/net/lab.sh):
# a /24, a /20 and a /16 with live hosts spread over each, cold neighbour caches before every
# run, kadmar by default (65 536 in flight) and at --scan-parallel 1, 256 and 4096. Prints each
# run's time beside the hosts it found, the goal beside the figure, and the lab's neighbour-table
# limits. zmap sends at kadmar's own pace (100 000 echo requests a second, net/ping_linux.h),
# broadcast to the lab's hosts (it sends frames, not packets, and asks no neighbour), and waits
# its shortest cool-down (1 s). Needs root. Not a pass/fail test.
#   bench/scan.sh [ROUNDS]     (default 1; the median of each is shown)
# Runs that would take more than a few minutes are left out and say so: one request at a time
# waits a whole time-out for every absent address (4 057 s for the /20), 256 at a time a /16
# takes 256 of them, and nmap's ping scan of a /16 takes most of half an hour
# (BENCH_SCAN_SLOW=1 runs them anyway).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-1}
slow=${BENCH_SCAN_SLOW:-0}
[ "$(id -u)" = 0 ] || { echo "bench/scan.sh needs root (network namespaces)" >&2; exit 2; }
for tool in fping nmap zmap ip iconv awk; do
    command -v $tool >/dev/null || { echo "missing $tool: run tools/setup.sh test" >&2; exit 2; }
done
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >/dev/null
kadmar=$PWD/build-bench/kadmar

LAB_PREFIX=${LAB_PREFIX:-kdbench}
. tests/net/lab.sh
rate=100000  # kSendRate
tmp=$(mktemp -d)
trap 'lab_down; rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# run NAME COMMAND...: runs COMMAND in the scanner's namespace with cold neighbour caches and
# appends "seconds hosts-found" to $tmp/NAME.runs; the addresses it found (dotted, one a line)
# come from the caller's parser on $tmp/NAME.out.
run() {
    local name=$1 parse=$2
    shift 2
    ip -n "$LAB_WIDE_S" neigh flush all
    sleep 0.5
    local t0 t1
    t0=$(now)
    timeout 3600 ip netns exec "$LAB_WIDE_S" "$@" >"$tmp/out" 2>/dev/null || true
    t1=$(now)
    "$parse" <"$tmp/out" | sort -u >"$tmp/found"
    local found
    found=$(comm -12 "$tmp/found" "$tmp/want" | wc -l)
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}') $found" >>"$tmp/$name.runs"
}
# kadmar's lines name prefix + index; the index is the last 16 bits of the address.
kadmar_hosts() {
    lab_scan_lines "$tmp/report" | sed 's/^ IP -  //' |
        awk -F. '{printf "%s.%s.%d.%d\n", $1, $2, int($3 / 256), $3 % 256}'
}
fping_hosts() { cat; }
nmap_hosts() { awk '/Status: Up/ {print $2}'; }
zmap_hosts() { cat "$tmp/zmap.csv" 2>/dev/null; }
kadmar_run() {  # kadmar_run NAME [OPTIONS...]
    local name=$1
    shift
    rm -rf "$tmp/report" && mkdir "$tmp/report"
    run "$name" kadmar_hosts "$kadmar" --batch --folder "$tmp/report/" --scan \
        --ip "$LAB_WIDE_NET" --count "$LAB_WIDE_COUNT" "$@"
}

lab() {  # lab BITS HOSTS
    local bits=$1 hosts=$2 r
    lab_wide_up "s$$" "$bits" "$hosts" || { echo "cannot build the /$bits lab" >&2; exit 2; }
    lab_wide_expected | sed 's/^ IP -  //' |
        awk -F. '{printf "%s.%s.%d.%d\n", $1, $2, int($3 / 256), $3 % 256}' | sort -u >"$tmp/want"
    local want net=${LAB_WIDE_NET}0.0/$bits want_zmap
    want=$(wc -l <"$tmp/want")
    want_zmap=$((want - 1))  # zmap does not ask the scanner's own address
    rm -f "$tmp"/*.runs
    local names=()
    for ((r = 0; r < rounds; r++)); do
        kadmar_run "kadmar (default: 65536)"
        kadmar_run "kadmar --scan-parallel 4096" --scan-parallel 4096
        if [ "$bits" -ge 20 ] || [ "$slow" = 1 ]; then
            kadmar_run "kadmar --scan-parallel 256" --scan-parallel 256
        fi
        if [ "$bits" -ge 24 ] || [ "$slow" = 1 ]; then
            kadmar_run "kadmar --scan-parallel 1" --scan-parallel 1
        fi
        rm -f "$tmp/zmap.csv"
        run "zmap -r $rate -c 1" zmap_hosts zmap -q -b /dev/null -M icmp_echoscan -i br0 \
            -G ff:ff:ff:ff:ff:ff -r "$rate" -c 1 -o "$tmp/zmap.csv" "$net"
        run "fping -i 1 -t 1000 -r 0" fping_hosts fping -a -q -g "$net" -t 1000 -r 0 -i 1
        if [ "$bits" -ge 20 ] || [ "$slow" = 1 ]; then
            run "nmap -sn -PE" nmap_hosts nmap -sn -n -PE --disable-arp-ping "$net" -oG -
        fi
    done
    echo "/$bits lab: $LAB_WIDE_COUNT addresses, $want answering (the scanner and $hosts hosts);" \
        "median of $rounds round(s)"
    printf '  %-30s %9s %13s %14s\n' program seconds "hosts found" "kadmar / it"
    local f name t found base of zmap_t
    base=$(awk '{print $1}' "$tmp/kadmar (default: 65536).runs" | median)
    for f in "$tmp"/*.runs; do
        name=$(basename "$f" .runs)
        t=$(awk '{print $1}' "$f" | median)
        found=$(awk '{print $2}' "$f" | sort -n | head -1)
        of=$want
        case $name in zmap*) of=$want_zmap zmap_t=$t ;; esac
        printf '  %-30s %9.2f %7s / %-5s %13.2fx\n' "$name" "$t" "$found" "$of" \
            "$(awk -v a="$base" -v b="$t" 'BEGIN {print a / b}')"
    done
    # One time-out (1 s) after the last request left at the pace.
    awk -v a="$base" -v n="$LAB_WIDE_COUNT" -v r="$rate" 'BEGIN {
        l = n / r + 1; printf "  the limit: %d requests at %d a second, then one time-out = %.2f s;", n, r, l
        printf " kadmar by default = %.2fx it\n", a / l }'
    [ "$bits" != 16 ] ||
        awk -v a="$base" -v z="$zmap_t" 'BEGIN {
            printf "  goal: every host found, at most 2.5 s and 1.1x zmap: %.2f s, %.2fx zmap\n", a, a / z }'
    [ "$bits" -ge 24 ] || [ "$slow" = 1 ] ||
        echo "  kadmar --scan-parallel 1: left out (one time-out per absent address)"
    [ "$bits" -ge 20 ] || [ "$slow" = 1 ] ||
        echo "  kadmar --scan-parallel 256: left out (256 time-outs)"
    [ "$bits" -ge 20 ] || [ "$slow" = 1 ] ||
        echo "  nmap -sn -PE: left out (most of half an hour here)"
    echo
    lab_down
}

echo "Scan benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores; hosts found is the fewest of the rounds."
neigh=/proc/sys/net/ipv4/neigh/default
echo "Send rate: at most $rate echo requests a second, kadmar's own pace (net/ping_linux.h), zmap given the same."
echo "Neighbour table (the machine's, which every lab shares): gc_thresh1 $(cat $neigh/gc_thresh1)," \
    "gc_thresh2 $(cat $neigh/gc_thresh2), gc_thresh3 $(cat $neigh/gc_thresh3); unres_qlen_bytes" \
    "$(cat $neigh/unres_qlen_bytes); net.core.wmem_max $(cat /proc/sys/net/core/wmem_max)."
echo
for bits in ${BENCH_SCAN_LABS:-24 20 16}; do
    case $bits in
        24) lab 24 20 ;;
        20) lab 20 37 ;;
        16) lab 16 41 ;;
    esac
done
