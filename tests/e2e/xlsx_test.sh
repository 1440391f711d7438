#!/usr/bin/env bash
# End to end: --format xlsx read back by LibreOffice: identifiers stay text (leading zeros, an
# address that looks like a date, a name that looks like a formula), figures are numbers, the
# headers are for people and so are the formats (grouped figures, times, Да/Нет), the header row
# stays in view and the sheets print landscape, one page wide, the header atop every page; and
# only this output loads the library.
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
env -u DISPLAY LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/batch.ld" "$kadmar" --batch --stamp --folder "$tmp/out" \
  --name '=SUM(1;2)' --inn 0274051582 --kpp 027401001 --tel 007 --address '1/2' >/dev/null
check "a batch run maps no xlsx library" 0 "$(cat "$tmp"/batch.ld.* | grep -c 'xlsxwriter')"
python3 "$(dirname "$0")/../page/make_reports.py" "$golden" "$tmp/many.txt" 3 2
cat "$tmp/out/Informations.txt" "$tmp/many.txt" >"$tmp/Informations.txt"
# Facts lines beside the report for runs 2 and 3 (machines PC-00000 and PC-00001), from the
# corpus machines' facts; PC-00001's later run 5 has none, so run 3's stay that machine's.
"$kadmar" --read "$tmp/Informations.txt" >"$tmp/records.jsonl"
python3 - "$tmp/Informations.txt" "$tmp/records.jsonl" "$(dirname "$0")/../data/machines" <<'PY'
import hashlib, json, sys
report, records, machines = sys.argv[1:4]
data = open(report, "rb").read()
starts = [0] + [i + 1 for i, b in enumerate(data) if b == 0x0A]  # each line's first byte
firsts = [json.loads(l)["line"] for l in open(records, encoding="utf-8")]
def span(run):  # the bytes of run N (from 1)
    begin = starts[firsts[run - 1] - 1]
    end = starts[firsts[run] - 1] if run < len(firsts) else len(data)
    return begin, data[begin:end]
with open(report[: report.rindex("/") + 1] + "facts.jsonl", "w", encoding="utf-8") as out:
    for run, machine in ((2, "oem-desktop"), (3, "windows-desktop")):
        begin, piece = span(run)
        facts = json.load(open("%s/%s/facts.json" % (machines, machine), encoding="utf-8"))
        out.write(json.dumps({"format": 1, "report": {"offset": begin, "length": len(piece),
                              "sha256": hashlib.sha256(piece).hexdigest()},
                              "time": "2027-01-04T09:04:40+03:00", "computer": machine,
                              "facts": facts}, ensure_ascii=False, separators=(",", ":")) + "\n")
PY
LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/read.ld" "$kadmar" --read "$tmp/Informations.txt" --facts-file "$tmp/facts.jsonl" --format xlsx >"$tmp/inventory.xlsx"
check "--format xlsx: exit status" 0 $?
check "--format xlsx: the facts joined" 2 \
  "$("$kadmar" --read "$tmp/Informations.txt" --facts-file "$tmp/facts.jsonl" | grep -c '"facts":{')"
check "--format xlsx loads the library" yes "$(grep -q 'xlsxwriter' "$tmp"/read.ld.* && echo yes)"
"$kadmar" --read "$tmp/Informations.txt" --format csv >"$tmp/records.csv"

timeout 120 soffice -env:UserInstallation="file://$tmp/profile" --headless \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
  --outdir "$tmp/csv" "$tmp/inventory.xlsx" >/dev/null 2>&1
check "LibreOffice reads the sheets of the runs and of the facts" \
  "inventory-Адаптеры.csv inventory-Диски (физические).csv inventory-Диски.csv inventory-Машины.csv inventory-Модули памяти.csv inventory-Мониторы.csv inventory-Программы.csv inventory-Узлы.csv" \
  "$(ls "$tmp/csv" | sort | paste -sd' ')"
