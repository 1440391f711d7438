#!/usr/bin/env bash
# kadmar.exe --fonts under Wine against a CUPS queue of the test's own: Wine sees the queue
# through the 32-bit CUPS client and the report lists its faces, each once. The run uses a
# scratch copy of the prefix's registry, so the queue never stays in the prefix the other tests
# use. Needs root (cupsd) and printer-driver-cups-pdf, skipped otherwise, and libcups2:i386.
set -uo pipefail
exe=$(realpath "$1")
wine_run=$(realpath "$2")
lab=$(realpath "$3")
. "$(dirname "$0")/check.sh"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "the CUPS queue needs root"
[ -x /usr/sbin/cupsd ] && [ -f "$ppd" ] || skip "the CUPS queue needs cupsd and printer-driver-cups-pdf"
# tools/setup.sh test installs it: without it Wine sees no printer at all.
ls /usr/lib/i386-linux-gnu/libcups.so.2 >/dev/null 2>&1 ||
  { echo "FAIL: Wine needs libcups2:i386 to see CUPS (tools/setup.sh test)"; exit 1; }
prefix=${WINEPREFIX:-$HOME/.wine-kadmar}
[ -f "$prefix/system.reg" ] || skip "no Wine prefix at $prefix"

tmp=$(mktemp -d /tmp/kadmar-fonts-wine-XXXXXX)
cleanup() {
  WINEPREFIX=$tmp/prefix wineserver -k 2>/dev/null
  bash "$lab" stop "$tmp/cups" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
bash "$lab" start "$tmp/cups" || { echo "FAIL: the CUPS server did not start"; exit 1; }
lpadmin -h "$tmp/cups/cups.sock" -p KadmarPDF -E -v cups-pdf:/ -P "$ppd" 2>/dev/null
lpadmin -h "$tmp/cups/cups.sock" -d KadmarPDF

# The prefix's registry copied, its C: drive shared: Wine adds the CUPS queue to this registry.
mkdir "$tmp/prefix" "$tmp/report"
cp -a "$prefix"/*.reg "$prefix/dosdevices" "$tmp/prefix/"
ln -s "$prefix/drive_c" "$tmp/prefix/drive_c"
WINEPREFIX=$tmp/prefix CUPS_SERVER=$tmp/cups/cups.sock timeout 120 "$wine_run" "$exe" --batch --fonts \
  --folder "Z:$(tr / '\\' <<<"$tmp/report")" >"$tmp/out" 2>"$tmp/err"
check "exit status" 0 $?
fonts=$(iconv -f CP1251 -t UTF-8 "$tmp/report/Informations.txt" | tr -d '\r' |
  sed -n '/Доступные шрифты/,/^ =\{65\} $/p' | grep '^ -  ')
check "the queue's faces listed" yes "$([ "$(wc -l <<<"$fonts")" -ge 3 ] && echo yes)"
check "each face once" "" "$(sort <<<"$fonts" | uniq -d)"
check "the printer's own faces among them" yes \
  "$(grep -qE '^ -  (Liberation|DejaVu|Nimbus|URW|C059|Courier|Helvetica|Times)' <<<"$fonts" && echo yes)"

# --facts: the spooler lists the queue among the printers, as the default.
WINEPREFIX=$tmp/prefix CUPS_SERVER=$tmp/cups/cups.sock timeout 120 "$wine_run" "$exe" --batch --facts \
  --folder "Z:$(tr / '\\' <<<"$tmp/report")" >"$tmp/out" 2>"$tmp/err"
check "--facts: exit status" 0 $?
check "--facts: the queue among the printers, the default" "KadmarPDF True" \
  "$(python3 -c '
import json, sys
facts = json.loads(open(sys.argv[1], encoding="utf-8").readline())["facts"]
print(" ".join("%s %s" % (p["name"], p["default"]) for p in facts["printers"] or []
               if p["name"] == "KadmarPDF"))' "$tmp/report/Informations.facts.jsonl" 2>&1)"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
