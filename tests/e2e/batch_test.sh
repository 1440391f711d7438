#!/usr/bin/env bash
# End to end: the real program in --batch mode, its exit status, its output and the report's bytes.
set -uo pipefail
. "$(dirname "$0")/../support/conditions.sh"
own_host_name "$0" "$@"
kadmar=$(realpath "$1")
tmp=$(mktemp -d /tmp/kadmar-e2e-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
# The program speaks the locale's language: these checks read its English.
export LC_ALL=C.UTF-8
unset LANGUAGE
report() { iconv -f CP1251 -t UTF-8 "$1"; }

# A whole run, twice into one folder: appended, CR LF, Windows-1251.
mkdir "$tmp/out"
for i in 1 2; do
  "$kadmar" --batch --folder "$tmp/out" --name 'ООО «Ромашка» №1' --inn 7701234567 --kpp 770101001 \
    --tel '+7 (495) 123' --address 'г. Москва, ул. Мира, д. 1' >"$tmp/stdout" 2>"$tmp/stderr"
  check "run $i exit status" 0 $?
done
check "nothing on stdout without --tell" "" "$(cat "$tmp/stdout")"
file="$tmp/out/Informations.txt"
org=$(printf '%s\r\n' \
  ' ______________________ Сведения об организации______________________ ' \
  ' Наименование ООО «Ромашка» №1' ' ИНН: 7701234567' ' КПП: 770101001' ' ТЕЛ: +7 (495) 123' \
  ' Адрес: г. Москва, ул. Мира, д. 1' \
  ' _______________________ Сведения о дисках_______________________ ')
check "organization block" "$org" "$(report "$file" | head -n 7)"
check "bytes are Windows-1251" "$(printf ' \xc8\xcd\xcd: 7701234567\r')" "$(sed -n 3p "$file")"
check "every line ends in CR LF" "$(wc -l <"$file")" "$(grep -c $'\r$' "$file")"
check "no CR inside a line" "$(wc -l <"$file")" "$(tr -cd '\r' <"$file" | wc -c)"
check "appended, not replaced" 2 "$(report "$file" | grep -c '^ =\{65\} ')"
check "org header twice" 2 "$(report "$file" | grep -c 'Сведения об организации')"
check "no BOM" " " "$(head -c 1 "$file")"

# --tell: the existence message goes to stdout.
"$kadmar" --batch --folder "$tmp/out/" --tell >"$tmp/stdout" 2>"$tmp/stderr"
check "--tell exit status" 0 $?
check "--tell message" "Создан файл $tmp/out/Informations.txt" "$(cat "$tmp/stdout")"
check "--tell nothing on stderr" "" "$(cat "$tmp/stderr")"

# A folder that cannot be written: the writer's message once with its count, the existence
# message, and the summary last, in the user's language (the writer's text is the same in all).
lines=$(report "$file" | awk '/Сведения об организации/ {n = 0} {n++} END {print n}')  # one run's
path="$tmp/missing/dir/Informations.txt"
for case in "C.UTF-8|\\($lines times\\)|$lines lines not written to|No such file or directory" \
  "ru_RU.UTF-8|\\($lines раза?\\)|$lines строк[аи]? не записан[аоы]? в|Нет такого файла или каталога"; do
  IFS='|' read -r lang count summary reason <<<"$case"
  env -u LANGUAGE -u LC_MESSAGES LC_ALL="$lang" "$kadmar" --batch --folder "$tmp/missing/dir" --tell \
    >"$tmp/stdout" 2>"$tmp/stderr"
  check "unwritable $lang: exit status" 1 $?
  check "unwritable $lang: three lines" 3 "$(wc -l <"$tmp/stderr")"
  check "unwritable $lang: the writer's message once, with its count" 1 \
    "$(grep -cxE "Запись в файл : $path  не удачно $count" "$tmp/stderr")"
  check "unwritable $lang: the existence message" "Файл создать не удалось" "$(sed -n 2p "$tmp/stderr")"
  check "unwritable $lang: the summary last" 1 \
    "$(tail -1 "$tmp/stderr" | grep -cxE "kadmar: $summary $path: $reason")"
done
# --quiet: only the summary.
"$kadmar" --batch --quiet --folder "$tmp/missing/dir" --tell >"$tmp/stdout" 2>"$tmp/stderr"
check "--quiet: only the summary" "kadmar: $lines lines not written to $path: No such file or directory" \
  "$(cat "$tmp/stderr")"

# A shared folder (sticky, writable by all) where another user made the report a link to root's
# file: root's run writes no line through it, says why and that no file was made, exits 1.
if [ "$(id -u)" = 0 ]; then
  mkdir -m 1777 "$tmp/shared"
  printf 'secret\n' >"$tmp/secret" && chmod 600 "$tmp/secret"
  ln -s "$tmp/secret" "$tmp/shared/Informations.txt" && chown -h 65534:65534 "$tmp/shared/Informations.txt"
  ln -s "$tmp/made-here" "$tmp/shared/elsewhere" && chown -h 65534:65534 "$tmp/shared/elsewhere"
  "$kadmar" --batch --folder "$tmp/shared" --tell >"$tmp/stdout" 2>"$tmp/stderr"
  check "planted link: exit status" 1 $?
  check "planted link: root's file untouched" "secret" "$(cat "$tmp/secret")"
  check "planted link: the writer's message once, with its count" \
    "Запись в файл : $tmp/shared/Informations.txt  не удачно ($lines times)" "$(head -1 "$tmp/stderr")"
  check "planted link: no file made, says so" "Файл создать не удалось" "$(tail -2 "$tmp/stderr" | head -1)"
  check "planted link: nothing on stdout" "" "$(cat "$tmp/stdout")"
  check "planted link: the reason" \
    "kadmar: $lines lines not written to $tmp/shared/Informations.txt: Symbolic link of another user in a shared folder" \
    "$(tail -1 "$tmp/stderr")"
  mv "$tmp/shared/elsewhere" "$tmp/shared/Informations.txt"
  "$kadmar" --batch --folder "$tmp/shared" >/dev/null 2>&1
  check "planted dangling link: exit status" 1 $?
  check "planted dangling link: nothing made where it points" no "$([ -e "$tmp/made-here" ] && echo yes || echo no)"
else
  echo "skip planted links: needs root to give a link another owner"
fi

# Usage errors are refused before anything is written.
mkdir "$tmp/usage"
for bad in "--inn 12a" "--kpp 1.0" "--count -5" "--count 99999999999" "--bogus" \
  "--scan-parallel 0" "--name" "stray"; do
  (cd "$tmp/usage" && "$kadmar" --batch $bad >"$tmp/stdout" 2>"$tmp/stderr")
  check "usage error $bad" 2 $?
  check "usage error $bad says why" yes "$([ -s "$tmp/stderr" ] && echo yes)"
done
check "usage errors wrote nothing" "" "$(ls "$tmp/usage")"

# The default folder is the current directory.
(cd "$tmp/usage" && "$kadmar" --batch >/dev/null 2>&1)
check "default folder" 1 "$(ls "$tmp/usage" | grep -c '^Informations.txt$')"

# --read: the report read back as records.
json() {  # json FILE EXPRESSION: EXPRESSION of the records (a list named r), printed
  python3 -c 'import json, sys; r = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]; print(eval(sys.argv[2]))' "$@"
}
runs=$(report "$file" | grep -c 'Сведения об организации')  # the two above and --tell's
drives=$(report "$file" | grep -c '^ Диск: ')
"$kadmar" --read "$file" >"$tmp/records" 2>"$tmp/stderr"
check "--read exit status" 0 $?
check "--read nothing on stderr" "" "$(cat "$tmp/stderr")"
check "--read one record per run" "$runs" "$(wc -l <"$tmp/records")"
check "--read every run complete" True "$(json "$tmp/records" 'all(x["complete"] for x in r)')"
check "--read organization" "ООО «Ромашка» №1|7701234567|770101001|+7 (495) 123|г. Москва, ул. Мира, д. 1" \
  "$(json "$tmp/records" '"|".join(r[0]["organization"].values())')"
check "--read computer name" "$(hostname)" "$(json "$tmp/records" 'r[1]["system"]["computer_name"]')"
check "--read drives" "$drives" "$(json "$tmp/records" 'sum(len(x["drives"]) for x in r)')"
check "--read local address" "$(report "$file" | tr -d '\r' | sed -n 's/^ Локальный IP адрес:________//p' | head -1)" \
  "$(json "$tmp/records" 'r[0]["system"]["local_ip"]')"
check "--read a run without the scan has no hosts" None "$(json "$tmp/records" 'r[0]["hosts"]')"
"$kadmar" --read - <"$file" >"$tmp/stdin-records"
check "--read - reads standard input" "" "$(cmp "$tmp/records" "$tmp/stdin-records" 2>&1)"
tr -d '\r' <"$file" >"$tmp/lf.txt"
check "--read LF line ends" "" "$(cmp "$tmp/records" <("$kadmar" --read "$tmp/lf.txt") 2>&1)"
"$kadmar" --read "$file" --format csv >"$tmp/csv"
check "--read csv: a header and a row per run" $((runs + 1)) "$(wc -l <"$tmp/csv")"
check "--read csv: CR LF" $((runs + 1)) "$(grep -c $'\r$' "$tmp/csv")"
"$kadmar" --read "$file" --format drives-csv >"$tmp/drives"
check "--read drives-csv: a row per drive" $((drives + 1)) "$(wc -l <"$tmp/drives")"

# Runs of the Windows program's shape beside this one's, and one cut short.
python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], encoding="utf-8", newline="").read().encode("cp1251", "replace"))' \
  "$(dirname "$0")/../data/report.golden" >"$tmp/mixed.txt"
