#!/usr/bin/env bash
# The network scan in a lab of network namespaces (tests/net/lab.sh), as root; exits 77 (skipped)
# with the reason otherwise. Usage: lab_scan.sh KADMAR KADMAR_FACTS_TESTS
set -uo pipefail
kadmar=$1 facts=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "the lab needs root to create network namespaces"
command -v ip >/dev/null || skip "ip (iproute2) is missing"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.sh"
. "$here/../support/conditions.sh"

id=$$$RANDOM
tmp=$(scratch_dir lab)
cleanup() {
    lab_down
    ip netns del "kdlo$id" 2>/dev/null || true
    ip netns del "kdnone$id" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
lab_up "$id" || skip "cannot build the namespace lab here"
export UBSAN_OPTIONS=halt_on_error=1

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# scan NAME NAMESPACE [PREFIX...] -- KADMAR_OPTIONS: runs a batch report with the scan in NAMESPACE
# (PREFIX is a command such as setpriv to run it under); leaves the folder in $tmp/NAME.
scan() {
    local name=$1 ns=$2
    shift 2
    local pre=()
    while [ "$1" != -- ]; do
        pre+=("$1")
        shift
    done
    shift
    local dir=$tmp/$name
    mkdir -p "$dir"
    chmod 777 "$dir"
    timeout 120 ip netns exec "$ns" "${pre[@]}" "$kadmar" --batch --folder "$dir/" --scan "$@" \
        >"$dir/out" 2>"$dir/err"
    echo $? >"$dir/rc"
}

# expect NAME RC EXPECTED_LINES
expect() {
    local dir=$tmp/$1
    [ "$(cat "$dir/rc")" = "$2" ] || fail "$1: exit status $(cat "$dir/rc"), not $2: $(cat "$dir/err")"
    local got
    got=$(lab_scan_lines "$dir")
    [ "$got" = "$3" ] || fail "$1: scan lines
--- got
$got
--- expected
$3"
    echo "ok: $1"
}

# The runs as nobody take a copy of the program that nobody can reach.
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
mkdir -m 755 "$tmp/bin" && for_other_users "$tmp/bin" "$kadmar" && kadmar=$OTHER_USERS_COPY

# The whole /24, many in flight; then the sequential scan over the first few addresses.
scan full "$LAB_S" -- --ip "$LAB_NET" --count 254
expect full 0 "$(lab_expected 254)"
grep -q "Локальный IP адрес:________${LAB_NET}1$" <(iconv -f CP1251 -t UTF-8 "$tmp/full/Informations.txt" | tr -d '\r') ||
    fail "full: the local address is not the default route's ${LAB_NET}1"
scan sequential "$LAB_S" -- --ip "$LAB_NET" --count 6 --scan-parallel 1
expect sequential 0 "$(lab_expected 6)"
# IP empty: the prefix comes from the local address, the count is 10.
scan from-local "$LAB_S" -- --scan-parallel 3
expect from-local 0 "$(lab_expected 10)"

# A /20 on the link through a two-part prefix, live hosts near its end: requests the socket
# cannot take while thousands of neighbours are resolved wait for it and are sent later.
if lab_wide_up "$id"; then
    scan wide "$LAB_WIDE_S" -- --ip "$LAB_WIDE_NET" --count 4094
    expect wide 0 "$(printf ' IP -  %s\n' "${LAB_WIDE_NET}1" "${LAB_WIDE_HOSTS[@]/#/$LAB_WIDE_NET}")"
else
    fail "cannot build the wide lab"
fi

# Texts that are no address: looked up as names, which fail inside the lab; never an option.
for ip in host "${LAB_NET}30" "a'b" -c --help "$LAB_NET "; do
    scan "bad-${ip//[^a-z0-9]/_}" "$LAB_S" -- --ip "$ip" --count 3
    expect "bad-${ip//[^a-z0-9]/_}" 0 ""
done

# Each ICMP method: raw socket (root, above), datagram socket (ping_group_range opened in the
# scanner's namespace only), the system ping (no capability of our own), and none at all.
lab_sysctl "$LAB_S" ping_group_range "0 2147483647"
scan datagram "$LAB_S" "${nobody[@]}" --no-new-privs -- --ip "$LAB_NET" --count 254
expect datagram 0 "$(lab_expected 254)"
lab_sysctl "$LAB_S" ping_group_range "1 0"
if ip netns exec "$LAB_S" "${nobody[@]}" ping -n -q -c 1 -W 1 "${LAB_NET}1" >/dev/null 2>&1; then
    # More addresses than system pings run at once.
    scan command "$LAB_S" "${nobody[@]}" -- --ip "$LAB_NET" --count 254
    expect command 0 "$(lab_expected 254)"
else
    echo "note: the system ping cannot send without privileges here; its method is not tried"
fi
scan no-icmp "$LAB_S" "${nobody[@]}" --no-new-privs --bounding-set=-all -- --ip "$LAB_NET" --count 3
expect no-icmp 1 ""  # the scan was asked for and could not run
grep -q "Нет права отправлять эхо-запросы ICMP" "$tmp/no-icmp/err" ||
    fail "no-icmp: no message: $(cat "$tmp/no-icmp/err")"

# No network at all: loopback only, and not even that.
ip netns add "kdlo$id" && ip -n "kdlo$id" link set lo up
scan loopback "kdlo$id" -- --ip 127.0.0. --count 4
expect loopback 0 "$(printf ' IP -  127.0.0.%s\n' 1 2 3 4)"
ip netns add "kdnone$id"
scan no-network "kdnone$id" -- --ip 10.1.1. --count 3
expect no-network 0 ""

# Progress_1 and IP after the scan, through the scan engine with a recording window.
for run in "254 256 Lab.*" "6 1 Lab.Scan*"; do
    # shellcheck disable=SC2086  # the three words of the run
    set -- $run
    if ! timeout 120 ip netns exec "$LAB_S" env KADMAR_LAB_PREFIX="$LAB_NET" KADMAR_LAB_COUNT="$1" \
        KADMAR_LAB_PARALLEL="$2" KADMAR_LAB_ANSWERS="$(lab_expected "$1" | sed 's/.*\.//' | paste -sd,)" \
        "$facts" --gtest_filter="$3" --gtest_brief=1; then
        fail "lab tests with count $1, $2 in flight"
    fi
done

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "lab scan: all passed"
