#!/usr/bin/env bash
# End to end on machines that fail as users' machines do (tests/e2e/faults.sh): a resolver that
# never answers, a network drive whose server is gone, no thread to be had, no right to send echo
# requests. Each run must end on time with a whole report and an exit status that tells the
# truth. Root only (namespaces, mounts, other users); exits 77 (skipped) with the reason otherwise.
# Usage: faults_test.sh KADMAR [DEAD_FUSE]
set -uo pipefail
kadmar=$(realpath "$1")
fuse=${2:-}
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root for namespaces, mounts and another user"
for tool in ip unshare setpriv prlimit iconv; do
  command -v $tool >/dev/null || skip "$tool is missing"
done
unshare -m -n --propagation private true 2>/dev/null || skip "no mount namespace can be made here (a chroot, whose root is no mount point)"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/faults.sh"
. "$here/../support/conditions.sh"
tmp=$(scratch_dir faults)
cleanup() { wait 2>/dev/null; dead_resolver_down; rm -rf "$tmp"; }
trap cleanup EXIT
. "$(dirname "$0")/check.sh"
report() { iconv -f CP1251 -t UTF-8 "$1/Informations.txt" 2>/dev/null | tr -d '\r'; }
folder() { mkdir -p "$tmp/$1" && chmod 777 "$tmp/$1" && echo "$tmp/$1"; }
at_most() { awk -v e="$1" -v m="$2" 'BEGIN {print (e <= m) ? "yes" : "no, " e " s"}'; }
closing=' ================================================================= '
scanned=$(printf ' IP -  127.0.0.%s\n' 1 2 3)
# A user of its own, so no other process counts against its process limit; it runs a copy of
# the program that it can reach.
user=(setpriv --reuid=61234 --regid=61234 --clear-groups)
mkdir -m 755 "$tmp/bin" && for_other_users "$tmp/bin" "$kadmar" && kadmar=$OTHER_USERS_COPY

# A resolver that never answers: the scan box, the address line and the scan share one lookup of
# the host name, waited for a second at most (10 s and more without a bound); the local address
# is then the default route's. The time is a guard against hanging, not a measure
# (bench/faults.sh measures).
if dead_resolver_up $$; then
  d=$(folder resolver)
  bounded_run 60 "$tmp/resolver.result" ip netns exec "$FAULT_NS" \
    "$kadmar" --batch --folder "$d/" --scan --ip 127.0.0. --count 3 >"$tmp/resolver.err" 2>&1
  read -r rc elapsed <"$tmp/resolver.result"
  echo "note: dead resolver with --scan took $elapsed s"
  check "dead resolver: exit status" 0 "$rc"
  check "dead resolver: ends, not hung on the resolver" yes "$(at_most "$elapsed" 6)"
  check "dead resolver: the default route's address" 1 \
    "$(report "$d" | grep -c "^ Локальный IP адрес:________${FAULT_ADDRESS}$")"
  check "dead resolver: the scan" "$scanned" "$(report "$d" | grep '^ IP -  ')"
  check "dead resolver: whole report" "$closing" "$(report "$d" | tail -n 1)"
  wait
  dead_resolver_down
else
  echo "FAIL cannot build the dead resolver's namespace"
  failures=$((failures + 1))
fi

# A network drive whose server is gone: its free space is asked where it can be abandoned, so
# the program ends within the drive bound (3 s) instead of when the mount's daemon dies.
if [ -z "$fuse" ] || [ ! -c /dev/fuse ]; then
  echo "note: no FUSE here (libfuse3-dev, /dev/fuse): the dead mount is not tried"
else
  d=$(folder mount)
  m=$(mktemp -d "$tmp/drive-XXXXXX")
  # shellcheck disable=SC2016  # expanded by the inner shell
  unshare -m --propagation private bash -c '. "$0"; with_dead_mount "$@"' "$here/faults.sh" \
    "$fuse" "$m" 20 "$tmp/mount.result" "$kadmar" --batch --folder "$d/" >"$tmp/mount.err" 2>&1
  read -r rc elapsed <"$tmp/mount.result"
  check "dead mount: exit status" 0 "$rc"
  check "dead mount: ends within the drive bound" yes "$(at_most "$elapsed" 10)"
  check "dead mount: its line, without free space" \
    "$(printf ' Диск: %s\t Тип: 3\t Ф.С.: fuse.sshfs\t' "$m")" \
    "$(report "$d" | grep -F " Диск: $m" | sed 's/ Кб\..*//')"
  check "dead mount: the root's free space still" 1 "$(report "$d" | grep -c '^ Диск: /	.*Своб\.: ')"
  check "dead mount: whole report" "$closing" "$(report "$d" | tail -n 1)"
fi

# No thread and no process to be had: a whole report, no abort. The sanitizer's leak check at
# exit needs a thread of its own, so it is off here. With no route out, the local address comes
# from the host name's lookup: a hosts file of its own names the host.
d=$(folder threads)
# shellcheck disable=SC2016  # expanded by the inner shell
bounded_run 60 "$tmp/threads.result" unshare -m -n --propagation private sh -c \
  'mount --bind "$0" /etc/hosts && ip link set lo up &&
   echo "0 2147483647" >/proc/sys/net/ipv4/ping_group_range && exec "$@"' "$(own_hosts "$tmp")" \
  prlimit --nproc=1 "${user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$kadmar" --batch --folder "$d/" --scan --ip 127.0.0. --count 3 >"$tmp/threads.err" 2>&1
read -r rc _ <"$tmp/threads.result"
check "no threads: exit status" 0 "$rc"
check "no threads: nothing on standard error but the scan's closing line" "" \
  "$(grep -v -e '^Создан файл' -e '^kadmar: scan: 3 addresses tried, ' "$tmp/threads.err")"
check "no threads: the root's free space" 1 "$(report "$d" | grep -c '^ Диск: /	.*Своб\.: ')"
check "no threads: the scan" "$scanned" "$(report "$d" | grep '^ IP -  ')"
check "no threads: whole report" "$closing" "$(report "$d" | tail -n 1)"

# No right to send echo requests: no datagram ping sockets (the range closed), no raw socket (no
# capability), and a system ping without its capability (a copy, bound over it): the scan could
# not run, which is exit status 1; the report is whole.
d=$(folder noicmp)
cp /usr/bin/ping "$tmp/ping" && chmod 755 "$tmp/ping"
# shellcheck disable=SC2016  # expanded by the inner shell
bounded_run 60 "$tmp/noicmp.result" unshare -m -n --propagation private sh -c \
  'ip link set lo up && echo "1 0" >/proc/sys/net/ipv4/ping_group_range &&
   mount --bind "$0" /usr/bin/ping && exec "$@"' "$tmp/ping" \
  "${user[@]}" "$kadmar" --batch --folder "$d/" --scan --ip 127.0.0. --count 3 \
  >"$tmp/noicmp.err" 2>&1
read -r rc _ <"$tmp/noicmp.result"
check "no ICMP right: exit status" 1 "$rc"
check "no ICMP right: says so" 1 "$(grep -c '^Нет права отправлять эхо-запросы ICMP' "$tmp/noicmp.err")"
check "no ICMP right: no scan lines" "" "$(report "$d" | grep '^ IP -  ')"
check "no ICMP right: whole report" "$closing" "$(report "$d" | tail -n 1)"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "faults: all passed"
