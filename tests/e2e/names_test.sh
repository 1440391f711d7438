#!/usr/bin/env bash
# End to end: --names in a lab of network namespaces (tests/e2e/names_lab.sh) with a real DNS
# server (dnsmasq) answering PTR queries, real NetBIOS name servers (nmbd) on two hosts, hosts of
# set MACs, one that answers echo requests and nothing else, and one behind a router. Every name,
# MAC and maker comes out as the lab has it, in the facts line and in the record; the report's
# scan lines are the same bytes as without --names. With the Windows program too: it runs under
# Wine in a copy of the prefix whose wineserver runs in the scanner's namespace (Wine's
# neighbour table and name servers are those of the wineserver's namespace). Root only; skipped
# otherwise.
#   names_test.sh KADMAR [KADMAR_EXE WINE_RUN]
set -uo pipefail
kadmar=$(realpath "$1")
exe=${2:+$(realpath "$2")}
wine_run=${3:-}
for tool in dnsmasq nmbd nmblookup python3; do
  command -v $tool >/dev/null || { echo "SKIP: no $tool (tools/setup.sh test)"; exit 77; }
done
[ -f /usr/share/ieee-data/oui.csv ] || { echo "SKIP: no ieee-data"; exit 77; }
if [ "$(id -u)" != 0 ] || ! ip netns add "names-probe$$" 2>/dev/null; then
  echo "SKIP: the lab needs root and network namespaces"
  exit 77
fi
ip netns del "names-probe$$"
here=$(dirname "$0")
. "$here/check.sh"
. "$here/names_lab.sh"
. "$here/../support/conditions.sh"
tmp=$(scratch_dir names)
prefix=
wine_down() {
  [ -z "$prefix" ] || ip netns exec "$NAMES_S" env WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
}
trap 'wine_down; names_down; rm -rf "$tmp"' EXIT
names_up "names$$" "$tmp" || { echo "FAIL: the lab did not come up"; exit 1; }

# run FOLDER OPTIONS...: a batch run in the scanner's namespace, where the resolver asks the
# lab's server only.
run() {
  local folder=$1
  shift
  mkdir -p "$folder"
  ip netns exec "$NAMES_S" timeout -k 5 60 "$kadmar" --batch --folder "$folder/" --name lab \
    --quiet "$@"
}
# The hosts of a facts object (JSON on standard input), one line each: address name netbios
# workgroup mac maker, in the scan's order.
hosts_of() {
  python3 -c '
import json, sys
for line in sys.stdin:
    o = json.loads(line)
    facts = o.get("facts", o)
    for h in facts.get("hosts", []):
        print("|".join("null" if h[k] is None else h[k]
                       for k in ("address", "name", "netbios", "workgroup", "mac", "maker")))'
}
scan_section() {  # the report's bytes from the scan's heading on
  sed -n '/^IP/,$p' "$1/Informations.txt" | od -c
}

net=(--scan --ip "${NAMES_NET}0/24")
run "$tmp/plain" "${net[@]}"
run "$tmp/names" "${net[@]}" --names --facts
status=$?
check "a run with --names exits 0" 0 "$status"
check "the scan's lines are the same bytes with --names" "$(scan_section "$tmp/plain")" \
  "$(scan_section "$tmp/names")"
check "the scan's lines list every host" "$(printf '%s\n' 1 "${NAMES_HOSTS[@]}" | sort -n | tr '\n' ' ')" \
  "$(iconv -f CP1251 -t UTF-8 "$tmp/names/Informations.txt" | tr -d '\r' | sed -n 's/^ IP -  10\.254\.9\.//p' | tr '\n' ' ')"

expected() {
  local h name nb wg mac maker
  for h in $(printf '%s\n' 1 "${NAMES_HOSTS[@]}" | sort -n); do
    name=${NAMES_PTR[$h]:-null} nb=${NAMES_NETBIOS[$h]:-null} wg=null mac=${NAMES_MAC[$h]:-null}
    [ "$nb" = null ] || wg=$NAMES_WORKGROUP
    maker=null
    # A locally administered MAC was given no maker.
    [ "$mac" = null ] || [ $((0x${mac:1:1} & 2)) != 0 ] || maker=$(names_maker "$mac")
    echo "${NAMES_NET}$h|$name|$nb|$wg|$mac|$maker"
  done
}
want=$(expected)
check "every name, MAC and maker in the facts line" "$want" \
  "$(hosts_of <"$tmp/names/Informations.facts.jsonl")"
check "the makers include one with a comma (Cisco's) and an MA-S block's" 2 \
  "$(grep -c -e '|Cisco Systems, Inc$' -e '|TELEPLATFORMS$' <<<"$want")"

# The record, without --facts: its facts hold the hosts alone.
record=$(run "$tmp/record" "${net[@]}" --names --format jsonl)
check "every name in the record of --format jsonl" "$want" "$(hosts_of <<<"$record")"
check "the record's facts hold the hosts only" '["hosts"]' \
  "$(python3 -c 'import json,sys; print(json.dumps(list(json.loads(sys.stdin.read())["facts"])))' <<<"$record")"
