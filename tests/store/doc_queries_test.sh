#!/usr/bin/env bash
# The queries the README and docs/ show, run against an SQLite and a PostgreSQL store made from
# one fixture: each runs in both engines and gives the same rows (times aside: the two stores are
# imported at different moments). A query under a comment that names one engine ("-- SQLite:",
# "-- PostgreSQL:") runs in that one only. Run by with_postgres.sh.
#   doc_queries_test.sh KADMAR SOURCE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
kadmar=$(realpath "$1")
src=$(realpath "$2")
tmp=$(mktemp -d /tmp/kadmar-doc-queries-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$src/tests/e2e/check.sh"
: "${PGHOST:?with_postgres.sh gives the server}"

# 12 machines, 3 runs each: little free space on some, memory and drives that change; every
# third machine in Kazan.
python3 "$src/tests/page/make_reports.py" "$src/tests/data/report.golden" "$tmp/moscow.txt" 12 3
python3 - "$tmp/moscow.txt" "$tmp/Informations.txt" <<'PY'
import sys
text = open(sys.argv[1], encoding="cp1251", newline="").read()
runs = text.split(" ______________________ Сведения об организации")
out = [runs[0]]
for i, run in enumerate(runs[1:]):
    if "PC-00003" in run or "PC-00006" in run or "PC-00009" in run:
        run = run.replace("г. Москва, ул. Мира, д. 1", "г. Казань, ул. Баумана, д. 5")
    out.append(run)
open(sys.argv[2], "w", encoding="cp1251", newline="").write(" ______________________ Сведения об организации".join(out))
PY
db="doc_queries_$$"
psql -q -d postgres -c "CREATE DATABASE $db" >/dev/null
trap 'psql -q -d postgres -c "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1; rm -rf "$tmp"' EXIT
"$kadmar" --read "$tmp/Informations.txt" --into "$tmp/inventory.db" 2>/dev/null
check "SQLite store: exit status" 0 $?
"$kadmar" --read "$tmp/Informations.txt" --into "postgresql:///$db" 2>/dev/null
check "PostgreSQL store: exit status" 0 $?

# The queries: the README's sqlite3 lines, and each statement of the ```sql blocks of docs/.
python3 - "$src" >"$tmp/queries" <<'PY'
import glob, json, re, sys
src = sys.argv[1]
out = []
for line in open(src + "/README.md", encoding="utf-8"):
    m = re.match(r'\s*sqlite3 \S+ "([^"]+)"', line)
    if m:
        out.append({"where": "README.md", "engines": "both", "sql": m.group(1)})
for doc in sorted(glob.glob(src + "/docs/*.md")):
    text = open(doc, encoding="utf-8").read()
    for block in re.findall(r"```sql\n(.*?)```", text, re.S):
        engines, lines = "both", []
        for line in block.splitlines():
            if line.startswith("--"):
                if "SQLite:" in line:
                    engines = "sqlite"
                elif "PostgreSQL:" in line:
                    engines = "postgres"
                continue
            lines.append(line)
            if line.rstrip().endswith(";"):
                out.append({"where": doc[len(src) + 1:], "engines": engines, "sql": " ".join(lines)})
                engines, lines = "both", []
for q in out:
    print(json.dumps(q, ensure_ascii=False))
PY
check "the docs hold queries" yes "$([ "$(wc -l <"$tmp/queries")" -ge 4 ] && echo yes)"

# A query's rows as both engines print them: "|" between the values, NULL empty, truths 1 or 0,
# each time (the stores' own, which differ) as <time>.
run_query() {  # run_query ENGINE SQL
  python3 - "$1" "$2" "$tmp/inventory.db" "$db" <<'PY'
import re, sqlite3, subprocess, sys
engine, sql, path, db = sys.argv[1:5]
if engine == "sqlite":
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    rows = [["" if v is None else str(v) for v in r] for r in con.execute(sql)]
else:
    p = subprocess.run(["psql", "-X", "-At", "-F", "\x1f", "-d", db, "-v", "ON_ERROR_STOP=1", "-c", sql],
                       capture_output=True, text=True, env={**__import__("os").environ, "PGTZ": "UTC"})
    if p.returncode != 0:
        print("ERROR " + p.stderr.strip())
        sys.exit(0)
    rows = [l.split("\x1f") for l in p.stdout.splitlines()]
    rows = [[{"t": "1", "f": "0"}.get(v, v) for v in r] for r in rows]
time = re.compile(r"^\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d(:\d\d)?)?$")
for r in rows:
    print("|".join("<time>" if time.match(v) else v for v in r))
PY
}
while IFS= read -r q; do
  where=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["where"])' "$q")
  engines=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["engines"])' "$q")
  sql=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["sql"])' "$q")
  short="$where: ${sql:0:60}"
  case $engines in
    both)
      lite=$(run_query sqlite "$sql" 2>&1); pg=$(run_query postgres "$sql" 2>&1)
      check "$short: rows in SQLite" yes "$([ -n "$lite" ] && ! grep -q '^ERROR\|Traceback' <<<"$lite" && echo yes)"
      check "$short: the same rows in PostgreSQL" "$lite" "$pg" ;;
    sqlite)
      lite=$(run_query sqlite "$sql" 2>&1)
      check "$short: runs in SQLite" yes "$(! grep -q '^ERROR\|Traceback' <<<"$lite" && echo yes)" ;;
    postgres)
      pg=$(run_query postgres "$sql" 2>&1)
      check "$short: runs in PostgreSQL" yes "$(! grep -q '^ERROR' <<<"$pg" && echo yes)" ;;
  esac
done <"$tmp/queries"

exit $((failures > 0))
