# shellcheck shell=bash
# A logon storm's machines, sourced by tests/e2e/storm_test.sh and bench/storm.sh. Root only.
# Network namespaces of the lab's own, each a machine with an address of STORM_NET (a /24 that
# exists inside the lab only) and a host name, joined by one bridge in a namespace of its own;
# nothing links the lab to the root namespace and no machine has a route out. storm_down removes
# all of it, the Wine prefixes and the per-namespace hosts files included.
STORM_ID=storm$$
STORM_NET=10.$(($$ % 200 + 20)).0.
STORM_HUB=$STORM_ID-hub
STORM_NS=()
STORM_WINE=()  # the Wine prefixes started, each with its wineserver in its machine's namespace

storm_ns() { echo "$STORM_ID-m$1"; }        # the namespace of machine I
storm_host() { echo "kd-$1"; }               # its host name
storm_address() { echo "$STORM_NET$(($1 + 1))"; }  # its address: machine 1 is .2

storm_up() {  # storm_up MACHINES: machines 1..MACHINES (at most 253)
    ip netns add "$STORM_HUB" || return 1
    STORM_NS+=("$STORM_HUB")
    ip -n "$STORM_HUB" link add br0 type bridge || return 1
    ip -n "$STORM_HUB" link set br0 up
    local i ns
    for i in $(seq 1 "$1"); do
        ns=$(storm_ns "$i")
        ip netns add "$ns" || return 1
        STORM_NS+=("$ns")
        # The host name resolves to the machine's address, inside its namespace only.
        mkdir -p "/etc/netns/$ns"
        printf '127.0.0.1 localhost\n%s %s\n' "$(storm_address "$i")" "$(storm_host "$i")" \
            >"/etc/netns/$ns/hosts"
        : >"/etc/netns/$ns/resolv.conf"
        ip link add "m$i" netns "$STORM_HUB" type veth peer name eth0 netns "$ns" || return 1
        ip -n "$STORM_HUB" link set "m$i" master br0 up
        ip -n "$ns" link set lo up
        ip -n "$ns" link set eth0 up
        ip -n "$ns" addr add "$(storm_address "$i")/24" dev eth0
    done
    # Until the bridge forwards from the first machine to the last (bounded).
    local _
    for _ in $(seq 1 50); do
        ip netns exec "$(storm_ns 1)" ping -n -q -c 1 -W 1 "$(storm_address "$1")" >/dev/null 2>&1 &&
            return 0
        sleep 0.1
    done
    return 1
}

# storm_exec I COMMAND...: COMMAND on machine I, with its host name (a UTS namespace of its own).
storm_exec() {
    local i=$1
    shift
    ip netns exec "$(storm_ns "$i")" unshare -u sh -c 'hostname "$0" && exec "$@"' \
        "$(storm_host "$i")" "$@"
}

# storm_wine_up I BASE_PREFIX DIR: a Wine prefix of machine I (a copy of BASE_PREFIX under DIR)
# whose wineserver runs in machine I's namespace, so that its echo requests leave from there;
# warmed up. Sets STORM_PREFIX to it.
storm_wine_up() {
    local prefix=$3/wine-$1
    cp -a "$2" "$prefix" || return 1
    STORM_WINE+=("$1:$prefix")
    storm_exec "$1" env WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1
    storm_exec "$1" env WINEPREFIX="$prefix" wine cmd /c exit </dev/null >/dev/null 2>&1
    STORM_PREFIX=$prefix
}

storm_down() {
    local w
    for w in "${STORM_WINE[@]}"; do
        storm_exec "${w%%:*}" env WINEPREFIX="${w#*:}" wineserver -k >/dev/null 2>&1 || true
    done
    STORM_WINE=()
    local ns
    for ns in "${STORM_NS[@]}"; do
        ip netns del "$ns" 2>/dev/null || true
        rm -rf "/etc/netns/$ns"
    done
    STORM_NS=()
}

# storm_ready DIR: a place where runs wait; storm_go DIR: the moment they all start.
storm_ready() { rm -f "$1/go" "$1/tick" && mkfifo "$1/tick"; }
storm_go() { : >"$1/go"; }
# storm_run I DIR COMMAND...: COMMAND on machine I once DIR's go has come (at most 60 s). The
# wait costs no process: a read with a time-out on a FIFO nobody writes to.
storm_run() {
    local i=$1 dir=$2
    shift 2
    # shellcheck disable=SC2016  # for the inner shell
    storm_exec "$i" bash -c 'exec 9<>"$0/tick"; n=0
        while [ ! -e "$0/go" ] && [ $n -lt 3000 ]; do read -r -t 0.02 -u 9 _; n=$((n + 1)); done
        exec 9<&-; exec "$@"' "$dir" "$@"
}
