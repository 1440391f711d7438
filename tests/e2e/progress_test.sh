#!/usr/bin/env bash
# A batch scan's live line through a pseudo-terminal: drawn while the scan runs and erased at the
# end when standard error is a terminal (under Wine: a console), never when it is not. The scan
# tries loopback addresses only.
#   progress_test.sh KADMAR              the Linux program
#   progress_test.sh KADMAR.EXE WINE-RUN the Windows program under Wine
set -uo pipefail
kadmar=$(realpath "$1")
runner=${2:+$(realpath "$2")}
tmp=$(mktemp -d /tmp/kadmar-progress-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
export LC_ALL=C.UTF-8
unset LANGUAGE
command -v script >/dev/null || { echo "SKIP: script (util-linux) is not installed"; exit 0; }

folder=$tmp/
[ -z "$runner" ] || folder="Z:$(tr / '\\' <<<"$tmp")\\"
scan=($runner "$kadmar" --batch --folder "$folder" --scan --ip 127.0.0.1 --count 20 --scan-parallel 4)
# script gives the program a terminal for all three streams and copies what it writes.
script -q -e -c "$(printf '%q ' "${scan[@]}")" /dev/null >"$tmp/tty" </dev/null
check "on a terminal: exit status" 0 $?
esc=$'\e'
# In English, or in Russian where Wine's display language is (cmake/wine-run.sh).
line="addresses tried: [0-9]+ of 20, answered: [0-9]+, [0-9]+ s|проверено адресов: [0-9]+ из 20, ответили: [0-9]+, [0-9]+ с"
check "on a terminal: the line drawn" yes \
  "$(grep -qaE "$line" "$tmp/tty" && echo yes)"
# What follows the last drawing of the line is its erasing, then the run's own words.
check "on a terminal: erased at the end" yes \
  "$(tr '\n' '\r' <"$tmp/tty" | awk -v RS='\r' -v esc="$esc" '
      /addresses tried:|проверено адресов:/ { last = NR } { r[NR] = $0 }
      END { print (last && index(r[last + 1], esc "[K") == 1 ? "yes" : "no") }')"
check "on a terminal: the scan wrote its lines" 20 "$(iconv -f CP1251 -t UTF-8 "$tmp/Informations.txt" | grep -c '^ IP -  127\.0\.0\.')"

# A terminal 40 columns wide (the Linux program; the scan in a network namespace of its own
# where one can be made): each drawing stays within 39 columns, so none wraps, and the erase
# that follows the last one clears it whole.
if [ -z "$runner" ]; then
  rm -f "$tmp/Informations.txt"
  inner="stty cols 40 rows 24; $(printf '%q ' "${scan[@]}")"
  if unshare -n true 2>/dev/null; then
    inner="stty cols 40 rows 24; unshare -n bash -c 'ip link set lo up; exec $(printf '%q ' "${scan[@]}")'"
  fi
  script -q -e -c "$inner" /dev/null >"$tmp/tty40" </dev/null
  check "40 columns: exit status" 0 $?
  check "40 columns: the line drawn" yes "$(grep -qa 'addresses tried: ' "$tmp/tty40" && echo yes)"
  check "40 columns: no drawing wider than 39" "" "$(tr '\n' '\r' <"$tmp/tty40" |
    awk -v RS='\r' '/addresses tried/ { sub(/\033\[K.*/, ""); if (length($0) > 39) print length($0) ": " $0 }')"
fi

rm -f "$tmp/Informations.txt"
"${scan[@]}" >"$tmp/out" 2>"$tmp/err" </dev/null
check "not a terminal: exit status" 0 $?
check "not a terminal: no live line" 0 "$(cat "$tmp/err" "$tmp/out" | grep -acE "$line")"
# The scan's closing line on standard error, as ping tools give one; --quiet leaves it out.
closing="kadmar: scan: 20 addresses tried, [0-9]+ answered, |kadmar: сканирование: проверено 20 адресов, ответили [0-9]+, "
check "not a terminal: the scan's closing line" 1 "$(grep -acE "$closing" "$tmp/err")"
"${scan[@]}" --quiet >"$tmp/out" 2>"$tmp/err" </dev/null
check "--quiet: no closing line" 0 "$(grep -acE "$closing" "$tmp/err")"
check "not a terminal: no terminal codes" 0 "$(grep -v '^wine: ' "$tmp/err" | grep -ac "$esc")"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
