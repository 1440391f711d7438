#!/usr/bin/env bash
# End to end: the SQLite file --into and --read DB are given, as another user could have left it:
# links in folders others may write, devices and FIFOs, other programs' databases, side files
# planted beside a store, schemas that are not the program's, stores that cannot be written, and
# two first imports at once. Root only (other users own the files), skipped otherwise.
set -uo pipefail
export LC_ALL=C.UTF-8
unset LANGUAGE
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root, to give files other owners"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check.sh"
. "$here/../support/conditions.sh"
tmp=$(scratch_dir store-file) || exit 1
trap 'umount "$tmp/ro" 2>/dev/null; rm -rf "$tmp"' EXIT
for_other_users "$tmp" "$1" || exit 1
kadmar=$OTHER_USERS_COPY
other=nobody
cd "$tmp" || exit 1
sql() { python3 -c 'import sqlite3, sys
for row in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]): print("|".join(map(str, row)))' "$@"; }
state() {  # what a file is: its kind, owner, size and hash, as it stands
  if [ -L "$1" ]; then echo "link $(readlink "$1")"
  elif [ -f "$1" ]; then echo "$(stat -c '%F %U %a %s' "$1") $(sha256sum <"$1" | cut -c1-16)"
  elif [ -e "$1" ]; then stat -c '%F %U %a' "$1"
  else echo none; fi
}

mkdir out
for name in First Second Third; do "$kadmar" --batch --folder out --name "$name" >/dev/null 2>&1; done
report=$tmp/out/Informations.txt
chmod 644 "$report"
"$kadmar" --read "$report" --into good.db 2>/dev/null
chmod 644 good.db

# Refused: exit 2 in one line that says why, nothing on standard output, the file the name
# leads to and everything beside it as they were.
refused() {  # refused NAME EXPECTED-PART WATCHED-FILE ARGS...
  local name=$1 part=$2 watched=$3 before after
  shift 3
  # What a reader may leave in its own folder (a log and its shared memory) aside.
  before="$(state "$watched") / $(ls -A "$(dirname "$watched")" | grep -v -- '-shm$\|-wal$' | tr '\n' ' ')"
  timeout 20 "$kadmar" "$@" >stdout 2>stderr
  check "$name: exit status" 2 $?
  check "$name: nothing on stdout" "" "$(cat stdout)"
  check "$name: one line" 1 "$(wc -l <stderr)"
  check "$name: says why" yes "$(grep -qF -- "$part" stderr && echo yes || echo no)"
  [ "$(wc -l <stderr)" -eq 1 ] && grep -qF -- "$part" stderr || cat stderr
  after="$(state "$watched") / $(ls -A "$(dirname "$watched")" | grep -v -- '-shm$\|-wal$' | tr '\n' ' ')"
  check "$name: left as it was" "$before" "$after"
}
into() { echo --read "$report" --into "$1"; }

# Folders: another user's link in the store's place, in a folder others may write.
mkdir elsewhere group sticky open
cp good.db elsewhere/victim.db
chmod 775 group; chmod 1777 sticky; chmod 777 open
for d in group sticky open; do
  ln -s "$tmp/elsewhere/victim.db" "$d/inv.db"
  chown -h "$other" "$d/inv.db"
done
planted="symbolic link of another user in a shared folder"
# Cases: name, expected part, watched file, store.
while IFS='|' read -r name part watched store; do
  # shellcheck disable=SC2046
  refused "$name" "$part" "$watched" $(into "$store")
  # shellcheck disable=SC2046
  refused "$name (read)" "$part" "$watched" --read "$store"
done <<EOF
link in a group-writable folder|$planted|$tmp/elsewhere/victim.db|$tmp/group/inv.db
link in a sticky folder|$planted|$tmp/elsewhere/victim.db|$tmp/sticky/inv.db
link in a folder anyone writes|$planted|$tmp/elsewhere/victim.db|$tmp/open/inv.db
EOF
mknod "$tmp/elsewhere/disk" b 7 250
mkfifo "$tmp/elsewhere/fifo"
ln -s "$tmp/elsewhere/disk" disk.db
printf 'a report, not a store\r\n' >empty.txt
while IFS='|' read -r name part watched store; do
  # shellcheck disable=SC2046
  refused "$name" "$part" "$watched" $(into "$store")
done <<EOF
a block device through root's own link|not a regular file|$tmp/elsewhere/disk|$tmp/disk.db
a FIFO|not a regular file|$tmp/elsewhere/fifo|$tmp/elsewhere/fifo
/dev/null|not a regular file|/dev/null-journal|/dev/null
a report file|not a store of this program|$tmp/empty.txt|$tmp/empty.txt
EOF
# A link of the folder owner's, or in a folder only its owner writes, is followed.
mkdir mine; chown "$other" mine; chmod 775 mine
ln -s "$tmp/elsewhere/owners.db" mine/inv.db; chown -h "$other" mine/inv.db
"$kadmar" --read "$report" --into mine/inv.db 2>stderr
check "the folder owner's link: followed" "0 3" "$? $(sql elsewhere/owners.db 'SELECT count(*) FROM runs')"

# A new store: 0666 less the umask, 0600 where others may write the folder.
(umask 022 && "$kadmar" --read "$report" --into new.db 2>/dev/null)
check "new store: mode by the umask" 644 "$(stat -c %a new.db)"
(umask 002 && "$kadmar" --read "$report" --into sticky/new.db 2>/dev/null)
check "new store in a shared folder: only its owner's" 600 "$(stat -c %a sticky/new.db)"

