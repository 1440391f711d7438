#!/usr/bin/env bash
# End to end: --format xlsx read back by LibreOffice: identifiers stay text (leading zeros, an
# address that looks like a date, a name that looks like a formula), figures are numbers, the
# header row stays in view; and only this output loads the library.
#   xlsx_test.sh KADMAR GOLDEN_REPORT
set -uo pipefail
# LibreOffice names each sheet's CSV after the sheet: Cyrillic file names need a UTF-8 locale.
export LC_ALL=C.UTF-8
unset LANGUAGE
kadmar=$(realpath "$1")
golden=$2
command -v soffice >/dev/null || { echo "SKIP: LibreOffice is missing (tools/setup.sh test installs it)"; exit 77; }
tmp=$(mktemp -d /tmp/kadmar-xlsx-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"

mkdir "$tmp/out"
env -u DISPLAY LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/batch.ld" "$kadmar" --batch --folder "$tmp/out" \
  --name '=SUM(1;2)' --inn 0274051582 --kpp 027401001 --tel 007 --address '1/2' >/dev/null
check "a batch run maps no xlsx library" 0 "$(cat "$tmp"/batch.ld.* | grep -c 'xlsxwriter')"
python3 "$(dirname "$0")/../page/make_reports.py" "$golden" "$tmp/many.txt" 3 2
cat "$tmp/out/Informations.txt" "$tmp/many.txt" >"$tmp/Informations.txt"
LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/read.ld" "$kadmar" --read "$tmp/Informations.txt" --format xlsx >"$tmp/inventory.xlsx"
check "--format xlsx: exit status" 0 $?
check "--format xlsx loads the library" yes "$(grep -q 'xlsxwriter' "$tmp"/read.ld.* && echo yes)"
"$kadmar" --read "$tmp/Informations.txt" --format csv >"$tmp/records.csv"

timeout 120 soffice -env:UserInstallation="file://$tmp/profile" --headless \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
  --outdir "$tmp/csv" "$tmp/inventory.xlsx" >/dev/null 2>&1
check "LibreOffice reads three sheets" "inventory-Диски.csv inventory-Машины.csv inventory-Узлы.csv" \
  "$(ls "$tmp/csv" | sort | paste -sd' ')"
rows() {  # rows FILE: the CSV's rows, one repr per line
  python3 -c 'import csv, sys; [print(r) for r in csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline=""))]' "$1"
}
check "the runs sheet holds what --read's CSV holds, value for value" "$(rows "$tmp/records.csv")" \
  "$(rows "$tmp/csv/inventory-Машины.csv")"
check "ИНН keeps its leading zero, the address is no date, the name no formula" \
  "0274051582|1/2|=SUM(1;2)|007" \
  "$(python3 -c 'import csv, sys; r = list(csv.reader(open(sys.argv[1], encoding="utf-8")))[1]; print("|".join([r[2], r[5], r[1], r[4]]))' "$tmp/csv/inventory-Машины.csv")"
check "one drives row per drive" "$(($("$kadmar" --read "$tmp/Informations.txt" --format drives-csv | wc -l)))" \
  "$(rows "$tmp/csv/inventory-Диски.csv" | wc -l)"
# The cells themselves: figures are numbers, identifiers text, the header frozen, no formula.
cells=$(python3 - "$tmp/inventory.xlsx" <<'PY'
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
sheet = z.read("xl/worksheets/sheet1.xml").decode()
kind = lambda ref: "text" if re.search(r'<c r="%s"[^>]*t="(s|inlineStr|str)"' % ref, sheet) else "number"
print(kind("A2"), kind("C2"), kind("K2"), kind("F2"),
      "frozen" if re.search(r'<pane [^>]*ySplit="1"[^>]*state="frozen"', sheet) else "not frozen",
      "formula" if any("<f>" in z.read(n).decode() for n in z.namelist() if n.startswith("xl/worksheets/")) else "no formula",
      "widths" if "<cols>" in sheet else "no widths")
PY
)
check "cells: run and memory numbers, ИНН and address text, the header frozen" \
  "number text number text frozen no formula widths" "$cells"

# The workbook's files have no name: a termination signal while it is made leaves nothing in
# the temporary folder.
python3 "$(dirname "$0")/make_runs.py" "$tmp/Informations.txt" 20000 "$tmp/big.txt"
mkdir "$tmp/t"
TMPDIR="$tmp/t" "$kadmar" --read "$tmp/big.txt" --format xlsx >"$tmp/big.xlsx" 2>"$tmp/big.err" &
pid=$!
for _ in $(seq 100); do [ -s "$tmp/big.xlsx" ] || [ -d "/proc/$pid/fd" ] && break; sleep 0.02; done
sleep 0.5
kill -TERM "$pid"
wait "$pid"
check "SIGTERM during xlsx: ended by it" 143 $?
check "SIGTERM during xlsx: no temporary file left" "" "$(ls -A "$tmp/t")"
# A full temporary folder: the library's own lines are not shown, the program's one line is.
if [ "$(id -u)" -eq 0 ]; then
  unshare -m sh -c "mount -t tmpfs -o size=96k tmpfs '$tmp/t' &&     TMPDIR='$tmp/t' '$kadmar' --read '$tmp/big.txt' --format xlsx" >"$tmp/full.xlsx" 2>"$tmp/full.err"
  check "full temporary folder: exit status" 2 $?
  check "full temporary folder: one line of the program's" 1 "$(wc -l <"$tmp/full.err")"
  check "full temporary folder: none of the library's" 0 "$(grep -c '\[ERROR\]\|\[WARNING\]' "$tmp/full.err")"
  grep -q '^kadmar: ' "$tmp/full.err" || cat "$tmp/full.err"
fi

exit $((failures > 0))