check "without --names the record has no facts" "None" \
  "$(run "$tmp/record2" "${net[@]}" --format jsonl | python3 -c 'import json,sys; print(json.loads(sys.stdin.read()).get("facts"))')"

# Behind the router: the name, but no MAC (the router's would be wrong) and so no maker.
check "a host behind a router has its name and no MAC" "${NAMES_FAR}2|$NAMES_FAR_PTR|null|null|null|null" \
  "$(run "$tmp/far" --scan --ip "${NAMES_FAR}2" --count 1 --names --format jsonl | hosts_of)"

# Each PTR was asked once per run with --names (the server answered in time: no second ask).
check "one PTR query per host and run" 0 \
  "$(grep -o 'query\[PTR\] [^ ]*9\.254\.10[^ ]*' "$tmp/dnsmasq.log" | sort | uniq -c | awk '$1 != 2' | wc -l)"
# Into a store: the hosts take their names from the facts line; every MAC the run saw is no
# inventoried machine's adapter (its own address has none), so each is an unknown device, in the
# store's flags and in the digest.
"$kadmar" --read "$tmp/names/Informations.txt" --into "$tmp/store.db" >/dev/null 2>&1
check "the store's hosts hold the names" "$want" "$(python3 - "$tmp/store.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for row in db.execute("SELECT address, name, netbios, workgroup, mac, maker FROM hosts ORDER BY pos"):
    print("|".join("null" if v is None else v for v in row))
PY
)"
check "every MAC seen is an unknown device, in the digest" \
  "$(grep -v '|null|null$' <<<"$want" | grep -c '|..:..:..:..:..:..|')" \
  "$(LANG=C.UTF-8 "$kadmar" --read "$tmp/store.db" --digest 2>&1 | grep -c 'Unknown device on the network')"
# The page of the store shows the network view in Chromium: every address with its names, MAC,
# maker, and whether it is an inventoried machine.
page_tests=$here/../page
if command -v chromium >/dev/null && [ -d "$page_tests/node_modules/puppeteer-core" ]; then
  LANG=C.UTF-8 "$kadmar" --read "$tmp/store.db" --format html >"$tmp/page.html"
  shown=$(cd "$page_tests" && TMPDIR=$tmp timeout 120 node - "$tmp/page.html" <<'JS'
const path = require('path'), os = require('os'), fs = require('fs');
const puppeteer = require('puppeteer-core');
const { execFileSync } = require('child_process');
(async () => {
  const chromium = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kadmar-names-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    ignoreDefaultArgs: ['--headless=new'] });
  try {
    const page = await browser.newPage();
    await page.goto('file://' + path.resolve(process.argv[2]), { waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1', { timeout: 60000 });
    const rows = await page.$$eval('.network-table tbody tr', trs => trs.map(tr =>
      Array.from(tr.children, td => td.textContent)));
    for (const r of rows) console.log([r[0], r[1], r[2], r[3], r[4], r[5], r[8] !== '', r[9]].join('|'));
  } finally { await browser.close(); }
})().catch(e => { console.error(e); process.exit(1); });
JS
)
  check "the page's network view in Chromium" \
    "$(sed 's/null//g; s/$/|true|no/' <<<"$want")" "$shown"
fi

check "--names without --scan is a usage error" 2 \
  "$("$kadmar" --batch --names --folder "$tmp/" >/dev/null 2>&1; echo $?)"

if [ -n "$exe" ]; then
  # The Windows program: Wine gives the name servers (from resolv.conf), the neighbour table and
  # the node-status and DNS answers; the makers are the table built into the program.
  prefix=$tmp/wine
  cp -a "${WINEPREFIX:-$HOME/.wine-kadmar}" "$prefix" || { echo "FAIL: no Wine prefix"; exit 1; }
  ip netns exec "$NAMES_S" env WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1
  mkdir -p "$tmp/win"
  record=$(ip netns exec "$NAMES_S" env WINEPREFIX="$prefix" timeout -k 5 120 "$wine_run" "$exe" \
    --batch --folder "Z:${tmp//\//\\}\\win\\" --name lab --quiet "${net[@]}" --names --format jsonl \
    2>"$tmp/win.err" | tr -d '\r')
  check "the Windows program: every name, MAC and maker in the record" "$want" \
    "$(hosts_of <<<"$record")"
  check "the Windows program: --version gives the register's date" \
    "MAC makers: the IEEE register of $(date -u -d "@$(cat /usr/share/ieee-data/.lastupdate)" +%F)" \
    "$(ip netns exec "$NAMES_S" env WINEPREFIX="$prefix" KADMAR_WINE_LANG=en_US.UTF-8 \
      timeout 60 "$wine_run" "$exe" --version | tr -d '\r' | tail -1)"
fi

[ "$failures" = 0 ] || exit 1
