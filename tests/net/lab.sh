# shellcheck shell=bash
# The scan lab, sourced by tests/net/lab_scan.sh and bench/scan.sh. Network namespaces joined by
# veth pairs and a bridge inside the scanner's namespace, with no link to the root namespace:
#   scanner   $LAB_S, bridge br0 with ${LAB_NET}1 and a default route into the lab
#   hosts     ${LAB_NET}N for N in LAB_ANSWERING; ${LAB_NET}$LAB_IGNORING ignores echo requests
# Every other address of the /24 is absent. lab_down removes all of it. The namespaces' names
# begin with $LAB_PREFIX (kd unless set).
LAB_NET=10.254.7.
LAB_ANSWERING=(2 5 77 200)
LAB_IGNORING=9
LAB_NS=()

lab_up() {  # lab_up ID
    LAB_S=${LAB_PREFIX:-kd}scan$1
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
        ns=${LAB_PREFIX:-kd}host$1_$h
        ip netns add "$ns" || return 1
        LAB_NS+=("$ns")
        ip link add "h$h" netns "$LAB_S" type veth peer name eth0 netns "$ns" || return 1
        ip -n "$LAB_S" link set "h$h" master br0 up
        ip -n "$ns" link set lo up
        ip -n "$ns" link set eth0 up
        ip -n "$ns" addr add "${LAB_NET}$h/24" dev eth0
    done
    lab_sysctl "${LAB_PREFIX:-kd}host$1_$LAB_IGNORING" icmp_echo_ignore_all 1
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

# A wider lab beside it: scanner $LAB_WIDE_S on a bridge of the /BITS network ${LAB_WIDE_NET}0.0
# (its own address ${LAB_WIDE_NET}0.1), and N live hosts spread evenly over the address indexes
# 2..2^(32-BITS)-2, the last one among them, shared out among four host namespaces (each answers
# for all of its addresses). The indexes go to LAB_WIDE_HOSTS: index I is the text
# ${LAB_WIDE_NET}I that a scan with the prefix $LAB_WIDE_NET tries (the last part of a three-part
# address is 16 bits wide), the address ${LAB_WIDE_NET}$((I / 256)).$((I % 256)). A scan of all of
# them waits for thousands of neighbours that never answer, which fills the socket's buffer.
LAB_WIDE_NET=10.253.
LAB_WIDE_HOSTS=()
lab_wide_up() {  # lab_wide_up ID BITS N
    local id=$1 bits=$2 n=$3
    local count=$(((1 << (32 - bits)) - 2)) k ns h
    # shellcheck disable=SC2034  # for the scripts that source this one
    LAB_WIDE_COUNT=$count
    LAB_WIDE_HOSTS=()
    for ((k = 0; k < n; k++)); do LAB_WIDE_HOSTS+=($((2 + k * (count - 2) / (n - 1)))); done
    LAB_WIDE_S=${LAB_PREFIX:-kd}wide$id
    ip netns add "$LAB_WIDE_S" || return 1
    LAB_NS+=("$LAB_WIDE_S")
    ip -n "$LAB_WIDE_S" link set lo up
    ip -n "$LAB_WIDE_S" link add br0 type bridge
    ip -n "$LAB_WIDE_S" link set br0 up
    ip -n "$LAB_WIDE_S" addr add "${LAB_WIDE_NET}0.1/$bits" dev br0
    for ((h = 0; h < ${LAB_WIDE_NSES:-4}; h++)); do
        ns=${LAB_PREFIX:-kd}wide${id}_$h
        ip netns add "$ns" || return 1
        LAB_NS+=("$ns")
        ip link add "w$h" netns "$LAB_WIDE_S" type veth peer name eth0 netns "$ns" || return 1
        ip -n "$LAB_WIDE_S" link set "w$h" master br0 up
        ip -n "$ns" link set lo up
        ip -n "$ns" link set eth0 up
    done
    for ((k = 0; k < n; k++)); do
        h=${LAB_WIDE_HOSTS[k]}
        ip -n "${LAB_PREFIX:-kd}wide${id}_$((k % ${LAB_WIDE_NSES:-4}))" addr add "${LAB_WIDE_NET}$((h / 256)).$((h % 256))/$bits" \
            dev eth0 || return 1
    done
    local _
    for _ in $(seq 1 50); do
        ip netns exec "$LAB_WIDE_S" ping -n -q -c 1 -W 1 "${LAB_WIDE_NET}0.${LAB_WIDE_HOSTS[0]}" \
            >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The scan lines a scan of the whole wide lab must give: the scanner's own address and the hosts'.
lab_wide_expected() {
    printf ' IP -  %s\n' "${LAB_WIDE_NET}1" "${LAB_WIDE_HOSTS[@]/#/$LAB_WIDE_NET}"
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
