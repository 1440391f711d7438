# shellcheck shell=bash
# Machines that fail the way users' machines do, sourced by tests/e2e/faults_test.sh and
# bench/faults.sh. Root only; each fault lives in namespaces of its own, with no route out.

# dead_resolver_up ID: a network namespace $FAULT_NS whose hosts file lacks the host name and
# whose resolver is an address that a permanent neighbour entry sends out of a veth whose peer
# has no address: every query goes nowhere and the resolver waits out its time-outs. The default
# route leaves through the same veth, from $FAULT_ADDRESS.
FAULT_ADDRESS=10.201.0.1
dead_resolver_up() {
    FAULT_NS=kdres$1
    ip netns add "$FAULT_NS" || return 1
    mkdir -p "/etc/netns/$FAULT_NS"
    echo '127.0.0.1 localhost' >"/etc/netns/$FAULT_NS/hosts"
    echo 'nameserver 10.201.0.53' >"/etc/netns/$FAULT_NS/resolv.conf"
    ip -n "$FAULT_NS" link set lo up &&
        ip -n "$FAULT_NS" link add v0 type veth peer name v1 &&
        ip -n "$FAULT_NS" link set v0 up &&
        ip -n "$FAULT_NS" link set v1 up &&
        ip -n "$FAULT_NS" addr add "$FAULT_ADDRESS/24" dev v0 &&
        ip -n "$FAULT_NS" route add default via 10.201.0.254 &&
        ip -n "$FAULT_NS" neigh add 10.201.0.53 lladdr 02:00:00:00:00:53 dev v0 nud permanent &&
        ip -n "$FAULT_NS" neigh add 10.201.0.254 lladdr 02:00:00:00:00:54 dev v0 nud permanent
}
dead_resolver_down() {
    [ -n "${FAULT_NS:-}" ] || return 0
    ip netns del "$FAULT_NS" 2>/dev/null
    rm -rf "/etc/netns/$FAULT_NS"
}

# bounded_run SECONDS RESULT COMMAND...: runs COMMAND in the background and waits at most
# SECONDS for the process to be gone; writes "STATUS ELAPSED" to RESULT, or "running ELAPSED"
# when it has not ended. A process that cannot end is left to the caller (see with_dead_mount).
bounded_run() {
    local most=$1 result=$2
    shift 2
    rm -f "$result.rc"
    local t0
    t0=$(date +%s.%N)
    ( "$@"; echo $? >"$result.rc" ) &
    local n=$((most * 20))
    while [ ! -s "$result.rc" ] && [ $n -gt 0 ]; do
        sleep 0.05
        n=$((n - 1))
    done
    local elapsed
    elapsed=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}')
    if [ -s "$result.rc" ]; then
        echo "$(cat "$result.rc") $elapsed" >"$result"
    else
        echo "running $elapsed" >"$result"
    fi
}

# with_dead_mount DEAD_FUSE MOUNT SECONDS RESULT COMMAND...: inside a private mount namespace
# (unshare -m), mounts DEAD_FUSE on the empty folder MOUNT as a network drive whose server is
# gone, runs bounded_run SECONDS RESULT COMMAND..., then kills the file system, which lets go
# whatever it held, and removes the mount.
with_dead_mount() {
    local fuse=$1 mount=$2 most=$3 result=$4
    shift 4
    "$fuse" -f -s -o subtype=sshfs,fsname=user@gone:/srv "$mount" 2>/dev/null &
    local daemon=$! n=50
    while ! grep -q " $mount .* fuse.sshfs " /proc/self/mountinfo && [ $n -gt 0 ]; do
        sleep 0.1
        n=$((n - 1))
    done
    if [ $n -gt 0 ]; then
        bounded_run "$most" "$result" "$@"
    else
        echo "unmounted 0" >"$result"
    fi
    kill -9 "$daemon" 2>/dev/null
    wait 2>/dev/null
    umount -l "$mount" 2>/dev/null
    return 0
}
