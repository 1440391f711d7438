#!/usr/bin/env bash
# Times kadmar --read FILE --into DB on a year of logons (bench/make_history.py: RUNS runs of
# RUNS/10 machines, each run changing a little), into an SQLite file and into a PostgreSQL server
# of the script's own, against kadmar --read of the same file to JSON Lines and against the plain
# loads of the same rows (the runs and drives CSV that --read makes, into tables indexed by run
# and by machine) by `sqlite3 .import` and `psql \copy`, measured in the same run; then 10 runs
# appended to the stored file and imported again (for two file sizes: it reads only the tail),
# and the peak memory of an import for two file sizes. Each figure beside its goal. Not a
# pass/fail test.
# With KADMAR_WINE=1, then kadmar.exe's import under Wine (its server already running) beside the
# Linux program's, into SQLite files on the same disk.
#   bench/store.sh [runs] [rounds]     (default 100000 runs, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100000}
rounds=${2:-3}
wine=${KADMAR_WINE:-0}
if [ "$wine" = 1 ]; then tools/setup.sh >&2; else KADMAR_NO_WINE=1 tools/setup.sh >&2; fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >&2
if [ "$wine" = 1 ]; then
  cmake -S . -B build-bench-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
  cmake --build build-bench-win32 --target kadmar >&2
fi
out=$(mktemp -d /tmp/kadmar-bench-store-XXXXXX)
chmod 755 "$out"
. tests/support/postgres.sh
trap 'pg_stop; rm -rf "$out"' EXIT
pg_start "$out/pg" >&2

python3 bench/make_history.py "$out/big.txt" "$((runs / 10))" "$runs"
python3 bench/make_history.py "$out/small.txt" "$((runs / 100))" "$((runs / 10))"
python3 bench/make_history.py "$out/ten.txt" 10 10 2
build-bench/kadmar --read "$out/big.txt" --format csv >"$out/runs.csv"
build-bench/kadmar --read "$out/big.txt" --format drives-csv >"$out/drives.csv"

python3 - "$out" "$runs" "$rounds" <<'PY'
import os, shutil, statistics, subprocess, sys, time

out, runs, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
kadmar = "build-bench/kadmar"
big, small = f"{out}/big.txt", f"{out}/small.txt"
print(f"{runs} runs, {os.path.getsize(big) / 1e6:.0f} MB")
made = [0]

def fresh(engine):
    made[0] += 1
    if engine == "sqlite":
        return f"{out}/s{made[0]}.db"
    name = f"b{made[0]}"
    subprocess.run(["psql", "-q", "-d", "postgres", "-c", f"CREATE DATABASE {name}"], check=True)
    return f"postgresql:///{name}"

