#!/usr/bin/env bash
# End to end: the inventory page written by the real program, from a report file and from a
# store, opened in Debian's Chromium.
#   page_test.sh KADMAR GOLDEN_REPORT SHOTS_DIR
set -uo pipefail
kadmar=$(realpath "$1")
golden=$2
shots=$(realpath -m "$3")
here=$(cd "$(dirname "$0")/../page" && pwd)
for need in chromium node; do
  command -v "$need" >/dev/null || { echo "SKIP: $need is missing (tools/setup.sh test installs it)"; exit 77; }
done
[ -d "$here/node_modules/puppeteer-core" ] ||
  { echo "SKIP: puppeteer-core is missing in $here (tools/setup.sh test installs it)"; exit 77; }
tmp=$(mktemp -d /tmp/kadmar-page-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$shots"
python3 "$here/make_reports.py" "$golden" "$tmp/Informations.txt" 12 3 --hostile --stamp --unstamped 5 \
  --facts "$tmp/Informations.facts.jsonl" || exit 1
LANG=en_US.UTF-8 LC_ALL= "$kadmar" --read "$tmp/Informations.txt" --format html >"$tmp/en.html" || exit 1
LANG=ru_RU.UTF-8 LC_ALL= "$kadmar" --read "$tmp/Informations.txt" --format html >"$tmp/ru.html" || exit 1
"$kadmar" --read "$tmp/Informations.txt" --latest >"$tmp/latest.jsonl" || exit 1
: >"$tmp/empty.txt"
"$kadmar" --read "$tmp/empty.txt" --format html >"$tmp/empty.html" || exit 1
# A store of two imports of one file (its first two runs of each machine, then the third, with
# a machine that appears only then), and the page of that file read directly; in a folder of
# their own, with no facts file beside.
reports() { python3 "$here/make_reports.py" "$golden" "$1" 12 3 --hostile --stamp --unstamped 5 --late "${@:2}"; }
mkdir "$tmp/store"
reports "$tmp/store/store.txt" --runs 0:2 || exit 1
"$kadmar" --read "$tmp/store/store.txt" --into "$tmp/store/inventory.db" 2>/dev/null || exit 1
reports "$tmp/store/third.txt" --runs 2:3 || exit 1
cat "$tmp/store/third.txt" >>"$tmp/store/store.txt"
"$kadmar" --read "$tmp/store/store.txt" --into "$tmp/store/inventory.db" 2>/dev/null || exit 1
LANG=en_US.UTF-8 LC_ALL= "$kadmar" --read "$tmp/store/inventory.db" --format html >"$tmp/store-en.html" || exit 1
LANG=ru_RU.UTF-8 LC_ALL= "$kadmar" --read "$tmp/store/inventory.db" --format html >"$tmp/store-ru.html" || exit 1
LANG=en_US.UTF-8 LC_ALL= "$kadmar" --read "$tmp/store/store.txt" --format html >"$tmp/store-file.html" || exit 1
# The runs with their facts through a store: the page gives the same facts.
"$kadmar" --read "$tmp/Informations.txt" --into "$tmp/facts.db" 2>/dev/null || exit 1
LANG=en_US.UTF-8 LC_ALL= "$kadmar" --read "$tmp/facts.db" --format html >"$tmp/facts-store.html" || exit 1
# Two machines of 53 runs, most of which change nothing.
mkdir "$tmp/steady"
python3 "$here/make_reports.py" "$golden" "$tmp/steady/Informations.txt" 2 53 --steady || exit 1
LANG=ru_RU.UTF-8 LC_ALL= "$kadmar" --read "$tmp/steady/Informations.txt" --format html >"$tmp/steady-ru.html" || exit 1
cp "$tmp/en.html" "$shots/page-en.html"
cp "$tmp/store-en.html" "$shots/readdb-store-en.html"
# Chromium's profile and its other temporary files go under $tmp, so only this run's are removed.
TMPDIR="$tmp" NODE_PATH="$here/node_modules" node "$here/page_test.js" "$tmp/en.html" "$tmp/ru.html" "$tmp/latest.jsonl" "$shots" "$tmp/empty.html" \
  "$tmp/store-en.html" "$tmp/store-ru.html" "$tmp/store-file.html" "$tmp/steady-ru.html" \
  "$tmp/facts-store.html"
status=$?
# The same page in Firefox ESR, for a screenshot beside Chromium's.
if command -v firefox-esr >/dev/null; then
  mkdir "$tmp/firefox"
  HOME="$tmp/firefox" timeout 120 firefox-esr --headless --no-remote --profile "$tmp/firefox" \
    --window-size=1400,1000 --screenshot "$shots/page-firefox.png" "file://$tmp/en.html" >/dev/null 2>&1
  [ -s "$shots/page-firefox.png" ] && echo "ok   Firefox ESR drew the page" || { echo "FAIL Firefox ESR drew nothing"; status=1; }
else
  echo "SKIP: the Firefox ESR screenshot (no firefox-esr)"
fi
exit $status
