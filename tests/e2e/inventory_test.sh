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

exit $((failures > 0))