cat "$file" >>"$tmp/mixed.txt"
head -n 20 "$file" >>"$tmp/mixed.txt"
"$kadmar" --read "$tmp/mixed.txt" >"$tmp/records"
check "--read a run cut short: exit status" 1 $?
# Status 1 says why, in one line: how many runs are not complete and where the first starts.
cut_at=$(($(wc -l <"$tmp/mixed.txt") - 20 + 1))
while IFS='|' read -r name files said; do
  # shellcheck disable=SC2086
  "$kadmar" --read $files 2>"$tmp/stderr" >/dev/null
  check "--read $name: status 1 says why" "$said" "$(cat "$tmp/stderr")"
done <<CASES
one run cut short|$tmp/mixed.txt|kadmar: 1 run is not complete: $tmp/mixed.txt, line $cut_at
two, the first in the second file|$file $tmp/mixed.txt $tmp/mixed.txt|kadmar: 2 runs are not complete, the first: $tmp/mixed.txt, line $cut_at
none|$file|
CASES
check "--read both programs' runs" "$(printf 'True %.0s' $(seq $((runs + 1))))False" \
  "$(json "$tmp/records" '" ".join(str(x["complete"]) for x in r)')"
check "--read the golden run's fonts" "['Arial', 'Courier New', 'Times New Roman']" \
  "$(json "$tmp/records" 'r[0]["fonts"]')"
