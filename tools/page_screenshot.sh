#!/usr/bin/env bash
# Refreshes docs/page.png, docs/page.md's picture of the inventory page: the real program's page of
# a made-up inventory (40 machines, 3 runs each), drawn by Debian's Chromium without a network.
#   tools/page_screenshot.sh [KADMAR [PNG]]   (default: build/kadmar, built by ./run.sh; docs/page.png)
# Needs chromium and python3 (tools/setup.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
kadmar=$(realpath "${1:-build/kadmar}")
out=$(realpath -m "${2:-docs/page.png}")
for tool in chromium python3; do
  command -v $tool >/dev/null || { echo "page_screenshot: $tool is missing: run tools/setup.sh test" >&2; exit 2; }
done
[ -x "$kadmar" ] || { echo "page_screenshot: no program at $kadmar: run ./run.sh --help first" >&2; exit 2; }
tmp=$(mktemp -d /tmp/kadmar-page-shot-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
python3 tests/page/make_reports.py tests/data/report.golden "$tmp/Informations.txt" 40 3 --stamp
LC_ALL= LANG=ru_RU.UTF-8 "$kadmar" --read "$tmp/Informations.txt" --format html >"$tmp/inventory.html"
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$tmp/profile" \
  --window-size=1400,900 --hide-scrollbars --screenshot="$out" "file://$tmp/inventory.html" >/dev/null 2>&1
echo "page_screenshot: wrote $out"
