# shellcheck shell=bash
# The names lab, sourced by tests/e2e/names_test.sh and bench/scan.sh: network namespaces on a
# bridge inside the scanner's namespace, with no link to the root namespace and no default route:
#   scanner  $NAMES_S, br0 ${NAMES_NET}1/24; its resolv.conf names the lab's DNS server only
#   hosts    ${NAMES_NET}N with the set MACs of NAMES_MAC; NetBIOS (Samba's nmbd) on those of
#            NAMES_NETBIOS; ${NAMES_NET}53 runs dnsmasq, which answers the PTR queries of
#            NAMES_PTR (and "no such name" for every other private address)
#   router   ${NAMES_NET}254, and behind it ${NAMES_FAR}2, reached through it only
# names_down removes all of it.
NAMES_NET=10.254.9.
NAMES_FAR=10.254.10.
declare -A NAMES_MAC=([2]=00:1b:21:09:00:02 [3]=08:00:27:09:00:03 [4]=02:00:00:09:00:04
  [5]=70:b3:d5:f2:f0:05 [53]=00:00:0c:09:00:35 [254]=00:1b:21:09:00:fe)
declare -A NAMES_NETBIOS=([2]=LABTWO [3]=LABTHREE)
NAMES_WORKGROUP=KADLAB
declare -A NAMES_PTR=([2]=two.kadlab.test [3]=three.kadlab.test [5]=five.kadlab.test
  [53]=dns.kadlab.test)
NAMES_FAR_PTR=far.kadlab.test
NAMES_NS=()
NAMES_PIDS=()
NAMES_BULK=()  # the addresses of the full /24's other hosts

names_ns() { echo "$NAMES_ID-h$1"; }  # the namespace of host N

# names_up ID DIR [FULL]: the lab; DIR keeps the servers' files; FULL 1: every other address of
# the /24 answers echo requests too (and nothing else), on four more namespaces, for the
# benchmark's /24 with every host answering.
names_up() {
  NAMES_ID=$1
  local dir=$2 full=${3:-0} h ns ptrs=()
  NAMES_S=$NAMES_ID-s
  ip netns add "$NAMES_S" || return 1
  NAMES_NS+=("$NAMES_S")
  mkdir -p "/etc/netns/$NAMES_S"
  printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"/etc/netns/$NAMES_S/hosts"
  echo "nameserver ${NAMES_NET}53" >"/etc/netns/$NAMES_S/resolv.conf"
  ip -n "$NAMES_S" link set lo up
  ip -n "$NAMES_S" link add br0 type bridge
  ip -n "$NAMES_S" link set br0 up
  ip -n "$NAMES_S" addr add "${NAMES_NET}1/24" dev br0
  NAMES_HOSTS=("${!NAMES_MAC[@]}")
  for h in "${NAMES_HOSTS[@]}"; do
    ns=$(names_ns "$h")
    ip netns add "$ns" || return 1
    NAMES_NS+=("$ns")
    ip link add "h$h" netns "$NAMES_S" type veth peer name eth0 netns "$ns" || return 1
    ip -n "$NAMES_S" link set "h$h" master br0 up
    ip -n "$ns" link set lo up
    [ -z "${NAMES_MAC[$h]:-}" ] || ip -n "$ns" link set eth0 address "${NAMES_MAC[$h]}"
    ip -n "$ns" link set eth0 up
    ip -n "$ns" addr add "${NAMES_NET}$h/24" dev eth0
  done
  if [ "$full" = 1 ]; then
    local k=0
    for h in 0 1 2 3; do
      ns=$(names_ns "bulk$h")
      ip netns add "$ns" || return 1
      NAMES_NS+=("$ns")
      ip link add "b$h" netns "$NAMES_S" type veth peer name eth0 netns "$ns" || return 1
      ip -n "$NAMES_S" link set "b$h" master br0 up
      ip -n "$ns" link set lo up
      ip -n "$ns" link set eth0 up
    done
    for h in $(seq 6 253); do
      [ -z "${NAMES_MAC[$h]:-}" ] || continue
      ip -n "$(names_ns "bulk$((k++ % 4))")" addr add "${NAMES_NET}$h/24" dev eth0 || return 1
      NAMES_BULK+=("$h")
    done
  fi
  # The router and the host behind it.
  local r far
  r=$(names_ns 254) far=$(names_ns far)
  ip netns add "$far" || return 1
  NAMES_NS+=("$far")
  ip link add eth1 netns "$r" type veth peer name eth0 netns "$far" || return 1
  ip -n "$r" addr add "${NAMES_FAR}1/24" dev eth1
  ip -n "$r" link set eth1 up
  ip -n "$far" link set lo up
  ip -n "$far" link set eth0 address 00:1b:21:0a:00:02
  ip -n "$far" link set eth0 up
  ip -n "$far" addr add "${NAMES_FAR}2/24" dev eth0
  ip -n "$far" route add "${NAMES_NET}0/24" via "${NAMES_FAR}1"
  ip netns exec "$r" sh -c 'echo 1 >/proc/sys/net/ipv4/ip_forward'
  ip -n "$NAMES_S" route add "${NAMES_FAR}0/24" via "${NAMES_NET}254"

  for h in "${!NAMES_PTR[@]}"; do ptrs+=("--ptr-record=$h.9.254.10.in-addr.arpa,${NAMES_PTR[$h]}"); done
  ptrs+=("--ptr-record=2.10.254.10.in-addr.arpa,$NAMES_FAR_PTR")
  ip netns exec "$(names_ns 53)" dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv \
    --no-hosts --bogus-priv --bind-interfaces --listen-address="${NAMES_NET}53" --port=53 \
    --user=root --group=root --pid-file="$dir/dnsmasq.pid" --log-queries \
    --log-facility="$dir/dnsmasq.log" "${ptrs[@]}" &
  NAMES_PIDS+=($!)
  for h in "${!NAMES_NETBIOS[@]}"; do
    local d=$dir/nmbd$h
    mkdir -p "$d"/{lock,state,cache,pid,private,ncalrpc}
    cat >"$d/smb.conf" <<CONF
[global]
netbios name = ${NAMES_NETBIOS[$h]}
workgroup = $NAMES_WORKGROUP
interfaces = ${NAMES_NET}$h/24
bind interfaces only = yes
lock directory = $d/lock
state directory = $d/state
cache directory = $d/cache
pid directory = $d/pid
private dir = $d/private
ncalrpc dir = $d/ncalrpc
log file = $d/log
local master = no
domain master = no
preferred master = no
dns proxy = no
CONF
    # Each nmbd binds a socket of a fixed path under /run/samba: a folder of its own for each.
    mkdir -p /run/samba
    ip netns exec "$(names_ns "$h")" unshare -m --propagation private sh -c \
      'mount -t tmpfs tmpfs /run/samba && exec nmbd --foreground --no-process-group -s "$1"' \
      nmbd "$d/smb.conf" >"$d/out" 2>&1 &
    NAMES_PIDS+=($!)
  done
  names_ready
}