# Another program's database: refused before anything is written (no table, no journal mode).
python3 - <<'PY'
import sqlite3
for name, table in (("customers.db", "customers (name TEXT)"), ("own-runs.db", "runs (what TEXT)")):
    c = sqlite3.connect(name); c.execute("CREATE TABLE " + table); c.commit(); c.close()
PY
for db in customers.db own-runs.db; do
  refused "another program's database ($db)" "not a store of this program" "$tmp/$db" $(into "$db")
done
# A name in the engine's URI form is a file's name, never read as a URI.
"$kadmar" --read "$report" --into 'file:uri.db?mode=memory' 2>stderr
check "a URI-like name: a file of that name" "0 3" "$? $(sql "$tmp/file:uri.db?mode=memory" 'SELECT count(*) FROM runs' 2>&1)"

# Side files: a store in a folder others may write is refused unless the folder is sticky and
# its side files are the store's owner's.
cp -p good.db group/root.db
refused "a store in a group-writable folder" "not sticky" "$tmp/group/root.db" $(into group/root.db)
cp -p good.db sticky/root.db
python3 - "$tmp/sticky/root.db" <<'PY'
import shutil, sqlite3, sys
# A log with changed rows, as another user leaves it.
shutil.copy(sys.argv[1], "/tmp/kadmar-planted.db")
c = sqlite3.connect("/tmp/kadmar-planted.db"); c.execute("PRAGMA journal_mode=WAL")
c.execute("PRAGMA wal_autocheckpoint=0"); c.execute("UPDATE runs SET organization = 'PLANTED'")
c.commit()
shutil.copy("/tmp/kadmar-planted.db-wal", sys.argv[1] + "-wal")
c.close()
PY
rm -f /tmp/kadmar-planted.db*
chown "$other" sticky/root.db-wal
refused "another user's log beside the store" "root.db-wal is not a regular file of the store's owner" \
  "$tmp/sticky/root.db" --read sticky/root.db
refused "another user's log beside the store (import)" "root.db-wal is not a regular file" \
  "$tmp/sticky/root.db" $(into sticky/root.db)
rm sticky/root.db-wal
ln -s /etc/passwd sticky/root.db-journal
refused "a link as the journal" "root.db-journal is not a regular file" "/etc/passwd" $(into sticky/root.db)
rm sticky/root.db-journal
"$kadmar" --read "$report" --into sticky/root.db 2>stderr
check "a sticky folder, side files of its own: used" "0" "$?"

# A schema that is not the program's: refused with one line, for reading and importing.
for c in "view in the place of runs|DROP TABLE runs; CREATE VIEW runs AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i AS id FROM n|the store's runs is not as this program makes it" \
         "a trigger of its own|CREATE TRIGGER t AFTER INSERT ON runs BEGIN UPDATE meta SET value = value; END|the store has a trigger this program did not make: t"; do
  IFS='|' read -r name change part <<<"$c"
  cp good.db hostile.db
  python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.executescript(sys.argv[2]); c.close()' hostile.db "PRAGMA foreign_keys=OFF; $change"
  refused "$name (read)" "$part" "$tmp/hostile.db" --read hostile.db
  refused "$name (import)" "$part" "$tmp/hostile.db" $(into hostile.db)
done

# Reading never needs to write: a read-only folder, a read-only medium, another user's folder.
"$kadmar" --read "$report" >expected
mkdir readonly; cp good.db readonly/; chmod 555 readonly; chmod 644 readonly/good.db
mkdir ro ro-src; cp good.db ro-src/
mkdir theirs; cp good.db theirs/; chown -R "$other" theirs
while IFS='|' read -r name who store; do
  if [ "$name" = "a read-only medium" ] && ! unshare -m true 2>/dev/null; then
    echo "skip $name: no mount namespace can be made here (a chroot, whose root is no mount point)"
    continue
  elif [ "$name" = "a read-only medium" ]; then
    unshare -m sh -c "mount --bind '$tmp/ro-src' '$tmp/ro' && mount -o remount,ro,bind '$tmp/ro' && \
      exec runuser -u $who -- '$kadmar' --read '$store'" >stdout 2>stderr
  else
    runuser -u "$who" -- "$kadmar" --read "$store" >stdout 2>stderr
  fi
  check "$name: exit status" 0 $?
  check "$name: nothing said" "" "$(cat stderr)"
  check "$name: the records" "$(cat expected)" "$(cat stdout)"
  [ "$name" = "a read-only medium" ] && store=$tmp/ro-src/good.db
  check "$name: no file left" "$(basename "$store")" "$(ls -A "$(dirname "$store")" | tr '\n' ' ' | sed 's/ $//')"
done <<EOF
a read-only folder|$other|$tmp/readonly/good.db
a read-only medium|root|$tmp/ro/good.db
another user's folder, read by root|root|$tmp/theirs/good.db
EOF

# Two first imports at once into a store that does not exist yet: each waits for the other.
statuses=
for i in $(seq 20); do
  "$kadmar" --read "$report" --into "first-$i.db" 2>"first-$i.a" &
  a=$!
  "$kadmar" --read "$report" --into "first-$i.db" 2>"first-$i.b" &
  b=$!
  wait $a; sa=$?
  wait $b; sb=$?
  [ "$sa $sb" = "0 0" ] || { statuses="$statuses $i:$sa/$sb"; cat "first-$i.a" "first-$i.b"; }
done
check "two first imports at once: both succeed, 20 of 20" "" "$statuses"
check "two first imports at once: every run once" 3 "$(sql first-7.db 'SELECT count(*) FROM runs')"

echo "$failures failures"
[ "$failures" -eq 0 ]
