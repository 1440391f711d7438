#!/usr/bin/env bash
# Times the subnet scan against fping, nmap and zmap on the same namespace labs (tests/net/lab.sh):
# a /24, a /20 and a /16 with live hosts spread over each, cold neighbour caches before every
# run, kadmar by default (65 536 in flight) and at --scan-parallel 1, 256 and 4096. Prints each
# run's time beside the hosts it found, the goal beside the figure, and the lab's neighbour-table
# limits. zmap sends at kadmar's own pace (100 000 echo requests a second, net/ping_linux.h),
# broadcast to the lab's hosts (it sends frames, not packets, and asks no neighbour), and waits
# its shortest cool-down (1 s). Needs root. Not a pass/fail test.
# Then the names lab (tests/e2e/names_lab.sh) with every address of its /24 answering: kadmar
# --scan with and without --names against nmap -sn (ARP, reverse DNS, MAC makers), time and what
# each found.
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
for tool in fping nmap zmap ip iconv awk python3 dnsmasq nmbd nmblookup; do
    command -v $tool >/dev/null || { echo "missing $tool: run tools/setup.sh test" >&2; exit 2; }
done
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >/dev/null
kadmar=$PWD/build-bench/kadmar

LAB_PREFIX=${LAB_PREFIX:-kdbench}
. tests/net/lab.sh
. tests/e2e/names_lab.sh
rate=100000  # kSendRate
tmp=$(mktemp -d)
trap 'lab_down; names_down; rm -rf "$tmp"' EXIT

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

# What one names run found: "seconds hosts names netbios macs makers".
names_found() {  # names_found KIND FILE
    python3 - "$1" "$2" <<'PY'
import json, sys
import xml.etree.ElementTree as ET
kind, path = sys.argv[1], sys.argv[2]
hosts = names = netbios = macs = makers = 0
if kind == "nmap":
    for h in ET.parse(path).getroot().iter("host"):
        if h.find("status").get("state") != "up": continue
        hosts += 1
        names += any(n.get("name") for n in h.iter("hostname"))
        for a in h.iter("address"):
            if a.get("addrtype") == "mac":
                macs += 1
                makers += bool(a.get("vendor"))
else:
    r = json.loads(open(path).read())
    hosts = len(r.get("hosts") or [])
    for h in (r.get("facts") or {}).get("hosts", []):
        names += h["name"] is not None
        netbios += h["netbios"] is not None
        macs += h["mac"] is not None
        makers += h["maker"] is not None
print(hosts, names, netbios if kind != "nmap" else "-", macs, makers)
PY
}
names_run() {  # names_run NAME KIND COMMAND...: appends "seconds found..." to $tmp/NAME.names
    local name=$1 kind=$2
    shift 2
    ip -n "$NAMES_S" neigh flush all
    sleep 0.5
    local t0 t1
    t0=$(now)
    timeout 600 ip netns exec "$NAMES_S" "$@" >"$tmp/names.out" 2>/dev/null || true
    t1=$(now)
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}') $(names_found "$kind" "$tmp/names.out")" \
        >>"$tmp/$name.names"
}
names_lab() {
    mkdir -p "$tmp/nameslab"
    names_up "namesb$$" "$tmp/nameslab" 1 || { echo "cannot build the names lab" >&2; exit 2; }
    local want=$((1 + ${#NAMES_HOSTS[@]} + ${#NAMES_BULK[@]})) r
    local scan=("$kadmar" --batch --folder "$tmp/" --name bench --quiet --scan --ip "${NAMES_NET}0/24"
        --format jsonl)
    rm -f "$tmp"/*.names
    for ((r = 0; r < rounds; r++)); do
        names_run "kadmar --scan" kadmar "${scan[@]}"
        names_run "kadmar --scan --names" kadmar "${scan[@]}" --names
        names_run "nmap -sn" nmap nmap -sn "${NAMES_NET}0/24" -oX -
    done
    echo "names lab: /24, all $want addresses answering (${#NAMES_NETBIOS[@]} with NetBIOS," \
        "${#NAMES_PTR[@]} with a PTR name, $((${#NAMES_MAC[@]} - 1)) set MACs); median of $rounds round(s)"
    printf '  %-24s %8s %6s %6s %8s %5s %7s %16s\n' program seconds hosts names NetBIOS MACs makers \
        "kadmar --names / it"
    local f name t base
    base=$(awk '{print $1}' "$tmp/kadmar --scan --names.names" | median)
    for f in "$tmp/kadmar --scan.names" "$tmp/kadmar --scan --names.names" "$tmp/nmap -sn.names"; do
        name=$(basename "$f" .names)
        t=$(awk '{print $1}' "$f" | median)
        # The fewest of the rounds, each column on its own.
        read -r -a found <<<"$(awk '{for (i = 2; i <= NF; i++) if (NR == 1 || $i < m[i]) m[i] = $i}
            END {for (i = 2; i <= NF; i++) printf "%s ", m[i]}' "$f")"
        printf '  %-24s %8.2f %6s %6s %8s %5s %7s %15.2fx\n' "$name" "$t" "${found[@]}" \
            "$(awk -v a="$base" -v b="$t" 'BEGIN {print a / b}')"
    done
    echo "  (kadmar --scan gives the addresses only; nmap -sn asks no NetBIOS names)"
    echo
    names_down
}

echo "Scan benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores; hosts found is the fewest of the rounds."
neigh=/proc/sys/net/ipv4/neigh/default
echo "Send rate: at most $rate echo requests a second, kadmar's own pace (net/ping_linux.h), zmap given the same."
echo "Neighbour table (the machine's, which every lab shares): gc_thresh1 $(cat $neigh/gc_thresh1)," \
    "gc_thresh2 $(cat $neigh/gc_thresh2), gc_thresh3 $(cat $neigh/gc_thresh3); unres_qlen_bytes" \
    "$(cat $neigh/unres_qlen_bytes); net.core.wmem_max $(cat /proc/sys/net/core/wmem_max)."
echo
for bits in ${BENCH_SCAN_LABS:-24 20 16 names}; do
    case $bits in
        24) lab 24 20 ;;
        20) lab 20 37 ;;
        16) lab 16 41 ;;
        names) names_lab ;;
    esac
done
