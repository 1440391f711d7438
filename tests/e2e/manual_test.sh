#!/usr/bin/env bash
# The manual pages, made as the package makes them, in English and in Russian: their sections in
# order, each option of that language's --help on a line of its own, every exit status the
# program gives in the exit status section, no paragraph twice, and the example that reads the
# report working in the C locale (the Windows README.txt is checked against kadmar.exe's --help in
# tests/start/options_test.cpp).
set -uo pipefail
kadmar=$(realpath "$1")
packaging=$(realpath "$2")
tmp=$(mktemp -d /tmp/kadmar-manual-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
command -v help2man >/dev/null && command -v man >/dev/null ||
  { echo "SKIP: the manual needs help2man and man-db"; exit 0; }

# The exit statuses the program gives: its named ones and, on Linux, 128 + the signal's number.
source_dir=$(dirname "$packaging")
statuses=$( (grep -ohE 'kExit[A-Za-z]+ = [0-9]+' "$source_dir"/start/*.h | grep -oE '[0-9]+$'
  grep -qE '_exit\(128 \+ sig\)' "$source_dir"/base/host_linux.cpp && echo '128 + N') | sort -u)
check "the program's exit statuses found" yes "$([ "$(wc -l <<<"$statuses")" -ge 4 ] && echo yes)"

while IFS='|' read -r locale include sections exit_section; do
  sh "$packaging/make_manual.sh" "$locale" "$packaging/$include" "$kadmar" "$tmp/$locale.1.gz"
  check "$locale: made" 0 $?
  LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -E UTF-8 -l "$tmp/$locale.1.gz" >"$tmp/man" 2>"$tmp/err"
  check "$locale: renders without a warning" "0:" "$?:$(cat "$tmp/err")"
  check "$locale: the sections, in order" "$sections" "$(grep -E '^[^ ].*[^)]$' "$tmp/man" | paste -sd,)"
  # Each option's own line, as that language's --help names it (option and value).
  env -u LANGUAGE -u LC_MESSAGES LC_ALL="$locale" "$kadmar" --help |
    grep -oP '^  \K-[^ ]*(, --[^ ]+)?( [^ a-z-][^ ]*)?(?=  |$)' >"$tmp/options"
  check "$locale: --help lists options" yes "$([ "$(wc -l <"$tmp/options")" -gt 15 ] && echo yes)"
  check "$locale: every option on a line of its own" "" \
    "$(while read -r o; do grep -qxF "       $o" "$tmp/man" || echo "$o"; done <"$tmp/options")"
  # Each status an item of its own in the exit status section: its tag, then its text.
  awk -v s="$exit_section" '$0 == s { on = 1; next } on && /^[^ ]/ { exit }
    on && sub(/^       /, "") && !/^ / { sub(/  .*/, ""); print }' "$tmp/man" >"$tmp/exit"
  check "$locale: every exit status in $exit_section" "" \
    "$(while read -r n; do grep -qxF "$n" "$tmp/exit" || echo "$n"; done <<<"$statuses")"
  check "$locale: no paragraph twice" "" \
    "$(awk -v RS= '{gsub(/[ \n]+/, " "); print}' "$tmp/man" | sort | uniq -d)"
done <<'PAGES'
C.UTF-8|kadmar.h2m|NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,NOTES,ENVIRONMENT,FILES,EXAMPLES,COPYRIGHT,SEE ALSO|EXIT STATUS
ru_RU.UTF-8|kadmar.ru.h2m|ИМЯ,ОБЗОР,ОПИСАНИЕ,ПАРАМЕТРЫ,КОД ЗАВЕРШЕНИЯ,ЗАМЕЧАНИЯ,ОКРУЖЕНИЕ,ФАЙЛЫ,ПРИМЕРЫ,АВТОРСКИЕ ПРАВА,СМОТРИТЕ ТАКЖЕ|КОД ЗАВЕРШЕНИЯ
PAGES

# The way the manual reads the report works whatever the locale.
printf ' \xc8\xcd\xcd: 7701234567\r\n' >"$tmp/Informations.txt"
example=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$tmp/C.UTF-8.1.gz" 2>/dev/null | grep -oP 'iconv -f \S+ -t \S+(?= Informations.txt)' | head -1)
check "the manual's iconv example" "iconv -f CP1251 -t UTF-8" "$example"
check "the example in the C locale" " ИНН: 7701234567" \
  "$(cd "$tmp" && LC_ALL=C $example Informations.txt | tr -d '\r')"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