rows() {  # rows FILE: the CSV's rows, one repr per line
  python3 -c 'import csv, sys; [print(r) for r in csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline=""))]' "$1"
}
# The same values as --read's CSV, shown for people: a truth as Да or Нет, a time as the clock's.
people() {  # people FILE: --read's CSV rows past the header, as the sheet shows them
  python3 - "$1" <<'PY'
import csv, re, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline="")))
complete, stamped = rows[0].index("complete"), rows[0].index("stamped_at")
for r in rows[1:]:
    r[complete] = {"true": "Да", "false": "Нет"}[r[complete]]
    m = re.match(r"(\d{4})-(\d\d)-(\d\d)T(\d\d:\d\d:\d\d)", r[stamped])
    if m:
        r[stamped] = "%s/%s/%s %s" % (m[2], m[3], m[1], m[4])
    print(r)
PY
}
# The sheet's columns after the CSV's (the OS's name, last seen) are left out here.
check "the runs sheet holds what --read's CSV holds, value for value" "$(people "$tmp/records.csv")" \
  "$(python3 -c 'import csv, sys; n = len(next(csv.reader(open(sys.argv[2], encoding="utf-8-sig")))); [print(r[:n]) for r in list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline="")))[1:]]' "$tmp/csv/inventory-Машины.csv" "$tmp/records.csv")"
check "ИНН keeps its leading zero, the address is no date, the name no formula" \
  "0274051582|1/2|=SUM(1;2)|007" \
  "$(python3 -c 'import csv, sys; r = list(csv.reader(open(sys.argv[1], encoding="utf-8")))[1]; print("|".join([r[2], r[5], r[1], r[4]]))' "$tmp/csv/inventory-Машины.csv")"
check "one drives row per drive" "$(($("$kadmar" --read "$tmp/Informations.txt" --format drives-csv | wc -l)))" \
  "$(rows "$tmp/csv/inventory-Диски.csv" | wc -l)"
timeout 120 soffice -env:UserInstallation="file://$tmp/profile" --headless --convert-to fods \
  --outdir "$tmp" "$tmp/inventory.xlsx" >/dev/null 2>&1
readback() { python3 "$(dirname "$0")/sheet_readback.py" "$tmp/inventory.fods" "$@"; }
check "the runs' headers, for people" \
  "Запуск|Организация|ИНН|КПП|Телефон|Адрес|Компьютер (окружение)|Имя компьютера|Версия ОС|Процессор|Физическая память, КБ|Физическая память доступно, КБ|Виртуальная память, КБ|Виртуальная память доступно, КБ|Локальный IP-адрес|Дисков|Найдено узлов|Запуск полный|Дата отчета|Название ОС|Последний раз|Время из" \
  "$(readback headers Машины)"
check "the drives' headers, for people" \
  "Запуск|Организация|Компьютер (окружение)|Имя компьютера|Диск|Тип|Файловая система|Свободно, КБ|Метка или ресурс|Серийный номер тома" \
  "$(readback headers Диски)"
check "the hosts' headers, for people" \
  "Запуск|Организация|Компьютер (окружение)|Имя компьютера|Узел" "$(readback headers Узлы)"
# The cells as LibreOffice shows them (in this locale "," groups the digits). Run 1 is this
# machine's, stamped; run 2 the golden report's, whose drive C is the second of its drives.
stamp=$(python3 -c 'import csv, sys; print(list(csv.DictReader(open(sys.argv[1], encoding="utf-8")))[0]["stamped_at"])' "$tmp/records.csv")
shown_stamp="${stamp:8:2}.${stamp:5:2}.${stamp:0:4} ${stamp:11:8}"
drive_c=$(($("$kadmar" --read "$tmp/out/Informations.txt" --format drives-csv | wc -l) - 1 + 2))
free_c=$("$kadmar" --read "$tmp/Informations.txt" --format drives-csv | python3 -c 'import csv, sys; print("{:,}".format(int(list(csv.DictReader(sys.stdin))[int(sys.argv[1]) - 1]["free_kb"])))' "$drive_c")
while IFS='|' read -r sheet header row want; do
  check "LibreOffice shows $sheet, $header, row $row" "$want" "$(readback cell "$sheet" "$header" "$row")"
