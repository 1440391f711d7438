#!/usr/bin/env bash
# End to end: the inventory as people and tools read it back from real runs of the program.
set -uo pipefail
kadmar=$(realpath "$1")
tmp=$(mktemp -d /tmp/kadmar-inventory-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
report() { iconv -f CP1251 -t UTF-8 "$1"; }
json() {  # json FILE EXPRESSION: EXPRESSION of the records (a list named r), printed
  python3 -c 'import json, sys; r = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]; print(eval(sys.argv[2]))' "$@"
}
batch() { env -u DISPLAY timeout 60 "$kadmar" --batch "$@"; }

# --stamp: the run's local time as the organization block's last line, read back as stamped_at.
mkdir "$tmp/stamp"
before=$(date +%s)
TZ=Asia/Kolkata batch --folder "$tmp/stamp" --name 'ООО «Уфа»' --inn 0274051582 --stamp
check "--stamp exit status" 0 $?
after=$(date +%s)
batch --folder "$tmp/stamp" --name 'ООО «Уфа»' --inn 0274051582
line=$(report "$tmp/stamp/Informations.txt" | tr -d '\r' | sed -n 7p)
check "--stamp: the line after the address" yes \
  "$([[ $line =~ ^\ Дата\ отчета:\ [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\+05:30$ ]] && echo yes)"
check "--stamp: one stamp line for two runs" 1 "$(report "$tmp/stamp/Informations.txt" | grep -c 'Дата отчета')"
check "without --stamp the drive header follows the address" \
  " _______________________ Сведения о дисках_______________________ " \
  "$(report "$tmp/stamp/Informations.txt" | tr -d '\r' | awk 'a == 2 { print; exit } /^ Адрес/ { a++ }')"
"$kadmar" --read "$tmp/stamp/Informations.txt" >"$tmp/stamp.jsonl"
check "--stamp read back: both runs complete" "True True" \
  "$(json "$tmp/stamp.jsonl" '" ".join(str(x["complete"]) for x in r)')"
stamped=$(json "$tmp/stamp.jsonl" 'r[0]["stamped_at"]')
check "--stamp read back: the line's time" "${line# Дата отчета: }" "$stamped"
check "--stamp read back: the time of the run" yes "$(
  t=$(date -d "$stamped" +%s); [ "$t" -ge "$before" ] && [ "$t" -le "$after" ] && echo yes)"
check "a run without --stamp has none" None "$(json "$tmp/stamp.jsonl" 'r[1]["stamped_at"]')"
check "--read csv: stamped_at is the last column" "stamped_at|$stamped|" \
  "$("$kadmar" --read "$tmp/stamp/Informations.txt" --format csv | tr -d '\r' | awk -F, '{print $NF}' | paste -sd'|')"

# Input as users have it: the UTF-8 copy of docs/report.md, and that copy appended to by the program.
file="$tmp/stamp/Informations.txt"
iconv -f cp1251 -t utf-8 "$file" | tr -d '\r' >"$tmp/utf8.txt"
"$kadmar" --read "$tmp/utf8.txt" >"$tmp/utf8.jsonl" 2>"$tmp/stderr"
check "UTF-8 copy: exit status" 0 $?
check "UTF-8 copy: the same records" "" "$(cmp "$tmp/stamp.jsonl" "$tmp/utf8.jsonl" 2>&1)"
check "UTF-8 copy: says how it was read" \
  "kadmar: $tmp/utf8.txt: read $(LC_ALL=C grep -c -P '[^\x00-\x7F]' "$tmp/utf8.txt") lines as UTF-8" "$(cat "$tmp/stderr")"
cp "$tmp/utf8.txt" "$tmp/stamp/Informations.txt"
batch --folder "$tmp/stamp" --name 'ООО «Уфа»' --inn 0274051582
"$kadmar" --read "$file" >"$tmp/mixed.jsonl" 2>"$tmp/stderr"
check "mixed: exit status" 0 $?
check "mixed: every run complete, the organization decoded" "3 True ООО «Уфа»" \
  "$(json "$tmp/mixed.jsonl" 'len(r), all(x["complete"] for x in r), r[2]["organization"]["name"]' | tr -d "(),'")"
check "mixed: says both encodings" 1 \
  "$(grep -c "^kadmar: $file: read [0-9]* lines as UTF-8 and [0-9]* as Windows-1251$" "$tmp/stderr")"