check "--read the cut run says so" "the input ends at line $(($(wc -l <"$tmp/mixed.txt"))) before this run's closing rule" \
  "$(json "$tmp/records" 'r[-1]["problems"][-1]')"

# One run of a million drive lines (78 MB): the record keeps the first 4096 and names the first
# left out, and the reader's peak memory stays small (the sanitizers' quarantine kept small for
# the measure). The peak is the child's, from getrusage.
python3 - "$file" "$tmp/million.txt" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
first = next(i for i, l in enumerate(lines) if l.startswith(' Диск: '.encode('cp1251')))
drive = ' Диск: E\t Тип: 2\t Ф.С.: NTFS\tСвоб.: 51 380 224 Кб. Имя :    SYSTEM\t SN: -2023406815'
end = next(i for i, l in enumerate(lines) if l.startswith(b' ====='))
run = lines[:first] + [drive.encode('cp1251')] * 1000000 + lines[first:end + 1]
open(sys.argv[2], 'wb').write(b'\r\n'.join(run) + b'\r\n')
PY
peak_kb=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4" python3 -c '
import resource, subprocess, sys
with open(sys.argv[3], "wb") as out:
    status = subprocess.run([sys.argv[1], "--read", sys.argv[2]], stdout=out).returncode
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' \
  "$kadmar" "$tmp/million.txt" "$tmp/records")
