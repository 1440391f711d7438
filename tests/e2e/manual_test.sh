#!/usr/bin/env bash
# The manual pages, made as the package makes them, in English and in Russian: their sections in
# order, each option of that language's --help on a line of its own, no paragraph twice, and
# the example that reads the report working in the C locale; the Windows README.txt naming every
# option.
set -uo pipefail
kadmar=$(realpath "$1")
packaging=$(realpath "$2")
tmp=$(mktemp -d /tmp/kadmar-manual-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
command -v help2man >/dev/null && command -v man >/dev/null ||
  { echo "SKIP: the manual needs help2man and man-db"; exit 0; }

while IFS='|' read -r locale include sections; do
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
  check "$locale: no paragraph twice" "" \
    "$(awk -v RS= '{gsub(/[ \n]+/, " "); print}' "$tmp/man" | sort | uniq -d)"
done <<'PAGES'
C.UTF-8|kadmar.h2m|NAME,SYNOPSIS,DESCRIPTION,OPTIONS,NOTES,FILES,EXAMPLES,COPYRIGHT,SEE ALSO
ru_RU.UTF-8|kadmar.ru.h2m|ИМЯ,ОБЗОР,ОПИСАНИЕ,ПАРАМЕТРЫ,ЗАМЕЧАНИЯ,АВТОРСКИЕ ПРАВА,ФАЙЛЫ,ПРИМЕРЫ,СМОТРИТЕ ТАКЖЕ
PAGES

# The Windows README.txt names every option that --help names.
check "the Windows README names every option" "" \
  "$(LC_ALL=C.UTF-8 "$kadmar" --help | grep -oP '^  (-[a-zA-Z], )?\K--[a-z-]*' | while read -r o; do
      grep -qE -- "(^| )$o( |$)" "$packaging/README-windows.txt.in" || echo "$o"; done)"

# The way the manual reads the report works whatever the locale.
printf ' \xc8\xcd\xcd: 7701234567\r\n' >"$tmp/Informations.txt"
example=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$tmp/C.UTF-8.1.gz" 2>/dev/null | grep -oP 'iconv -f \S+ -t \S+(?= Informations.txt)' | head -1)
check "the manual's iconv example" "iconv -f CP1251 -t UTF-8" "$example"
check "the example in the C locale" " ИНН: 7701234567" \
  "$(cd "$tmp" && LC_ALL=C $example Informations.txt | tr -d '\r')"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
