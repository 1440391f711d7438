#!/usr/bin/env bash
# End to end: the store of kadmar.exe (under Wine) beside the Linux program's. The same report
# imported by each gives the same rows, table by table (but where and when: the file's path and
# device, the import's time); either store read by either program gives the same bytes in every
# format; the workbooks read back by LibreOffice hold the same cells; a store on a drive that
# Windows sees as a network drive keeps a rollback journal, on a local one a write-ahead log; and
# imports killed at random moments lose nothing; devices and folders that others may change are
# refused.
#   store_win32_test.sh KADMAR KADMAR.EXE WINE_RUN
set -uo pipefail
export LC_ALL=C.UTF-8
unset LANGUAGE
kadmar=$(realpath "$1")
exe=$(realpath "$2")
wine_run=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
base_prefix=${WINEPREFIX:-$HOME/.wine-kadmar}
tmp=$(mktemp -d /tmp/kadmar-winstore-XXXXXX)
prefix=
trap '[ -z "$prefix" ] || WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1; rm -rf "$tmp"' EXIT
. "$here/check.sh"
cd "$tmp" || exit 1
# Both programs in Russian (wine_run's default), as their users have them.
lin() { LC_ALL=ru_RU.UTF-8 "$kadmar" "$@"; }
win() { timeout 600 "$wine_run" "$exe" "$@"; }
sql() { python3 -c 'import sqlite3, sys; print("|".join(str(v) for v in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()))' "$@"; }

# A report of many machines, one run with hosts and fonts among them.
lin --batch --folder "$tmp" --name 'ООО «Ромашка»' --inn 0274051582 --kpp 027401001 \
  --quiet >/dev/null
python3 "$here/make_runs.py" Informations.txt 3000 runs.txt
cat Informations.txt >>runs.txt

