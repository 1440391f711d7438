#!/usr/bin/env bash
# Times the inventory page on a made-up Informations.txt of many machines and runs: the page
# written against --read to JSON Lines of the same file (same run, median of rounds), then the
# page opened in Debian's Chromium: when its summary and first rows are drawn and how long the
# filter takes to answer, by the marks the page sets; and the same runs imported into a store
# (SQLite, and a PostgreSQL server of the bench's own), read back as the page and as JSON Lines
# (--read DB) against --read to JSON Lines of the file. Not a pass/fail test.
#   bench/page.sh [machines] [runs per machine] [rounds]   (default 10000 10 3)
set -euo pipefail
cd "$(dirname "$0")/.."
machines=${1:-10000}
per=${2:-10}
rounds=${3:-3}
KADMAR_NO_WINE=1 tools/setup.sh test >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >&2
out=$(mktemp -d /tmp/kadmar-bench-page-XXXXXX)
chmod 755 "$out"  # the PostgreSQL server runs as a user of its own
. tests/support/postgres.sh
trap 'pg_stop; rm -rf "$out"' EXIT
# The stores as a daily job keeps them: every run but each machine's last, then the last runs
# appended and imported again (the import the page then leads with). The file is the same whole.
reports() { python3 tests/page/make_reports.py tests/data/report.golden "$1" "$machines" "$per" --stamp --runs "$2"; }
pg_start "$out/pg" >&2
psql -q -d postgres -c "CREATE DATABASE bench_page" >&2
reports "$out/Informations.txt" "0:$((per - 1))"
for store in "$out/store.db" postgresql:///bench_page; do
  build-bench/kadmar --read "$out/Informations.txt" --into "$store" 2>/dev/null
done
reports "$out/last.txt" "$((per - 1)):$per"
cat "$out/last.txt" >>"$out/Informations.txt"
for store in "$out/store.db" postgresql:///bench_page; do
  build-bench/kadmar --read "$out/Informations.txt" --into "$store" 2>/dev/null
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
echo "page: $(($(stat -c %s "$out/page.html") / 1000000)) MB"
NODE_PATH=tests/page/node_modules node bench/page_marks.js "$out/page.html" "$rounds"
