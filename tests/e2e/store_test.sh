#!/usr/bin/env bash
# End to end: kadmar --read FILE... --into DB, into an SQLite file and into a PostgreSQL server of
# the test's own: the command line, the summary lines, exit statuses, the libraries mapped, a
# password kept out of sight, imports killed at random moments and imports at once; and the
# store read back (--read DB).
set -uo pipefail
export LC_ALL=C.UTF-8  # the messages in English; one check below reads them in Russian
unset LANGUAGE
kadmar=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/kadmar-store-e2e-$$.XXXXXX)
chmod 755 "$tmp"
. "$here/check.sh"
. "$here/../support/postgres.sh"
trap 'pg_stop; rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
sql() { python3 -c 'import sqlite3, sys
for row in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]): print("|".join(map(str, row)))' "$@"; }

# A report of two runs, as the program writes it.
mkdir out
for name in 'ООО «Ромашка»' "Second"; do
  "$kadmar" --batch --folder out --name "$name" >/dev/null 2>&1
done
report=$tmp/out/Informations.txt

# The command line.
usage() {  # usage NAME EXPECTED-PART ARGS...
  "$kadmar" "${@:3}" >stdout 2>stderr
  check "$1: exit status" 2 $?
  check "$1: says why" yes "$(grep -qF -- "$2" stderr && echo yes || echo no)"
  check "$1: no store made" no "$( [ -e never.db ] && echo yes || echo no)"
}
usage "standard input" "not standard input" --read - --into never.db
usage "standard input among files" "not standard input" --read "$report" - --into never.db
usage "--format with --into" "--format goes with --read alone" --read "$report" --format csv --into never.db
usage "--into without --read" "--into goes with --read" --into never.db
usage "--into without a store" "--into needs" --read "$report" --into
# Further files without --into are read in turn, as records.
check "further files without --into: read in turn" \
  "$(($("$kadmar" --read "$report" 2>/dev/null | wc -l) * 2))" "$("$kadmar" --read "$report" "$report" 2>/dev/null | wc -l)"

# An import: one summary line per source on stderr, nothing on stdout, the libraries it maps.
LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/into.ld" "$kadmar" --read "$report" --into s.db >stdout 2>stderr
check "import: exit status" 0 $?
check "import: nothing on stdout" "" "$(cat stdout)"
check "import: summary" "kadmar: $report: 2 runs stored, 0 already stored" "$(cat stderr)"
loaded() { cat "$1".* | grep -o 'file=[^ ]*' | sed 's/^file=//' | sort -u; }
check "import: SQLite's library is loaded" yes "$(loaded into.ld | grep -q 'libsqlite3\.' && echo yes || echo no)"
check "import: not PostgreSQL's" no "$(loaded into.ld | grep -q 'libpq\.' && echo yes || echo no)"
"$kadmar" --read "$report" --into s.db 2>stderr
check "again: exit status" 0 $?
check "again: nothing new" "kadmar: $report: 0 runs stored, 0 already stored" "$(cat stderr)"
check "again: the runs once" 2 "$(sql s.db 'SELECT count(*) FROM runs')"
cp "$report" ru.txt
LC_ALL=ru_RU.UTF-8 "$kadmar" --read ru.txt --into s.db 2>stderr
check "in Russian: the summary" "kadmar: $tmp/ru.txt: сохранено 2 запуска, уже были сохранены 0" \
  "$(cat stderr)"

# Read back (--read DB): the records of the files it holds, the store left as it was, SQLite's
# library only.
stored=$(sha256sum <s.db)
LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/back.ld" "$kadmar" --read s.db >stdout 2>stderr
check "read back: exit status" 0 $?
check "read back: nothing said" "" "$(cat stderr)"
check "read back: the records of its files, in turn" "$("$kadmar" --read "$report" ru.txt)" "$(cat stdout)"
check "read back: the store left as it was" "$stored" "$(sha256sum <s.db)"
check "read back: not PostgreSQL's library" no "$(loaded back.ld | grep -q 'libpq\.' && echo yes || echo no)"
"$kadmar" --read s.db --format xlsx >back.xlsx
check "read back: a workbook" PK "$(head -c 2 back.xlsx)"
refused() {  # refused NAME EXPECTED-PART ARGS...: exit 2, one line, nothing on stdout
  "$kadmar" "${@:3}" >stdout 2>stderr
  check "$1: exit status" 2 $?
  check "$1: nothing written" "" "$(cat stdout)"
  check "$1: said in one line" 1 "$(grep -vc '^kadmar: warning: a password on the command line' stderr)"
  check "$1: says why" yes "$(grep -qF -- "$2" stderr && echo yes || echo no)"
}
refused "a store with report files" "a store is read alone" --read s.db "$report"
python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.execute("CREATE TABLE notes (t TEXT)"); c.commit()' notes.db
refused "another program's database" "cannot read the store notes.db: the database is not a store" --read notes.db
cp s.db newer.db
python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.execute("UPDATE meta SET value = 99 WHERE key = '"'schema_version'"'"); c.commit()' newer.db
refused "a newer store" "of version 99, newer than this program's" --read newer.db

