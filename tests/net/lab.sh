# shellcheck shell=bash
# The scan lab, sourced by tests/net/lab_scan.sh and bench/scan.sh. Network namespaces joined by
# veth pairs and a bridge inside the scanner's namespace, with no link to the root namespace:
#   scanner   $LAB_S, bridge br0 with ${LAB_NET}1 and a default route into the lab
#   hosts     ${LAB_NET}N for N in LAB_ANSWERING; ${LAB_NET}$LAB_IGNORING ignores echo requests
# Every other address of the /24 is absent. lab_down removes all of it.
LAB_NET=10.254.7.
LAB_ANSWERING=(2 5 77 200)
LAB_IGNORING=9
LAB_NS=()

lab_up() {  # lab_up ID
    LAB_S=kdscan$1
    ip netns add "$LAB_S" || return 1
    LAB_NS+=("$LAB_S")
    # Names resolve inside the lab only: the host name to loopback, the resolver on loopback.
    mkdir -p "/etc/netns/$LAB_S"
    printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"/etc/netns/$LAB_S/hosts"
    echo 'nameserver 127.0.0.1' >"/etc/netns/$LAB_S/resolv.conf"
    ip -n "$LAB_S" link set lo up
    ip -n "$LAB_S" link add br0 type bridge
    ip -n "$LAB_S" link set br0 up
    ip -n "$LAB_S" addr add "${LAB_NET}1/24" dev br0
    local h ns
    for h in "${LAB_ANSWERING[@]}" "$LAB_IGNORING"; do
        ns=kdhost$1_$h
        ip netns add "$ns" || return 1
        LAB_NS+=("$ns")
        ip link add "h$h" netns "$LAB_S" type veth peer name eth0 netns "$ns" || return 1
        ip -n "$LAB_S" link set "h$h" master br0 up
        ip -n "$ns" link set lo up
        ip -n "$ns" link set eth0 up
        ip -n "$ns" addr add "${LAB_NET}$h/24" dev eth0
    done
    lab_sysctl "kdhost$1_$LAB_IGNORING" icmp_echo_ignore_all 1
    ip -n "$LAB_S" route add default via "${LAB_NET}${LAB_ANSWERING[0]}"
    # Wait until the bridge forwards (bounded).
    local _
    for _ in $(seq 1 50); do
        ip netns exec "$LAB_S" ping -n -q -c 1 -W 1 "${LAB_NET}${LAB_ANSWERING[0]}" >/dev/null 2>&1 &&
            return 0
        sleep 0.1
    done
    return 1
}

# A wider lab beside it: scanner $LAB_WIDE_S on a /20 bridge (${LAB_WIDE_NET}0.1), hosts at the
# address indexes LAB_WIDE_HOSTS of the two-part prefix $LAB_WIDE_NET (index N is
# ${LAB_WIDE_NET}$((N / 256)).$((N % 256))), most near the end: a scan of all 4094 waits for
# thousands of neighbours that never answer, which fills the socket's buffer.
LAB_WIDE_NET=10.253.
LAB_WIDE_HOSTS=(2 2057 4040 4094)
lab_wide_up() {  # lab_wide_up ID
    LAB_WIDE_S=kdwide$1
    ip netns add "$LAB_WIDE_S" || return 1
    LAB_NS+=("$LAB_WIDE_S")
    ip -n "$LAB_WIDE_S" link set lo up
    ip -n "$LAB_WIDE_S" link add br0 type bridge
    ip -n "$LAB_WIDE_S" link set br0 up
    ip -n "$LAB_WIDE_S" addr add "${LAB_WIDE_NET}0.1/20" dev br0
    local h ns
    for h in "${LAB_WIDE_HOSTS[@]}"; do
        ns=kdwide$1_$h
        ip netns add "$ns" || return 1
        LAB_NS+=("$ns")
        ip link add "w$h" netns "$LAB_WIDE_S" type veth peer name eth0 netns "$ns" || return 1
        ip -n "$LAB_WIDE_S" link set "w$h" master br0 up
        ip -n "$ns" link set lo up
        ip -n "$ns" link set eth0 up
        ip -n "$ns" addr add "${LAB_WIDE_NET}$((h / 256)).$((h % 256))/20" dev eth0
    done
    local _
    for _ in $(seq 1 50); do
        ip netns exec "$LAB_WIDE_S" ping -n -q -c 1 -W 1 "${LAB_WIDE_NET}0.${LAB_WIDE_HOSTS[0]}" \
            >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# lab_sysctl NAMESPACE NAME VALUE: sets net.ipv4.NAME inside NAMESPACE only (/proc/sys/net is
# the namespace's own).
lab_sysctl() {
    # shellcheck disable=SC2016  # expanded by the inner shell
    ip netns exec "$1" sh -c 'echo "$2" >"/proc/sys/net/ipv4/$1"' sh "$2" "$3"
}

lab_down() {
    local ns
    for ns in "${LAB_NS[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    [ -n "${LAB_S:-}" ] && rm -rf "/etc/netns/$LAB_S"
    LAB_NS=()
}

# The addresses expected to answer a scan of indexes 1..$1: the scanner's own and the hosts'.
lab_expected() {
    local n
    for n in 1 "${LAB_ANSWERING[@]}"; do [ "$n" -le "$1" ] && echo " IP -  ${LAB_NET}$n"; done
    return 0
}

# The scan lines of a report in folder $1.
lab_scan_lines() {
    iconv -f CP1251 -t UTF-8 "$1/Informations.txt" | tr -d '\r' | grep '^ IP -  ' || true
}