done <<CELLS
Машины|Запуск|1|float 1
Машины|ИНН|1|string 0274051582
Машины|Дата отчета|1|date $shown_stamp
Машины|Дата отчета|2|empty 
Машины|Последний раз|1|date $shown_stamp
Машины|Время из|1|string отметка
Машины|Последний раз|2|date 04.01.2027 09:04:40
Машины|Время из|2|string сведения
Машины|Последний раз|4|empty 
Машины|Название ОС|3|string Windows 10 22H2 (10.0.19045)
Машины|Название ОС|4|string Windows 7 SP1 (6.1.7601)
Машины|Физическая память, КБ|2|float 4,194,304
Машины|Виртуальная память доступно, КБ|2|float 4,052,734
Машины|Запуск полный|2|string Да
Машины|Дисков|2|float 4
Диски|Диск|$drive_c|string C
Диски|Тип|$drive_c|float 2
Диски|Свободно, КБ|$drive_c|float $free_c
Диски|Серийный номер тома|$drive_c|string -2023406815
Программы|Имя компьютера|1|string PC-00000
Программы|Программа|1|string bash
Программы|Размер, КБ|1|float 7,164
Программы|Имя компьютера|5|string PC-00001
Программы|Программа|5|string 7-Zip 23.01 (x64)
Диски (физические)|Модель|1|string Samsung SSD 860
Диски (физические)|Размер, ГБ|1|float 465.8
Диски (физические)|SSD|1|string Да
Диски (физические)|Состояние|1|string исправен
Модули памяти|Размер, МБ|1|float 8,192
Модули памяти|Частота, МТ/с|1|float 3200
Мониторы|Модель|1|string DELL U2415
Мониторы|Ширина, точек|1|float 1920
Адаптеры|Тип|1|string виртуальный
Адаптеры|IPv4|1|string 172.17.0.1/16
Адаптеры|DHCP|1|string Нет
CELLS
check "the programs' headers, for people" \
  "Запуск|Организация|Компьютер (окружение)|Имя компьютера|Программа|Версия|Издатель|Установлена|Размер, КБ" \
  "$(readback headers Программы)"
check "each sheet prints landscape, one page wide, its header row atop every page, a footer" \
  "Машины: landscape, 1 wide, - high, 1 header rows, footer Машины / Страница &P из &N
Диски: landscape, 1 wide, - high, 1 header rows, footer Диски / Страница &P из &N
Узлы: landscape, 1 wide, - high, 1 header rows, footer Узлы / Страница &P из &N
Программы: landscape, 1 wide, - high, 1 header rows, footer Программы / Страница &P из &N
Диски (физические): landscape, 1 wide, - high, 1 header rows, footer Диски (физические) / Страница &P из &N
Модули памяти: landscape, 1 wide, - high, 1 header rows, footer Модули памяти / Страница &P из &N
Мониторы: landscape, 1 wide, - high, 1 header rows, footer Мониторы / Страница &P из &N
Адаптеры: landscape, 1 wide, - high, 1 header rows, footer Адаптеры / Страница &P из &N" "$(readback print)"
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
if [ "$(id -u)" -eq 0 ] && ! unshare -m true 2>/dev/null; then
  echo "skip full temporary folder: no mount namespace can be made here (a chroot, whose root is no mount point)"
elif [ "$(id -u)" -eq 0 ]; then
  unshare -m sh -c "mount -t tmpfs -o size=96k tmpfs '$tmp/t' &&     TMPDIR='$tmp/t' '$kadmar' --read '$tmp/big.txt' --format xlsx" >"$tmp/full.xlsx" 2>"$tmp/full.err"
  check "full temporary folder: exit status" 2 $?
  check "full temporary folder: one line of the program's" 1 "$(wc -l <"$tmp/full.err")"
  check "full temporary folder: none of the library's" 0 "$(grep -c '\[ERROR\]\|\[WARNING\]' "$tmp/full.err")"
  grep -q '^kadmar: ' "$tmp/full.err" || cat "$tmp/full.err"
fi

exit $((failures > 0))