# The digest, into a file as the other outputs go: replaced whole, emptied when nothing changed.
"$kadmar" --read "$report" --into d.db 2>/dev/null
echo old >digest.txt
"$kadmar" --read d.db --digest -o digest.txt >stdout 2>stderr
check "digest: exit status" 0 $?
check "digest: nothing on stdout or stderr" "" "$(cat stdout stderr)"
check "digest: the machine is new" 1 "$(grep -c ': new machine (ООО «Ромашка»)$' digest.txt)"
"$kadmar" --read "$report" --into d.db 2>/dev/null
"$kadmar" --read d.db --digest -o digest.txt >stdout 2>stderr
check "digest of a call that brought nothing: exit status" 0 $?
check "digest of a call that brought nothing: the file emptied" "0" "$(stat -c %s digest.txt)"
refused "a digest of report files" "--digest reads a store made by --into" --read "$report" --digest

# A file that cannot be read among others: the others are stored, exit 2.
cp "$report" other.txt
"$kadmar" --read missing.txt other.txt --into s.db 2>stderr
check "missing file: exit status" 2 $?
check "missing file: said" yes "$(grep -q '^kadmar: cannot read missing.txt: ' stderr && echo yes || echo no)"
check "missing file: the other stored" "kadmar: $tmp/other.txt: 2 runs stored, 0 already stored" \
  "$(grep other.txt stderr)"

# A UTF-16 copy (as Notepad saves "Unicode") is named in one line, neither read nor stored.
iconv -f CP1251 -t UTF-16 "$report" >utf16.txt
"$kadmar" --read utf16.txt >stdout 2>stderr
check "UTF-16: --read: exit status" 2 $?
check "UTF-16: --read: no record" "" "$(cat stdout)"
check "UTF-16: --read: one line" "kadmar: utf16.txt: a UTF-16 file (as Notepad saves \"Unicode\"), not read: save it as ANSI (Windows-1251) or UTF-8" "$(cat stderr)"
"$kadmar" --read utf16.txt --into s.db 2>stderr
check "UTF-16: --into: exit status" 2 $?
check "UTF-16: --into: one line" "kadmar: $tmp/utf16.txt: nothing stored: a UTF-16 file (as Notepad saves \"Unicode\"), not read: save it as ANSI (Windows-1251) or UTF-8" "$(cat stderr)"

# A run not complete: stored, and exit 1.
head -c 2000 "$report" >cut.txt
cat "$report" >>cut.txt
"$kadmar" --read cut.txt --into s.db 2>stderr
check "run cut short: exit status" 1 $?
check "run cut short: stored with the rest" "kadmar: $tmp/cut.txt: 3 runs stored, 0 already stored, 1 of them not complete" \
  "$(cat stderr)"

