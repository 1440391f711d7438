#!/usr/bin/env bash
# A batch scan's live line through a pseudo-terminal: drawn while the scan runs and erased at the
# end when standard error is a terminal, never when it is not. The scan tries loopback addresses
# only.
set -uo pipefail
kadmar=$(realpath "$1")
tmp=$(mktemp -d /tmp/kadmar-progress-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
export LC_ALL=C.UTF-8
unset LANGUAGE
command -v script >/dev/null || { echo "SKIP: script (util-linux) is not installed"; exit 0; }

scan=("$kadmar" --batch --folder "$tmp/" --scan --ip 127.0.0.1 --count 20 --scan-parallel 4)
# script gives the program a terminal for all three streams and copies what it writes.
script -q -e -c "$(printf '%q ' "${scan[@]}")" /dev/null >"$tmp/tty" </dev/null
check "on a terminal: exit status" 0 $?
esc=$'\e'
line="addresses tried: [0-9]+ of 20, answered: [0-9]+, [0-9]+ s"
check "on a terminal: the line drawn" yes \
  "$(grep -qaE $'\r'"$line$esc\\[K" "$tmp/tty" && echo yes)"
# What follows the last drawing of the line is its erasing, then the run's own words.
check "on a terminal: erased at the end" yes \
  "$(tr '\n' '\r' <"$tmp/tty" | awk -v RS='\r' -v esc="$esc" '
      /^addresses tried/ { last = NR } { r[NR] = $0 }
      END { print (last && index(r[last + 1], esc "[K") == 1 ? "yes" : "no") }')"
check "on a terminal: the scan wrote its lines" 20 "$(iconv -f CP1251 -t UTF-8 "$tmp/Informations.txt" | grep -c '^ IP -  127\.0\.0\.')"

rm -f "$tmp/Informations.txt"
"${scan[@]}" >"$tmp/out" 2>"$tmp/err" </dev/null
check "not a terminal: exit status" 0 $?
check "not a terminal: no live line" 0 "$(grep -ac 'addresses tried' "$tmp/err" "$tmp/out" | awk -F: '{ n += $2 } END { print n }')"
check "not a terminal: no terminal codes" 0 "$(grep -ac "$esc" "$tmp/err")"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
