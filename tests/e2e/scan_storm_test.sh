#!/usr/bin/env bash
# End to end: a logon storm of scans on one subnet. Machines of one /24 (network namespaces on
# one bridge, the lab of storm_lab.sh) scan the whole /24 at the same moment, each once, all on
# two processors: COMMAND_RUNS machines by the system ping (as nobody), then SOCKET_RUNS more by a
# socket (the datagram one on the first half, the raw one on the rest). The first ANSWERING
# machines answer echo requests, the others keep silent. Every other run is also stopped for
# 1.2 s of every 1.5 s, as a process the scheduler forgets for longer than a time-out: it must
# still count the answers that came in time. Every run ends with 0 and every record lists every
# answering machine. Root only; skipped otherwise.
#   scan_storm_test.sh KADMAR [SOCKET_RUNS] [COMMAND_RUNS] [ANSWERING]
set -uo pipefail
kadmar=$(realpath "$1")
socket_runs=${2:-200}
command_runs=${3:-30}
answering=${4:-60}
hosts=$((socket_runs + command_runs))
if [ "$(id -u)" != 0 ] || ! ip netns add "kdscanstorm-probe$$" 2>/dev/null; then
  echo "SKIP: the storm needs root and network namespaces"
  exit 77
fi
ip netns del "kdscanstorm-probe$$"
here=$(dirname "$0")
. "$here/check.sh"
. "$here/storm_lab.sh"
. "$here/../support/conditions.sh"
tmp=$(scratch_dir scan-storm)
trap 'storm_down; rm -rf "$tmp"' EXIT
storm_up "$hosts" || { echo "FAIL: the lab did not come up"; exit 1; }
# Two processors for every run, as on the smallest machine that runs the tests.
cpus=()
if command -v taskset >/dev/null && [ "$(nproc)" -gt 2 ]; then cpus=(taskset -c "0,1"); fi

nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
mkdir -m 755 "$tmp/bin" && for_other_users "$tmp/bin" "$kadmar" && kadmar_nobody=$OTHER_USERS_COPY
command_way=1
if ! storm_exec 1 "${nobody[@]}" ping -n -q -c 1 -W 1 "$(storm_address 1)" >/dev/null 2>&1; then
  echo "note: the system ping cannot send without privileges here; its runs are left out"
  command_way=0
fi
datagram_from=$((command_runs + 1)) raw_from=$((command_runs + socket_runs / 2 + 1))
for i in $(seq 1 "$hosts"); do
  ns=$(storm_ns "$i")
  [ "$i" -le "$answering" ] || ip netns exec "$ns" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
  if [ "$i" -ge "$datagram_from" ] && [ "$i" -lt "$raw_from" ]; then
    ip netns exec "$ns" sysctl -qw net.ipv4.ping_group_range="0 2147483647"
  fi
done

storm_ready "$tmp"
scan=(--scan --ip "$STORM_NET" --count 254)
names=()
run() {  # run MACHINE NAME PREFIX... -- KADMAR: one scan on MACHINE into a folder of its own
  local i=$1 name=$2
  shift 2
  local pre=()
  while [ "$1" != -- ]; do pre+=("$1"); shift; done
  shift
  mkdir -m 777 "$tmp/$name"
  # shellcheck disable=SC2016  # for the inner shell, which leaves its process id to the run
  # The status goes to a file: with hundreds of children, bash's wait may no longer know one.
  {
    storm_run "$i" "$tmp" "${cpus[@]}" timeout -k 5 150 "${pre[@]}" sh -c 'echo $$ >"$0/pid"; exec "$@"' \
      "$tmp/$name" "$1" --batch --folder "$tmp/$name/" --name "$name" "${scan[@]}"
    echo $? >"$tmp/$name.status"
  } >"$tmp/$name.out" 2>"$tmp/$name.err" &
  names+=("$name")
}
if [ $command_way = 1 ]; then
  # No datagram socket and no raw one: the system ping is the only way.
  for i in $(seq 1 "$command_runs"); do run "$i" "command-$i" "${nobody[@]}" -- "$kadmar_nobody"; done
fi
for i in $(seq "$datagram_from" $((raw_from - 1))); do run "$i" "datagram-$i" -- "$kadmar"; done
for i in $(seq "$raw_from" "$hosts"); do run "$i" "raw-$i" -- "$kadmar"; done

# gaps: every other run stopped for 1.2 s of every 1.5 s, eight times, while its requests are out. Only a
# process that still is one of the runs' programs is stopped, and each stopped one goes on.
stopped=()
go_on() { [ ${#stopped[@]} = 0 ] || kill -CONT "${stopped[@]}" 2>/dev/null; stopped=(); }
gaps() {
  local _ k pid exe
  for _ in $(seq 1 8); do
    sleep 0.3
    for k in "${!names[@]}"; do
      [ $((k % 2)) = 1 ] || continue
      pid=$(cat "$tmp/${names[k]}/pid" 2>/dev/null) || continue
      exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
      [ "$exe" = "$kadmar" ] || [ "$exe" = "$kadmar_nobody" ] || continue
      kill -STOP "$pid" 2>/dev/null && stopped+=("$pid")
    done
    sleep 1.2
    go_on
  done
}
trap 'go_on; storm_down; rm -rf "$tmp"' EXIT
start=$SECONDS
storm_go "$tmp"
gaps
wait
statuses=()
for name in "${names[@]}"; do statuses+=("$(cat "$tmp/$name.status" 2>/dev/null || echo none)"); done
count() { printf '%s\n' "${names[@]}" | grep -c "^$1-"; }
on="every processor"
[ ${#cpus[@]} = 0 ] || on="two processors"
echo "     ${#names[@]} scans ($(count datagram) datagram, $(count raw) raw, $(count command) system" \
  "ping), $answering machines answering, on $on: $((SECONDS - start)) s"

failed=()
for k in "${!names[@]}"; do
  [ "${statuses[k]}" = 0 ] || failed+=("${names[k]}: ${statuses[k]} $(head -c 300 "$tmp/${names[k]}.err")")
done
check "every run's exit status is 0" "" "$(printf '%s\n' "${failed[@]}")"
every=$(for i in $(seq 1 "$answering"); do echo " IP -  $(storm_address "$i")"; done | LC_ALL=C sort)
short=()
for name in "${names[@]}"; do
  got=$(iconv -f CP1251 -t UTF-8 "$tmp/$name/Informations.txt" 2>/dev/null | tr -d '\r' |
    grep '^ IP -  ' | LC_ALL=C sort)
  [ "$got" = "$every" ] || short+=("$name: $(grep -c . <<<"$got") of $answering")
done
check "every record lists every machine" "" "$(printf '%s\n' "${short[@]}")"

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
