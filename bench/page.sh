#!/usr/bin/env bash
# Times the inventory page on a year of logons (bench/make_history.py: 10 000 machines, 100 000
# runs, each run changing a little): the page written against --read to JSON Lines of the same
# file (same run, median of rounds); then in Debian's Chromium, to a painted frame
# (bench/page_marks.js), the page against a plain static table of the same rows (each machine's
# latest run) with the plainest sort and filter, measured in the same run for reference: the
# first rows painted after navigation start, a sort, a filter and the filter cleared; and the same
# runs imported into a store (SQLite, and a PostgreSQL server of the bench's own) as a daily job
# keeps it, read back as the page and as JSON Lines. Each figure is printed beside its goal. Not a
# pass/fail test.
#   bench/page.sh [machines] [runs] [rounds]   (default 10000 100000 3)
set -euo pipefail
cd "$(dirname "$0")/.."
machines=${1:-10000}
runs=${2:-100000}
rounds=${3:-3}
KADMAR_NO_WINE=1 tools/setup.sh test >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >&2
out=$(mktemp -d /tmp/kadmar-bench-page-XXXXXX)
chmod 755 "$out"  # the PostgreSQL server runs as a user of its own
. tests/support/postgres.sh
trap 'pg_stop; rm -rf "$out"' EXIT
python3 bench/make_history.py "$out/Informations.txt" "$machines" "$runs"
# The stores as a daily job keeps them: the first nine tenths of the year, then the whole file
# imported again (the import the page then leads with).
python3 - "$out/Informations.txt" "$out/early.txt" "$((runs * 9 / 10))" <<'PY'
import sys
src, dst, keep = sys.argv[1], sys.argv[2], int(sys.argv[3])
rule = (" " + "=" * 65 + " \r\n").encode("cp1251")
data = open(src, "rb").read()
at = 0
for _ in range(keep):
    at = data.index(rule, at) + len(rule)
open(dst, "wb").write(data[:at])
PY
pg_start "$out/pg" >&2
psql -q -d postgres -c "CREATE DATABASE bench_page" >&2
for store in "$out/store.db" postgresql:///bench_page; do
  # One file that grows, as the share's does: the same path imported twice.
  cp "$out/early.txt" "$out/shared.txt"
  build-bench/kadmar --read "$out/shared.txt" --into "$store" 2>/dev/null
  cp "$out/Informations.txt" "$out/shared.txt"
  build-bench/kadmar --read "$out/shared.txt" --into "$store" 2>/dev/null
done

python3 - "$out" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time
out, rounds = sys.argv[1], int(sys.argv[2])
def timed(args):
    best = []
    for _ in range(rounds):
        with open(os.devnull, "wb") as sink:
            t = time.perf_counter()
            subprocess.run(args, stdout=sink, check=False)
            best.append(time.perf_counter() - t)
    return statistics.median(best)
file = f"{out}/Informations.txt"
jsonl = timed(["build-bench/kadmar", "--read", file])
html = timed(["build-bench/kadmar", "--read", file, "--format", "html"])
size = os.path.getsize(file)
print(f"input: {size / 1e6:.1f} MB")
print(f"{'--read (JSON Lines)':28} {jsonl:8.3f} s")
print(f"{'--read --format html':28} {html:8.3f} s   ratio {html / jsonl:.2f}x (goal: at most 3x)")
for name, store in (("SQLite", f"{out}/store.db"), ("PostgreSQL", "postgresql:///bench_page")):
    back = timed(["build-bench/kadmar", "--read", store])
    page = timed(["build-bench/kadmar", "--read", store, "--format", "html"])
    print(f"{'--read DB (' + name + ')':28} {back:8.3f} s   ratio {back / jsonl:.2f}x the file's JSON Lines")
    print(f"{'--read DB --format html':28} {page:8.3f} s   ratio {page / jsonl:.2f}x the file's JSON Lines, {page / html:.2f}x the file's page")
PY
build-bench/kadmar --read "$out/Informations.txt" --format html >"$out/page.html"
# The reference: each machine's latest run as a plain table, sorted and filtered by the plainest
# script (rows moved and hidden in place).
build-bench/kadmar --read "$out/Informations.txt" --latest >"$out/latest.jsonl"
python3 - "$out/latest.jsonl" "$out/static.html" <<'PY'
import html, json, sys
rows = []
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    s = r.get("system") or {}
    free = [d["free_kb"] for d in r.get("drives") or [] if d.get("free_kb") is not None]
    rows.append([s.get("computer_name"), (r.get("organization") or {}).get("name"), s.get("os"),
                 s.get("processor"), ((s.get("memory_kb") or {}).get("physical_total")),
                 min(free) if free else None, s.get("local_ip"), r.get("stamped_at")])
head = ["Компьютер", "Организация", "ОС", "Процессор", "Память, КБ", "Свободно, КБ", "IP", "Запуск"]
cell = lambda v: "" if v is None else html.escape(str(v))
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("<!DOCTYPE html><html lang=ru><meta charset=utf-8><title>static</title>"
            "<style>td,th{padding:2px 6px;text-align:left}</style>"
            "<input type=search><div class=table-wrap><table><thead><tr>")
    f.write("".join(f"<th>{h}</th>" for h in head) + "</tr></thead><tbody>")
    for r in rows:
        f.write("<tr>" + "".join(f"<td>{cell(v)}</td>" for v in r) + "</tr>")
    f.write("</tbody></table></div><script>"
            "const tb=document.querySelector('tbody'),rows=[...tb.rows];"
            "document.querySelectorAll('th').forEach((th,i)=>th.onclick=()=>{"
            "const c=new Intl.Collator('ru',{numeric:true});"
            "rows.sort((a,b)=>c.compare(a.cells[i].textContent,b.cells[i].textContent));"
            "tb.append(...rows)});"
            "const q=document.querySelector('input');q.oninput=()=>{const w=q.value.toLowerCase();"
            "for(const r of rows)r.hidden=!r.textContent.toLowerCase().includes(w)}"
            "</script></html>")
PY
echo "page: $(($(stat -c %s "$out/page.html") / 1000000)) MB; the static table: $(($(stat -c %s "$out/static.html") / 1000000)) MB"
NODE_PATH=tests/page/node_modules node bench/page_marks.js "$rounds" buh-0004 \
  "the page=$out/page.html" "static table=$out/static.html"
