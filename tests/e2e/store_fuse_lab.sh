#!/usr/bin/env bash
# --into a store on a FUSE file system (an NTFS image served by ntfs-3g, in a private mount
# namespace): the rollback journal instead of the write-ahead log, said once; and beside it, on
# the local file system, the log. Needs root; exits 77 (skipped) with the reason otherwise.
set -uo pipefail
export LC_ALL=C.UTF-8  # the messages in English
unset LANGUAGE
kadmar=$(realpath "$1")
skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root to attach a loop device and mount"
for tool in unshare losetup mkfs.ntfs ntfs-3g python3; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
[ -c /dev/fuse ] || skip "no /dev/fuse"
unshare -m --propagation private true 2>/dev/null || skip "no mount namespace can be made here (a chroot, whose root is no mount point)"
. "$(dirname "$0")/check.sh"

tmp=$(mktemp -d /tmp/kadmar-store-fuse-$$.XXXXXX)
loop=
trap '[ -n "$loop" ] && losetup -d "$loop" 2>/dev/null; rm -rf "$tmp"' EXIT
truncate -s 16M "$tmp/ntfs.img" && mkdir "$tmp/ntfs" "$tmp/out" &&
  mkfs.ntfs -q -F -f "$tmp/ntfs.img" >/dev/null 2>&1 || { echo "FAIL making the image"; exit 1; }
loop=$(losetup -f --show "$tmp/ntfs.img") || { echo "FAIL attaching the image"; exit 1; }
"$kadmar" --batch --folder "$tmp/out" >/dev/null 2>&1

journal() { python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("PRAGMA journal_mode").fetchone()[0])' "$1"; }
export -f journal
unshare -m --propagation private bash -c '
  trap "umount \"$1/ntfs\" 2>/dev/null" EXIT
  ntfs-3g "$2" "$1/ntfs" || exit 1
  "$3" --read "$1/out/Informations.txt" --into "$1/ntfs/s.db" >"$1/fuse.out" 2>"$1/fuse.err"
  echo $? >"$1/fuse.status"
  journal "$1/ntfs/s.db" >"$1/fuse.journal"
' lab "$tmp" "$loop" "$kadmar" || { echo "FAIL mounting"; exit 1; }
check "FUSE: exit status" 0 "$(cat "$tmp/fuse.status")"
check "FUSE: one warning, then the summary" \
  "kadmar: the store is on a network or FUSE file system: it keeps a rollback journal, not a write-ahead log|kadmar: $tmp/out/Informations.txt: 1 run stored, 0 already stored" \
  "$(paste -sd '|' "$tmp/fuse.err")"
check "FUSE: the rollback journal" delete "$(cat "$tmp/fuse.journal")"

"$kadmar" --read "$tmp/out/Informations.txt" --into "$tmp/local.db" 2>"$tmp/local.err"
check "local: exit status" 0 $?
check "local: no warning" "kadmar: $tmp/out/Informations.txt: 1 run stored, 0 already stored" \
  "$(cat "$tmp/local.err")"
check "local: the write-ahead log" wal "$(journal "$tmp/local.db")"

echo "$failures failures"
[ "$failures" -eq 0 ]