lin --read runs.txt --into linux.db 2>linux.err
check "Linux import: exit status" 0 $?
win --read runs.txt --into windows.db 2>windows.err
check "Windows import: exit status" 0 $?
check "Windows import: the Linux program's summary, with the path as Windows writes it" \
  "$(sed "s|$tmp/runs.txt|Z:${tmp//\//\\\\}\\\\runs.txt|" linux.err)" "$(tr -d '\r' <windows.err)"

# Table by table, row by row, in the order stored.
tables=$(python3 - linux.db windows.db <<'PY'
import sqlite3, sys
a, b = (sqlite3.connect(f) for f in sys.argv[1:3])
# What tells two imports apart by nature: where the file is and when it was imported.
own = {"sources": {"path", "device", "last_import_at"}, "imports": {"imported_at"},
       "runs": {"imported_at"}}
names = [r[0] for r in a.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
other = [r[0] for r in b.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
if names != other:
    print("tables differ:", names, other)
for t in names:
    cols = [r[1] for r in a.execute(f'PRAGMA table_info("{t}")')]
    keep = ", ".join(f'"{c}"' for c in cols if c not in own.get(t, set()))
    order = "key" if t == "meta" else "rowid"
    rows = [list(x.execute(f'SELECT {keep} FROM "{t}" ORDER BY {order}')) for x in (a, b)]
    if rows[0] != rows[1]:
        print(f"{t}: {len(rows[0])} and {len(rows[1])} rows, not the same")
n = a.execute("SELECT count(*) FROM runs").fetchone()[0]
print(f"{len(names)} tables, {n} runs")
PY
)
check "both stores: the same rows in every table" "$(sql linux.db "SELECT count(*) FROM sqlite_master WHERE type = 'table'") tables, 3001 runs" "$tables"

for db in linux windows; do
  for f in jsonl csv drives-csv html; do
    lin --read $db.db --format $f >l.$f
    win --read $db.db --format $f >w.$f
    check "the $db store read by both programs as $f: the same bytes" "$(sha256sum <l.$f)" "$(sha256sum <w.$f)"
    [ "$f" = html ] || cp l.$f $db.$f
  done
done
for f in jsonl csv drives-csv; do
  check "both stores as $f: the same bytes" "$(sha256sum <linux.$f)" "$(sha256sum <windows.$f)"
done

# The digest of either store, by both programs: the same bytes; --since in local time (Moscow's
# here, three hours east of UTC, so that a time read as UTC would fall after the import).
export TZ=Europe/Moscow
before=$(date -d '-30 min' +%Y-%m-%dT%H:%M) after=$(date -d '+30 min' +%Y-%m-%dT%H:%M)
for db in linux windows; do
  for args in "--digest" "--digest --format jsonl" "--digest --since $before" "--digest --since $after"; do
    # shellcheck disable=SC2086
    lin --read $db.db $args >l.digest
    # shellcheck disable=SC2086
    win --read $db.db $args >w.digest
    check "the $db store's $args by both programs: the same bytes" "$(sha256sum <l.digest)" "$(sha256sum <w.digest)"
  done
  lin --read $db.db --digest --since "$before" >l.digest
  win --read $db.db --digest --since "$after" >w.digest
  check "the $db store's digest since before the import has its machines, since after it none" \
    "300 0" "$(grep -c 'PC-' l.digest) $(wc -l <w.digest)"
done
unset TZ

# The workbooks of one store by both programs, cell by cell as LibreOffice reads them (the two
# stores differ in when their runs were imported, which the sheet of machines shows).
if command -v soffice >/dev/null; then
  lin --read linux.db --format xlsx >linux.xlsx
  win --read linux.db --format xlsx -o 'windows.xlsx'
  check "the Windows workbook: exit status" 0 $?
  for book in linux windows; do
    timeout 120 soffice -env:UserInstallation="file://$tmp/profile" --headless \
      --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
      --outdir "$tmp/$book-csv" "$tmp/$book.xlsx" >/dev/null 2>&1
  done
  check "LibreOffice reads three sheets of each" "3 3" \
    "$(ls linux-csv | wc -l) $(ls windows-csv | wc -l)"
  for sheet in Машины Диски Узлы; do
    check "the sheet $sheet: the same cells" "$(sha256sum <"linux-csv/linux-$sheet.csv")" \
      "$(sha256sum <"windows-csv/windows-$sheet.csv")"
  done
else
  echo "skip the workbooks: LibreOffice is missing (tools/setup.sh test installs it)"
fi

# The journal: byte 18 of an SQLite file is 2 in WAL mode, 1 with the rollback journal. Wine
# gives a drive's type from its registry, read when its server starts: a prefix of the test's
# own, its drive K: a network drive on a folder here.
journal() { python3 -c 'import sys; print({1: "rollback journal", 2: "WAL"}.get(open(sys.argv[1], "rb").read(19)[18]))' "$1"; }
check "a store on a local disk: WAL" WAL "$(journal windows.db)"
prefix=$tmp/prefix
cp -a "$base_prefix" "$prefix" || { echo "FAIL: the prefix was not copied"; exit 1; }
mkdir share
cp runs.txt share/
ln -sfn "$tmp/share" "$prefix/dosdevices/k:"
WINEPREFIX="$prefix" timeout 120 "$wine_run" reg add 'HKLM\Software\Wine\Drives' /v 'k:' /d network /f >/dev/null 2>&1
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1
WINEPREFIX="$prefix" win --read 'k:\runs.txt' --into 'k:\inventory.db' 2>share.err
check "a store on a network drive: exit status" 0 $?
check "a store on a network drive: the rollback journal" "rollback journal" "$(journal share/inventory.db)"
check "a store on a network drive: said in a line before the summary" 2 "$(wc -l <share.err)"
check "a store on a network drive: every run" 3001 "$(sql share/inventory.db 'SELECT count(*) FROM runs')"
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
prefix=

# The path rule: no device for a store or the report; no store in a folder whose access list
# lets others delete or replace its files (Wine gives a folder's Unix mode as its list: 0777
# lets everyone). Wine shows no reparse point (a Unix link is a plain file to it): that part of
# the rule is left to the table of its function.
for device in NUL 'nul.db' 'COM1' 'C:\inventory\lpt1.db' '\\.\C:'; do
  win --read runs.txt --into "$device" >out 2>err
  check "a store named $device: exit status, one line, nothing written" "2 1 0" \
    "$? $(wc -l <err) $(wc -c <out)"
done
win --batch --folder '\\.\pipe' --name x >/dev/null 2>err
check "a report in the device namespace: refused" yes "$(grep -q 'pipe.Informations.txt' err && echo yes)"
mkdir -m 0777 open
mkdir -m 0755 mine
win --read runs.txt --into 'open\inventory.db' 2>err
check "a store where everyone may delete: exit status" 2 $?
check "a store where everyone may delete: nothing made" "" "$(ls open)"
win --read runs.txt --into 'mine\inventory.db' 2>err
check "a store in a folder of its owner's: exit status" 0 $?

# Killed at random moments during a large import, then imported once more: every run once.
python3 "$here/make_runs.py" Informations.txt 20000 big.txt
for i in 1 2 3 4; do
  "$wine_run" "$exe" --read big.txt --into big.db 2>/dev/null &
  pid=$!
  sleep "$((RANDOM % 2)).$((RANDOM % 10))"
  kill -KILL $pid 2>/dev/null
  wait $pid 2>/dev/null
done
win --read big.txt --into big.db 2>big.err
check "after kills: exit status" 0 $?
check "after kills: every run once" "20000|20000" \
  "$(sql big.db 'SELECT count(*), count(DISTINCT run_no) FROM runs')"
check "after kills: the source stands at the file's end" "$(stat -c %s big.txt)" \
  "$(sql big.db 'SELECT offset_bytes FROM sources')"

[ "$failures" = 0 ]