# A run being written: a writer holds the report's lock (the byte the programs lock, far past
# the end) and has written half of its run. The import neither waits for the lock nor stores
# the half; once the writer is done, the next import stores the run.
cp "$report" writing.txt
"$kadmar" --read writing.txt --into w.db 2>/dev/null
python3 - writing.txt "$report" "$tmp/writer.fifo" <<'PY' &
import fcntl, os, struct, sys, time
path, whole, fifo = sys.argv[1], open(sys.argv[2], "rb").read(), sys.argv[3]
run = whole[: whole.index(b" " + b"=" * 65 + b" \r\n") + 70]
fd = os.open(path, os.O_WRONLY | os.O_APPEND)
lock = struct.pack("hhqqi", fcntl.F_WRLCK, 0, 1 << 62, 1, 0) + b"\0" * 4
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, lock)
os.write(fd, run[: len(run) // 2])
os.mkfifo(fifo)
open(fifo).read()  # until the test says go on
os.write(fd, run[len(run) // 2 :])
os.close(fd)
PY
writer=$!
for _ in $(seq 100); do [ -p "$tmp/writer.fifo" ] && break; sleep 0.1; done
timeout 60 "$kadmar" --read writing.txt --into w.db 2>stderr
check "being written: exit status" 0 $?
check "being written: the half is left" "kadmar: $tmp/writing.txt: 0 runs stored, 0 already stored" "$(cat stderr)"
check "being written: the writer holds the lock" yes "$([ -p "$tmp/writer.fifo" ] && echo yes || echo no)"
[ -p "$tmp/writer.fifo" ] && echo go >"$tmp/writer.fifo"
wait $writer
check "writer: exit status" 0 $?
"$kadmar" --read writing.txt --into w.db 2>stderr
check "written: the run stored" "kadmar: $tmp/writing.txt: 1 run stored, 0 already stored" "$(cat stderr)"
check "written: every run once" 3 "$(sql w.db 'SELECT count(*) FROM runs')"

# A store that cannot be used: one line, exit 2.
"$kadmar" --read "$report" --into "$tmp/no/such/dir/s.db" >stdout 2>stderr
check "unusable store: exit status" 2 $?
check "unusable store: one line" 1 "$(wc -l <stderr)"
printf 'not a database, only text\n%.0s' $(seq 500) >text.db
"$kadmar" --read "$report" --into text.db 2>stderr
check "not a database: exit status" 2 $?
check "not a database: left as it was" 500 "$(wc -l <text.db)"

# Killed at random moments during a large import, then imported once more: every run once.
python3 "$here/make_runs.py" "$report" 20000 big.txt
for i in 1 2 3; do
  "$kadmar" --read big.txt --into big.db 2>/dev/null &
  pid=$!
  sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
  kill -KILL $pid 2>/dev/null
  wait $pid 2>/dev/null
done
"$kadmar" --read big.txt --into big.db 2>stderr
check "after kills: exit status" 0 $?
check "after kills: every run once" "20000|20000" \
  "$(sql big.db 'SELECT count(*), count(DISTINCT run_no) FROM runs')"
check "after kills: the source stands at the file's end" "$(stat -c %s big.txt)" \
  "$(sql big.db 'SELECT offset_bytes FROM sources')"

# Two imports at once of the same files: each run once.
cp big.txt big2.txt
"$kadmar" --read big2.txt "$report" --into big.db 2>one.err &
one=$!
"$kadmar" --read big2.txt "$report" --into big.db 2>two.err &
two=$!
wait $one; s1=$?
wait $two; s2=$?
check "at once: exit statuses" "0 0" "$s1 $s2"
check "at once: the runs once" 20000 "$(sql big.db "SELECT count(*) FROM runs r JOIN sources s ON s.id = r.source_id WHERE s.path LIKE '%big2.txt'")"
check "at once: one of them stored them" "20000" \
  "$(cat one.err two.err | sed -n 's/.*big2.txt: \([0-9]*\) runs stored.*/\1/p' | sort -n | tail -1)"

# PostgreSQL: a server of the test's own, password authentication with the password in a
# password file, as psql finds it.
if ! pg_start "$tmp/pg"; then
  check "PostgreSQL server starts" ok failed
  exit 1
fi
createdb_() { psql -q -d postgres -c "CREATE DATABASE $1" >/dev/null; }
createdb_ inv
LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/pg.ld" "$kadmar" --read "$report" --into postgresql:///inv >stdout 2>stderr
check "server: exit status" 0 $?
check "server: summary" "kadmar: $report: 2 runs stored, 0 already stored" "$(cat stderr)"
check "server: libpq is loaded" yes "$(loaded pg.ld | grep -q 'libpq\.' && echo yes || echo no)"
check "server: the same runs as the file" "$(sql s.db "SELECT organization, machine, os FROM runs WHERE source_id = 1 ORDER BY id")" \
  "$(psql -d inv -At -F '|' -c 'SELECT organization, machine, os FROM runs ORDER BY id')"
"$kadmar" --read postgresql:///inv >stdout 2>stderr
check "server: read back: exit status" 0 $?
check "server: read back: the records of its file" "$("$kadmar" --read "$report")" "$(cat stdout)"
refused "server: read back from a database that is not there" "cannot read the store postgresql://kadmar:…@/nosuchdb?…" \
  --read "postgresql://kadmar:$PG_TEST_PASSWORD@/nosuchdb?host=$PGHOST"
check "server: read back: no password in the message" no "$(grep -qF "$PG_TEST_PASSWORD" stderr && echo yes || echo no)"
"$kadmar" --read big.txt --into postgresql:///inv 2>/dev/null &
pid=$!
sleep "0.$((RANDOM % 10))"
kill -KILL $pid 2>/dev/null
wait $pid 2>/dev/null
"$kadmar" --read big.txt --into postgresql:///inv 2>stderr
check "server after a kill: every run once" "20000|20000" \
  "$(psql -d inv -At -F '|' -c "SELECT count(*), count(DISTINCT run_no) FROM runs r JOIN sources s ON s.id = r.source_id WHERE s.path LIKE '%big.txt'")"
# The password is never shown: not from the password file, not from a URI that holds one.
check "server: no password in its output" no \
  "$(grep -qF "$PG_TEST_PASSWORD" stdout stderr && echo yes || echo no)"
"$kadmar" --read "$report" --into "postgresql://kadmar:$PG_TEST_PASSWORD@/nosuchdb?host=$PGHOST" >stdout 2>stderr
check "server: a database that is not there: exit status" 2 $?
check "server: not there: said in one line, after the password's warning" 2 "$(wc -l <stderr)"
check "server: not there: no password in the message" no \
  "$(grep -qF "$PG_TEST_PASSWORD" stdout stderr && echo yes || echo no)"
check "server: no password stored" no \
  "$("$pg_bin/pg_dump" -d inv | grep -qF "$PG_TEST_PASSWORD" && echo yes || echo no)"
PGPASSFILE=/nonexistent "$kadmar" --read "$report" --into postgresql:///inv >stdout 2>stderr
check "server: no password: exit status" 2 $?
# A password on the command line works, with one warning that points to where it belongs.
"$kadmar" --read "$report" --into "postgresql://kadmar:$PG_TEST_PASSWORD@/inv?host=$PGHOST" >stdout 2>stderr
check "password on the command line: stored" 0 $?
check "password on the command line: one warning" 1 "$(grep -c '^kadmar: warning: a password on the command line .*~/.pgpass.*PG\*' stderr)"
check "password on the command line: not shown" no "$(grep -qF "$PG_TEST_PASSWORD" stdout stderr && echo yes || echo no)"

# Every wait on the server is bounded. A stopped server: the connection gives up after 10 s.
postmaster=$(head -n 1 "$PG_TEST_DIR/data/postmaster.pid")
kill -STOP "$postmaster"
timeout 60 "$kadmar" --read "$report" --into postgresql:///inv >stdout 2>stderr
status=$?
kill -CONT "$postmaster"
check "stopped server: exit status" 2 $status
check "stopped server: one line" 1 "$(wc -l <stderr)"
check "stopped server: says it timed out" yes "$(grep -q 'timeout expired' stderr && echo yes || echo no)"
# A server that stops answering in the middle of an import: the import ends after 60 s.
createdb_ silent
timeout 200 "$kadmar" --read big.txt --into postgresql:///silent >stdout 2>stderr &
importer=$!
backend=
for _ in $(seq 200); do
  backend=$(psql -d postgres -At -c "SELECT pid FROM pg_stat_activity WHERE datname = 'silent' AND state <> 'idle'" | head -n 1)
  [ -n "$backend" ] && break
  sleep 0.05
done
[ -n "$backend" ] && kill -STOP "$backend"
wait $importer
status=$?
[ -n "$backend" ] && kill -CONT "$backend"
check "silent server: caught in the middle of the import" yes "$([ -n "$backend" ] && echo yes || echo no)"
check "silent server: exit status" 2 $status
# The backend may be caught while the store is checked or while runs are stored: either way one line.
check "silent server: said in one line" 1 "$(wc -l <stderr)"
check "silent server: says how long it waited" yes "$(grep -q '^kadmar: .*: the server has not answered for 60 s$' stderr && echo yes || echo no)"

echo "$failures failures"
[ "$failures" -eq 0 ]