def timed(argv, stdout=subprocess.DEVNULL):
    t = time.perf_counter()
    subprocess.run(argv, stdout=stdout, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t

def read_jsonl():
    with open(f"{out}/out.jsonl", "wb") as f:
        return timed([kadmar, "--read", big], stdout=f)

def columns(csv):
    return open(csv, encoding="utf-8").readline().strip().split(",")

INDEXES = ["CREATE INDEX runs_machine ON runs(computer_name)", "CREATE INDEX drives_run ON drives(run)"]

def sqlite_import():
    db = fresh("sqlite")
    return timed(["sqlite3", db, ".mode csv", f".import {out}/runs.csv runs",
                  f".import {out}/drives.csv drives", *[i + ";" for i in INDEXES]])

def psql_copy():
    name = fresh("pg").rsplit("/", 1)[1]
    tables = [f"CREATE TABLE {t} ({', '.join(c + ' text' for c in columns(f'{out}/{t}.csv'))});"
              for t in ("runs", "drives")]
    script = "\n".join(["BEGIN;", *tables, f"\\copy runs FROM '{out}/runs.csv' CSV HEADER",
                        f"\\copy drives FROM '{out}/drives.csv' CSV HEADER",
                        *[i + ";" for i in INDEXES], "COMMIT;"])
    open(f"{out}/copy.sql", "w").write(script)
    return timed(["psql", "-q", "-d", name, "-f", f"{out}/copy.sql"])

COPY = "psql \\copy (runs, drives CSV)"
programs = {
    "kadmar --read > FILE.jsonl": read_jsonl,
    "sqlite3 .import (runs, drives CSV)": sqlite_import,
    COPY: psql_copy,
    "kadmar --read --into SQLite (new)": lambda: timed([kadmar, "--read", big, "--into", fresh("sqlite")]),
    "kadmar --read --into PostgreSQL (new)": lambda: timed([kadmar, "--read", big, "--into", fresh("pg")]),
}
times = {name: [] for name in programs}
programs["kadmar --read > FILE.jsonl"]()  # the file into the page cache for all
for _ in range(rounds):  # round-robin, so a busy moment hits every program alike
    for name, run in programs.items():
        times[name].append(run())
base = statistics.median(times["kadmar --read > FILE.jsonl"])
print(f"{'program':40} {'median s':>9} {'min s':>7}  ratio to --read")
for name, ts in times.items():
    m = statistics.median(ts)
    print(f"{name:40} {m:9.2f} {min(ts):7.2f}  {m / base:6.2f}x")
med = {name: statistics.median(ts) for name, ts in times.items()}
print(f"  SQLite: {med['kadmar --read --into SQLite (new)'] / med['sqlite3 .import (runs, drives CSV)']:.2f}x"
      " sqlite3 .import (goal <= 2x); PostgreSQL:"
      f" {med['kadmar --read --into PostgreSQL (new)'] / med[COPY]:.2f}x"
      " psql \\copy (goal <= 3x)")

print("10 runs appended to a stored file, imported again (median of 5, goal <= 50 ms):")
ten = open(f"{out}/ten.txt", "rb").read()
for path, n in ((small, runs // 10), (big, runs)):
    for engine in ("sqlite", "pg"):
        copy = f"{out}/grow-{engine}-{n}.txt"
        shutil.copy(path, copy)
        store = fresh(engine)
        timed([kadmar, "--read", copy, "--into", store])
        ts = []
        for _ in range(5):
            with open(copy, "ab") as f:
                f.write(ten)
            ts.append(timed([kadmar, "--read", copy, "--into", store]))
        label = "SQLite" if engine == "sqlite" else "PostgreSQL"
        print(f"  {label:10} {n:7} runs stored: {statistics.median(ts) * 1000:6.1f} ms")

# A large tail: the runs of the small file appended to a stored big one (a job that did not
# run for weeks).
tail = open(small, "rb").read()
for engine in ("sqlite", "pg"):
    copy = f"{out}/tail-{engine}.txt"
    shutil.copy(big, copy)
    store = fresh(engine)
    timed([kadmar, "--read", copy, "--into", store])
    with open(copy, "ab") as f:
        f.write(tail)
    label = "SQLite" if engine == "sqlite" else "PostgreSQL"
    print(f"  {label:10} {runs // 10} runs appended to {runs}: {timed([kadmar, '--read', copy, '--into', store]):.2f} s")

# The floor for a server: one connection and one statement, as psql makes them.
ts = [timed(["psql", "-d", "postgres", "-Atc", "SELECT 1"]) for _ in range(5)]
print(f"  (psql -c 'SELECT 1' against the same server: {statistics.median(ts) * 1000:.1f} ms)")

def peak_kb(path, engine):
    r = subprocess.run(["/usr/bin/time", "-f", "%M", kadmar, "--read", path, "--into",
                        fresh(engine)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])

print("peak memory of an import (maximum resident set):")
for path, n in ((small, runs // 10), (big, runs)):
    print(f"  {n:7} runs, {os.path.getsize(path) / 1e6:4.0f} MB file: SQLite {peak_kb(path, 'sqlite'):6} KB,"
          f" PostgreSQL {peak_kb(path, 'pg'):6} KB")
PY

[ "$wine" = 1 ] || exit 0
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-kadmar} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -p
trap 'wineserver -k 2>/dev/null || true; pg_stop; rm -rf "$out"' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
python3 - "$out" "$runs" "$rounds" <<'PY'
import os, shutil, statistics, subprocess, sys, time

out, runs, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
big = f"{out}/big.txt"
made = [0]

def fresh():
    made[0] += 1
    return f"{out}/w{made[0]}.db"

def timed(argv, stdout=subprocess.DEVNULL):
    t = time.perf_counter()
    subprocess.run(argv, stdout=stdout, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t

exe = ["wine", "build-bench-win32/kadmar.exe"]
programs = {
    "kadmar --read --into SQLite (new)": lambda: timed(["build-bench/kadmar", "--read", big, "--into", fresh()]),
    "wine kadmar.exe --read --into SQLite (new)": lambda: timed(exe + ["--read", big, "--into", fresh()]),
    "wine kadmar.exe --read > /dev/null": lambda: timed(exe + ["--read", big]),
}
times = {name: [] for name in programs}
for run in programs.values():
    run()  # warm-up
for _ in range(rounds):
    for name, run in programs.items():
        times[name].append(run())
base = statistics.median(times["kadmar --read --into SQLite (new)"])
print(f"kadmar.exe under Wine, {runs} runs; medians of {rounds} rounds")
print(f"{'program':44} {'median s':>9} {'min s':>7}  ratio to the Linux import")
for name, ts in times.items():
    m = statistics.median(ts)
    print(f"{name:44} {m:9.2f} {min(ts):7.2f}  {m / base:6.2f}x")
ten = open(f"{out}/ten.txt", "rb").read()
for label, argv in (("kadmar", ["build-bench/kadmar"]), ("kadmar.exe", exe)):
    copy = f"{out}/grow-{label}.txt"
    shutil.copy(big, copy)
    store = fresh()
    timed(argv + ["--read", copy, "--into", store])
    ts = []
    for _ in range(5):
        with open(copy, "ab") as f:
            f.write(ten)
        ts.append(timed(argv + ["--read", copy, "--into", store]))
    print(f"  10 runs appended to {runs} stored, {label:10}: {statistics.median(ts) * 1000:6.1f} ms")
PY