check "--read a million drives: exit status 1, the run is not as written" 1 "${peak_kb% *}"
check "--read a million drives: 4096 kept" 4096 "$(json "$tmp/records" 'len(r[0]["drives"])')"
first_drive=$(grep -n -m1 -a $'^ \xc4\xe8\xf1\xea: ' "$tmp/million.txt" | cut -d: -f1)
check "--read a million drives: the first left out is named" \
  "['line $((first_drive + 4096)): one drive line too many for a run (4096 at most, 16777216 bytes of lists in all): it and the later ones are left out']" \
  "$(json "$tmp/records" 'r[0]["problems"]')"
check "--read a million drives: peak memory under 96 MiB" yes \
  "$([ "${peak_kb#* }" -lt $((96 * 1024)) ] && echo yes || echo "no: ${peak_kb#* } KiB")"
rm -f "$tmp/million.txt"

for bad in "$tmp/no-such-file" "$tmp"; do
  "$kadmar" --read "$bad" >"$tmp/stdout" 2>"$tmp/stderr"
  check "--read unreadable $bad: exit status" 2 $?
  check "--read unreadable $bad: says why" 1 "$(grep -c "^kadmar: cannot read $bad: " "$tmp/stderr")"
  check "--read unreadable $bad: no records" "" "$(cat "$tmp/stdout")"
done
for bad in "--read" "--read $file --format xml" "--format csv" "--read $file --name x"; do
  "$kadmar" $bad >"$tmp/stdout" 2>"$tmp/stderr"
  check "usage error $bad" 2 $?
done

"$kadmar" --help >"$tmp/stdout"; check "--help" 0 $?
check "--help names --batch" 1 "$(grep -c -- "^Usage: kadmar \[--batch \[OPTION\]...\]$" "$tmp/stdout")"
check "--help names --read, alone and with --into" 2 "$(grep -c -- '^  or:  kadmar --read FILE' "$tmp/stdout")"
check "--help ends in one line end, no blank line" "line end|text" \
  "$([ "$(tail -c 1 "$tmp/stdout" | od -An -tx1)" = " 0a" ] && echo 'line end')|$(
    [ -n "$(tail -n 1 "$tmp/stdout")" ] && echo text)"
check "--version" 1 "$("$kadmar" --version | grep -c '^kadmar [0-9]')"
check "-V" "$("$kadmar" --version)" "$("$kadmar" -V)"
for bad in --help=x --version=x "--batch -- x"; do
  "$kadmar" $bad >"$tmp/stdout" 2>"$tmp/stderr"
  check "usage error $bad" 2:: "$?:$(cat "$tmp/stdout"):"
done

# The screen line: the X server's own size with a display, no numbers without one, and no display
# setting can stop the run.
screen_line() { report "$1/Informations.txt" | grep '^ Разрешение экрана: ' | tr -d '\r'; }
batch_in() {  # batch_in NAME ENV...: a run into a folder of its own; its exit status is checked
  rm -rf "$tmp/$1"
  mkdir "$tmp/$1"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${@:2}" \
    timeout 60 "$kadmar" --batch --folder "$tmp/$1" >"$tmp/$1.out" 2>"$tmp/$1.err"
  check "$1: exit status" 0 $?
}
# The libraries a run maps, from the loader's own account (LD_DEBUG=files LD_DEBUG_OUTPUT=PREFIX).
loaded() { cat "$1".* | grep -o 'file=[^ ]*' | sed 's/^file=//' | sort -u; }
maps() { loaded "$1" | grep -qE "$2" && echo yes || echo no; }  # maps PREFIX PATTERN
gui='libQt6(Core|Widgets|Gui|PrintSupport)\.' cups='libcups\.'
store='libsqlite3\.|libpq\.'  # the stores' clients, for --into alone
no_numbers=" Разрешение экрана: __________ X "
batch_in no-display LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/no-display.ld"
check "no display: no numbers" "$no_numbers" "$(screen_line "$tmp/no-display")"
check "no display: no toolkit or print library" no "$(maps "$tmp/no-display.ld" "$gui|$cups")"
check "no display: no database client" no "$(maps "$tmp/no-display.ld" "$store")"
batch_in dead-display DISPLAY=:7391
check "a display nobody serves: no numbers" "$no_numbers" "$(screen_line "$tmp/dead-display")"
batch_in dead-xcb QT_QPA_PLATFORM=xcb DISPLAY=:7391
check "QT_QPA_PLATFORM=xcb, display dead: no numbers" "$no_numbers" "$(screen_line "$tmp/dead-xcb")"
batch_in wayland-only QT_QPA_PLATFORM=wayland
check "QT_QPA_PLATFORM=wayland, no compositor: no numbers" "$no_numbers" \
  "$(screen_line "$tmp/wayland-only")"