# A reader that goes away ends --read as it ends a filter: by SIGPIPE, without a message.
for _ in $(seq 300); do cat "$tmp/utf8.txt"; done >"$tmp/many.txt"
"$kadmar" --read "$tmp/many.txt" 2>"$tmp/stderr" | head -1 >/dev/null
check "--read | head -1: killed by SIGPIPE" 141 "${PIPESTATUS[0]}"
check "--read | head -1: no message" "" "$(grep -v 'as UTF-8' "$tmp/stderr")"

# Several files: read in turn, the runs numbered on; one that cannot be read is said and passed over.
"$kadmar" --read "$tmp/one-missing.txt" "$tmp/utf8.txt" - <"$tmp/utf8.txt" >"$tmp/several.jsonl" 2>"$tmp/stderr"
check "several files, one missing: exit status" 2 $?
check "several files: the missing one said" 1 "$(grep -c "^kadmar: cannot read $tmp/one-missing.txt: No such file or directory$" "$tmp/stderr")"
check "several files: the others read, numbered on" "1 2 3 4" "$(json "$tmp/several.jsonl" '" ".join(str(x["run"]) for x in r)')"

# --latest: one record per machine, its last run by its stamps, with runs_seen.
"$kadmar" --read "$file" "$tmp/utf8.txt" --latest >"$tmp/latest.jsonl" 2>/dev/null
check "--latest: one machine, every run seen" "1 5" "$(json "$tmp/latest.jsonl" 'len(r), r[0]["runs_seen"]' | tr -d '(),')"
check "--latest: the last run read (not all are stamped)" 5 "$(json "$tmp/latest.jsonl" 'r[0]["run"]')"
check "--latest csv: runs_seen is the last column" "runs_seen|5" \
  "$("$kadmar" --read "$file" "$tmp/utf8.txt" --latest --format csv 2>/dev/null | tr -d '\r' | awk -F, '{print $NF}' | paste -sd'|')"

# --excel: a byte-order mark, ";" between the cells, no cell that starts a formula.
mkdir "$tmp/excel"
batch --folder "$tmp/excel" --name '=HYPERLINK("http://x")' --inn 0274051582 >/dev/null
"$kadmar" --read "$tmp/excel/Informations.txt" --format csv --excel >"$tmp/excel.csv"
check "--excel: the byte-order mark" "efbbbf" "$(head -c 3 "$tmp/excel.csv" | od -An -tx1 | tr -d ' ')"
check "--excel: the organization as text, not a formula" "'=HYPERLINK(\"\"http://x\"\")" \
  "$(sed -n 2p "$tmp/excel.csv" | cut -d';' -f2 | tr -d '\r' | sed 's/^"//; s/"$//')"
check "--excel: as many cells as column names" "$(head -1 "$tmp/excel.csv" | tr -cd ';' | wc -c)" \
  "$(sed -n 2p "$tmp/excel.csv" | sed 's/"[^"]*"//g' | tr -cd ';' | wc -c)"
"$kadmar" --read "$tmp/excel/Informations.txt" --format html --excel >/dev/null 2>&1
check "--excel with the page: a usage error" 2 $?

# --batch --format: this run's record on standard output, the folder untouched.
mkdir "$tmp/none" "$tmp/one"
batch --folder "$tmp/none" --name 'ООО «Уфа»' --inn 0274051582 --format jsonl >"$tmp/record.jsonl"
check "--batch --format jsonl: exit status" 0 $?
check "--batch --format jsonl: no file written" "" "$(ls "$tmp/none")"
batch --folder "$tmp/one" --name 'ООО «Уфа»' --inn 0274051582 >/dev/null
"$kadmar" --read "$tmp/one/Informations.txt" >"$tmp/read.jsonl" 2>"$tmp/stderr"
check "a report as the programs write it: nothing on stderr" "" "$(cat "$tmp/stderr")"
facts='r[0]["organization"], r[0]["system"]["computer_name"], r[0]["system"]["os"], r[0]["system"]["processor"], r[0]["system"]["memory_kb"]["physical_total"], [d["drive"] for d in r[0]["drives"]], r[0]["complete"]'
check "--batch --format jsonl: what --read gives of the same run" "$(json "$tmp/read.jsonl" "$facts")" \
  "$(json "$tmp/record.jsonl" "$facts")"
batch --folder "$tmp/none" --format csv >"$tmp/record.csv"
check "--batch --format csv: a header and one row" 2 "$(wc -l <"$tmp/record.csv")"
check "--batch --format csv: the header of --read" "$("$kadmar" --read "$tmp/one/Informations.txt" --format csv | head -1)" \
  "$(head -1 "$tmp/record.csv")"

exit $((failures > 0))
