#!/usr/bin/env bash
# End to end: the real program in --batch mode, its exit status, its output and the report's bytes.
set -uo pipefail
kadmar=$(realpath "$1")
tmp=$(mktemp -d /tmp/kadmar-e2e-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "  expected: $(printf %q "$2")"; echo "  actual:   $(printf %q "$3")"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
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

# A folder that cannot be written: one message per line on stderr, then the run goes on.
"$kadmar" --batch --folder "$tmp/missing/dir" --tell >"$tmp/stdout" 2>"$tmp/stderr"
check "unwritable exit status" 1 $?
check "unwritable first message" "Запись в файл : $tmp/missing/dir/Informations.txt  не удачно" \
  "$(head -1 "$tmp/stderr")"
check "unwritable last message" "Файл создать не удалось" "$(tail -1 "$tmp/stderr")"
check "unwritable: every message is one line" 0 \
  "$(grep -vc -e '^Запись в файл : ' -e '^Файл создать не удалось$' "$tmp/stderr")"

# Usage errors are refused before anything is written.
mkdir "$tmp/usage"
for bad in "--inn 12a" "--kpp 1.0" "--count -5" "--bogus" "--scan-parallel 0" "--name"; do
  (cd "$tmp/usage" && "$kadmar" --batch $bad >"$tmp/stdout" 2>"$tmp/stderr")
  check "usage error $bad" 2 $?
  check "usage error $bad says why" yes "$([ -s "$tmp/stderr" ] && echo yes)"
done
check "usage errors wrote nothing" "" "$(ls "$tmp/usage")"

# The default folder is the current directory.
(cd "$tmp/usage" && "$kadmar" --batch >/dev/null 2>&1)
check "default folder" 1 "$(ls "$tmp/usage" | grep -c '^Informations.txt$')"

"$kadmar" --help >"$tmp/stdout"; check "--help" 0 $?
check "--help names --batch" 1 "$(grep -c -- '--batch \[options\]' "$tmp/stdout")"
check "--version" 1 "$("$kadmar" --version | grep -c '^kadmar [0-9]')"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