if command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null; then
  exec 3>"$tmp/display"
  # -noreset: a desktop has clients all the time, so the server does not reset after each run.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  display=:$(head -1 "$tmp/display")
  dims=$(DISPLAY=$display xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) .*/\1 X \2/p')
  check "Xvfb answers" "1280 X 1024" "$dims"
  batch_in display DISPLAY="$display" LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/display.ld"
  check "display: xdpyinfo's dimensions" " Разрешение экрана: __________$dims" \
    "$(screen_line "$tmp/display")"
  check "display: no toolkit or print library" no "$(maps "$tmp/display.ld" "$gui|$cups")"
  check "display: no database client" no "$(maps "$tmp/display.ld" "$store")"
  batch_in display-wayland DISPLAY="$display" QT_QPA_PLATFORM=wayland
  check "QT_QPA_PLATFORM=wayland beside a display: xdpyinfo's dimensions" \
    " Разрешение экрана: __________$dims" "$(screen_line "$tmp/display-wayland")"
  # A server that stopped answering (stopped, hung): the line without its figures, and the run
  # ends (its timeout would make the status 124).
  kill -STOP $xvfb
  batch_in stopped-display DISPLAY="$display"
  check "X server stopped: no numbers" "$no_numbers" "$(screen_line "$tmp/stopped-display")"
  kill -CONT $xvfb
  kill $xvfb
  wait $xvfb 2>/dev/null
else
  echo "SKIP: the screen line against xdpyinfo needs Xvfb and xdpyinfo"
fi

# Fonts: no print server is a fact (exit 0); one that does not answer in time is not (exit 1, a
# note), the report the same, and the step ends within its bound however the server trickles.
fonts_in() {  # fonts_in NAME CUPS_SERVER: a --fonts run; sets its status
  rm -rf "$tmp/$1"
  mkdir "$tmp/$1"
  SECONDS=0
  CUPS_SERVER=$2 LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/$1.ld" timeout 60 "$kadmar" --batch \
    --fonts --folder "$tmp/$1" >"$tmp/$1.out" 2>"$tmp/$1.err"
  status=$?
  took=$SECONDS
}
font_block() { report "$1/Informations.txt" | sed -n '/Доступные шрифты/,$p'; }
fonts_in no-server /nonexistent/cups.sock
check "no print server: exit status" 0 "$status"
check "no print server: nothing on stderr" "" "$(cat "$tmp/no-server.err")"
check "fonts: the print client is loaded" yes "$(maps "$tmp/no-server.ld" "$cups")"
check "fonts: still no GUI library" no "$(maps "$tmp/no-server.ld" "$gui")"
check "fonts: no database client" no "$(maps "$tmp/no-server.ld" "$store")"
if command -v python3 >/dev/null; then
  # Accepts, then sends one byte every 2 s; never an answer.
  python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(4); s.settimeout(0.2)
print(s.getsockname()[1], flush=True)
clients, end, tick = [], time.time() + 30, time.time()
while time.time() < end:
    try: clients.append(s.accept()[0])
    except socket.timeout: pass
    if time.time() >= tick:
        for c in clients:
            try: c.send(b"H")
            except OSError: pass
        tick += 2