# Bounded waits until every host answers echo requests, the DNS server answers and each nmbd
# answers a node-status request.
names_ready() {
  local _ h ok
  for _ in $(seq 1 100); do
    ok=1
    for h in "${NAMES_HOSTS[@]}"; do
      ip netns exec "$NAMES_S" ping -n -q -c 1 -W 1 "${NAMES_NET}$h" >/dev/null 2>&1 || { ok=0; break; }
    done
    [ $ok = 1 ] && break
    sleep 0.1
  done
  [ $ok = 1 ] || { echo "names lab: a host does not answer" >&2; return 1; }
  for _ in $(seq 1 100); do
    ok=1
    for h in "${!NAMES_NETBIOS[@]}"; do
      ip netns exec "$NAMES_S" timeout 3 nmblookup -A "${NAMES_NET}$h" 2>/dev/null |
        grep -q "${NAMES_NETBIOS[$h]}" || { ok=0; break; }
    done
    if [ $ok = 1 ] && ip netns exec "$NAMES_S" timeout 3 nmblookup -A "${NAMES_NET}2" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.2
  done
  echo "names lab: nmbd does not answer" >&2
  return 1
}

names_down() {
  local p ns
  for p in "${NAMES_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${NAMES_PIDS[@]}"; do wait "$p" 2>/dev/null; done
  NAMES_PIDS=()
  for ns in "${NAMES_NS[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  [ -n "${NAMES_S:-}" ] && rm -rf "/etc/netns/$NAMES_S"
  NAMES_NS=()
}

# The maker of a MAC as the register's files give it (the first claim of the longest block).
names_maker() {
  local hex=${1//:/}
  hex=${hex^^}
  local f n
  for f in oui36.csv:9 iab.csv:9 mam.csv:7 oui.csv:6; do
    n=${f#*:}
    python3 - "/usr/share/ieee-data/${f%:*}" "${hex:0:$n}" <<'PY' && return 0
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        if len(row) > 2 and row[1] == sys.argv[2]:
            print(row[2].strip()); sys.exit(0)
sys.exit(1)
PY
  done
  echo null
}
