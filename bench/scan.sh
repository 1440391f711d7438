#!/usr/bin/env bash
# Times the subnet scan against fping and nmap on the same namespace labs (tests/net/lab.sh): a
# /24, a /20 and a /16 with live hosts spread over each, cold neighbour caches before every run,
# kadmar by default and at --scan-parallel 1, 256 and 4096. Prints each run's time beside the
# hosts it found, and the time in echo time-outs (1 s). Needs root. Not a pass/fail test.
#   bench/scan.sh [ROUNDS]     (default 1; the median of each is shown)
# Runs that would take more than a few minutes are left out and say so: one request at a time
# waits a whole time-out for every absent address (4 057 s for the /20), and nmap's ping scan
# of a /16 takes most of half an hour (BENCH_SCAN_SLOW=1 runs them anyway).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-1}
slow=${BENCH_SCAN_SLOW:-0}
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
    local want net=${LAB_WIDE_NET}0.0/$bits
    want=$(wc -l <"$tmp/want")
    rm -f "$tmp"/*.runs
    local names=()
    for ((r = 0; r < rounds; r++)); do
        kadmar_run "kadmar (default: 4096)"
        kadmar_run "kadmar --scan-parallel 4096" --scan-parallel 4096
        kadmar_run "kadmar --scan-parallel 256" --scan-parallel 256
        if [ "$bits" -ge 24 ] || [ "$slow" = 1 ]; then
            kadmar_run "kadmar --scan-parallel 1" --scan-parallel 1
        fi
        run "fping -i 1 -t 1000 -r 0" fping_hosts fping -a -q -g "$net" -t 1000 -r 0 -i 1
        if [ "$bits" -ge 20 ] || [ "$slow" = 1 ]; then
            run "nmap -sn -PE" nmap_hosts nmap -sn -n -PE --disable-arp-ping "$net" -oG -
        fi
    done
    echo "/$bits lab: $LAB_WIDE_COUNT addresses, $want answering (the scanner and $hosts hosts);" \
        "median of $rounds round(s)"
    printf '  %-30s %9s %13s %14s\n' program seconds "hosts found" "kadmar / it"
    local f name t found base
    base=$(awk '{print $1}' "$tmp/kadmar (default: 4096).runs" | median)
    for f in "$tmp"/*.runs; do
        name=$(basename "$f" .runs)
        t=$(awk '{print $1}' "$f" | median)
        found=$(awk '{print $2}' "$f" | sort -n | head -1)
        printf '  %-30s %9.2f %7s / %-5s %13.2fx\n' "$name" "$t" "$found" "$want" \
            "$(awk -v a="$base" -v b="$t" 'BEGIN {print a / b}')"
    done
    printf '  the limit: %d windows of 4096 in flight, one time-out (1 s) each; kadmar by default' \
        $(((LAB_WIDE_COUNT + 4095) / 4096))
    awk -v a="$base" -v n=$(((LAB_WIDE_COUNT + 4095) / 4096)) 'BEGIN {printf " = %.2fx it\n", a / n}'
    [ "$bits" -ge 24 ] || [ "$slow" = 1 ] ||
        echo "  kadmar --scan-parallel 1: left out (one time-out per absent address)"
    [ "$bits" -ge 20 ] || [ "$slow" = 1 ] ||
        echo "  nmap -sn -PE: left out (most of half an hour here)"
    echo
    lab_down
}

echo "Scan benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores; hosts found is the fewest of the rounds."
echo
for bits in ${BENCH_SCAN_LABS:-24 20 16}; do
    case $bits in
        24) lab 24 20 ;;
        20) lab 20 37 ;;
        16) lab 16 64 ;;
    esac
done