' >"$tmp/port" &
  trickler=$!
  for _ in $(seq 50); do [ -s "$tmp/port" ] && break; sleep 0.1; done
  fonts_in trickle "127.0.0.1:$(cat "$tmp/port")"
  kill $trickler
  check "trickling print server: exit status" 1 "$status"
  check "trickling print server: one note" \
    "kadmar: the print server did not answer in time; no printer fonts listed" \
    "$(cat "$tmp/trickle.err")"
  check "trickling print server: ended within its bound" yes "$([ "$took" -le 10 ] && echo yes)"
  check "trickling print server: the report as with no server" "$(font_block "$tmp/no-server")" \
    "$(font_block "$tmp/trickle")"
else
  echo "SKIP: the trickling print server needs python3"
fi
# A real queue on a private CUPS server still lists its fonts.
lab=$(dirname "$0")/../sysinfo/cups_lab.sh
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
if [ "$(id -u)" = 0 ] && [ -x /usr/sbin/cupsd ] && [ -f "$ppd" ]; then
  bash "$lab" start "$tmp/cups"
  lpadmin -h "$tmp/cups/cups.sock" -p KadmarPDF -E -v cups-pdf:/ -P "$ppd" 2>/dev/null
  lpadmin -h "$tmp/cups/cups.sock" -d KadmarPDF
  fonts_in lab "$tmp/cups/cups.sock"
  bash "$lab" stop "$tmp/cups"
  check "CUPS queue: exit status" 0 "$status"
  check "CUPS queue: one line per font of its PPD" "$(grep -c '^\*Font ' "$ppd")" \
    "$(font_block "$tmp/lab" | grep -c '^ -  ')"
else
  echo "SKIP: the CUPS queue needs root, cupsd and printer-driver-cups-pdf"
fi

# The C locale's separators, as its C library's pictures give them (12/22/26, 12:00:00, 1.1).
for lang in C C.UTF-8 POSIX; do
  mkdir "$tmp/c-$lang"
  env -u LANG -u LC_TIME -u LC_NUMERIC LC_ALL=$lang "$kadmar" --batch --folder "$tmp/c-$lang" \
    >/dev/null 2>&1
  check "$lang: the separator lines" \
    "$(printf ' Разделитель Даты /\n Разделитель Времени :\n Разделитель Десятичный .')" \
    "$(report "$tmp/c-$lang/Informations.txt" | tr -d '\r' | grep '^ Разделитель ')"
done

# --ip texts that are no network, and leading zeros: usage errors before anything is looked up or
# written. Only inside a network namespace of its own (no route out), as any --ip form is tried.
if unshare -n true 2>/dev/null; then
  mkdir "$tmp/ip"
  for case in '10.0.0.0/33|the length after "/" must be from 16 to 32' \
    '10.0.0.0/24/24|the length after "/" must be from 16 to 32' \
    '10.0.0.0/8|the length after "/" must be from 16 to 32' \
    '10.0.0/24|a network is four numbers up to 255, "/" and a length (192.168.1.0/24)' \
    '08.1.1.1|08 starts with 0 and so is octal, which has no 8 or 9'; do
    ip=${case%%|*}
    unshare -n "$kadmar" --batch --scan --folder "$tmp/ip" --ip "$ip" >"$tmp/stdout" 2>"$tmp/stderr"
    check "--ip $ip: exit status" 2 $?
    check "--ip $ip: names the problem" "kadmar: --ip $ip: ${case#*|}" "$(head -n 1 "$tmp/stderr")"
    check "--ip $ip: nothing written" "" "$(ls "$tmp/ip")"
  done
  # With --format, standard output is the record alone, even where the scan would tell of the file.
  "$kadmar" --batch --folder "$tmp/ip" >/dev/null 2>&1
  unshare -n "$kadmar" --batch --scan --ip 127.0.0.1 --count 2 --folder "$tmp/ip" --format jsonl \
    >"$tmp/stdout" 2>"$tmp/stderr"
  check "--scan --format jsonl: exit status" 0 $?
  check "--scan --format jsonl: one record and nothing else" 1 "$(wc -l <"$tmp/stdout")"
  check "--scan --format jsonl: the record" 1 "$(grep -c '^{"run":' "$tmp/stdout")"
else
  echo "SKIP: --ip forms need a network namespace (unshare -n)"
fi

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
