#!/usr/bin/env bash
# Times kadmar --read on a generated Informations.txt of many runs (the golden run and a run of
# this machine, alternately, each with its own organization name) against peers that only
# decode or count the same file, measured in the same run; prints the ratios and the peak
# memory for two file sizes. Not a pass/fail test.
#   bench/read.sh [runs] [rounds]     (default 100000 runs, 5 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100000}
rounds=${2:-5}
KADMAR_NO_WINE=1 tools/setup.sh >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >&2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

build-bench/kadmar --batch --folder "$out" --name x >/dev/null 2>&1 || true
python3 - "$out" "$runs" "$((runs / 10))" <<'PY'
import sys

out, sizes = sys.argv[1], [int(n) for n in sys.argv[2:]]
golden = open("tests/data/report.golden", encoding="utf-8", newline="").read()
here = open(f"{out}/Informations.txt", encoding="cp1251", newline="").read()
templates = []
for run in (golden, here):
    lines = run.split("\r\n")
    name = next(i for i, l in enumerate(lines) if l.startswith(" Наименование "))
    templates.append((lines, name))
for n in sizes:
    with open(f"{out}/runs-{n}.txt", "wb") as f:
        for i in range(n):
            lines, name = templates[i % 2]
            lines[name] = f" Наименование ООО «Ромашка» №{i + 1}"
            f.write("\r\n".join(lines).encode("cp1251", "replace"))
PY

python3 - "$out" "$runs" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time

out, runs, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
big, small = f"{out}/runs-{runs}.txt", f"{out}/runs-{runs // 10}.txt"
lines = sum(1 for _ in open(big, "rb"))
print(f"{runs} runs, {lines} lines, {os.path.getsize(big) / 1e6:.0f} MB")

def sh(cmd):
    return ["bash", "-c", cmd]

programs = {
    "kadmar --read | wc -l": sh(f"build-bench/kadmar --read {big} | wc -l"),
    "kadmar --read --format csv | wc -l": sh(f"build-bench/kadmar --read {big} --format csv | wc -l"),
    "iconv -f cp1251 -t utf-8 | wc -l": sh(f"iconv -f cp1251 -t utf-8 {big} | wc -l"),
    # Piped: GNU grep stops at the first match when its output is /dev/null.
    "grep -c '^ ====' | cat": sh(f"grep -c '^ ====' {big} | cat"),
}
times = {name: [] for name in programs}
for name, argv in programs.items():  # one warm-up each, so the file is in the page cache for all
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
for _ in range(rounds):  # round-robin, so a busy moment hits every program alike
    for name, argv in programs.items():
        t = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - t)
base = statistics.median(times["kadmar --read | wc -l"])
print(f"{'program':36} {'median s':>9} {'min s':>7}  ratio to kadmar --read")
for name, ts in times.items():
    m = statistics.median(ts)
    print(f"{name:36} {m:9.2f} {min(ts):7.2f}  {m / base:6.2f}x")

def peak_kb(path):
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "build-bench/kadmar", "--read", path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])

print("peak memory of kadmar --read (maximum resident set):")
for path, n in ((small, runs // 10), (big, runs)):
    print(f"  {n:7} runs, {os.path.getsize(path) / 1e6:4.0f} MB file: {peak_kb(path):6} KB")
PY
