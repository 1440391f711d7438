#!/usr/bin/env bash
# Times kadmar --read on a year of logons (bench/make_history.py: RUNS runs of RUNS/10 machines,
# each run changing a little), in each output format, against peers that only decode or count the
# same file, measured in the same run on every core and on one; prints wall and CPU time, the
# ratios, and the peak memory of each format for two file sizes (RUNS/10 and RUNS runs), each
# beside its goal. Not a pass/fail test.
# With KADMAR_WINE=1, also kadmar.exe --read under Wine (its server already running) beside the
# Linux program and Wine's own floor, `wine cmd /c type` of the same file.
#   bench/read.sh [runs] [rounds]     (default 100000 runs, 5 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100000}
rounds=${2:-5}
wine=${KADMAR_WINE:-0}
if [ "$wine" = 1 ]; then tools/setup.sh >&2; else KADMAR_NO_WINE=1 tools/setup.sh >&2; fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >&2
if [ "$wine" = 1 ]; then
  cmake -S . -B build-bench-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
  cmake --build build-bench-win32 --target kadmar >&2
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for n in "$runs" "$((runs / 10))"; do
    python3 bench/make_history.py "$out/runs-$n.txt" "$((n / 10))" "$n"
done

[ "$wine" = 1 ] || python3 - "$out" "$runs" "$rounds" <<'PY'
import os, resource, shlex, statistics, subprocess, sys, time

out, runs, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
big, small = f"{out}/runs-{runs}.txt", f"{out}/runs-{runs // 10}.txt"
lines = sum(1 for _ in open(big, "rb"))
print(f"{runs} runs, {lines} lines, {os.path.getsize(big) / 1e6:.0f} MB; medians of {rounds} rounds;"
      " CPU: user + system of every process of the pipeline")

kadmar = f"build-bench/kadmar --read {big}"
iconv = "iconv -f cp1251 -t utf-8 | wc -l"
programs = {
    "kadmar --read | wc -l": f"{kadmar} | wc -l",
    "kadmar --read --format csv | wc -l": f"{kadmar} --format csv | wc -l",
    "kadmar --read --format drives-csv | wc -l": f"{kadmar} --format drives-csv | wc -l",
    "kadmar --read --latest | wc -l": f"{kadmar} --latest | wc -l",
    "kadmar --read --format html | wc -l": f"{kadmar} --format html | wc -l",
    iconv: f"iconv -f cp1251 -t utf-8 {big} | wc -l",
    # Piped: GNU grep stops at the first match when its output is /dev/null.
    "grep -c '^ ====' | cat": f"grep -c '^ ====' {big} | cat",
}

def measure(wrap):
    argv = {name: ["bash", "-c", wrap(cmd)] for name, cmd in programs.items()}
    for a in argv.values():  # one warm-up each, so the file is in the page cache for all
        subprocess.run(a, stdout=subprocess.DEVNULL, check=True)
    wall = {name: [] for name in programs}
    cpu = {name: [] for name in programs}
    for _ in range(rounds):  # round-robin, so a busy moment hits every program alike
        for name, a in argv.items():
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            t = time.perf_counter()
            subprocess.run(a, stdout=subprocess.DEVNULL, check=True)
            wall[name].append(time.perf_counter() - t)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu[name].append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    return wall, cpu

def table(title, wall, cpu):
    med = lambda xs: statistics.median(xs)
    base = med(wall["kadmar --read | wc -l"])
    print(title)
    print(f"  {'program':42} {'median s':>9} {'min s':>7} {'CPU s':>7}  ratio to kadmar --read")
    for name in programs:
        print(f"  {name:42} {med(wall[name]):9.2f} {min(wall[name]):7.2f} {med(cpu[name]):7.2f}"
              f"  {med(wall[name]) / base:6.2f}x")
    print(f"  kadmar --read / iconv: wall {base / med(wall[iconv]):.2f}x (goal <= 1.0x), "
          f"CPU {med(cpu['kadmar --read | wc -l']) / med(cpu[iconv]):.2f}x")

table("every core:", *measure(lambda cmd: cmd))
# Every process of each pipeline on one processor: the work without a second core.
core = min(os.sched_getaffinity(0))
table(f"one core (taskset -c {core}):", *measure(lambda cmd: f"taskset -c {core} bash -c {shlex.quote(cmd)}"))

def peak_kb(path, *options):
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "build-bench/kadmar", "--read", path, *options],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])

# Each format's peak for both sizes: it should not grow with the runs (ten times as many here).
formats = {
    "jsonl": ((), "flat"),
    "csv": (("--format", "csv"), "flat"),
    "html": (("--format", "html"), "flat, <= 64 MB at 1 000 000 runs"),
    "xlsx": (("--format", "xlsx", "-o", f"{out}/peak.xlsx"), "flat, <= 64 MB at 1 000 000 runs"),
    "--latest": (("--latest",), "<= 0.5 KB a machine"),
}
print("peak memory of kadmar --read (maximum resident set, KB):")
print(f"  {'format':10} {runs // 10:>9} runs {runs:>9} runs   growth   goal")
machines = runs // 10
for name, (options, goal) in formats.items():
    a, b = peak_kb(small, *options), peak_kb(big, *options)
    # A machine's share: the growth over the machines the big file adds.
    extra = f" ({(b - a) / (machines - machines // 10):.2f} KB a machine)" if name == "--latest" else ""
    print(f"  {name:10} {a:9} KB    {b:9} KB   {b / a:5.2f}x   {goal}{extra}")
PY

# kadmar.exe under Wine: the server started once and warmed up, as a scheduled task on a busy
# machine finds it; output to /dev/null. Wine's floor is cmd's `type` of the same file.
[ "$wine" = 1 ] || exit 0
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-kadmar} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -rf "$out"' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
python3 - "$out" "$runs" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time

out, runs, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
big = f"{out}/runs-{runs}.txt"
print(f"{runs} runs, {os.path.getsize(big) / 1e6:.0f} MB, to CSV on /dev/null; medians of {rounds} rounds")
programs = {
    "kadmar --read --format csv": ["build-bench/kadmar", "--read", big, "--format", "csv"],
    "wine kadmar.exe --read --format csv": ["wine", "build-bench-win32/kadmar.exe", "--read", big, "--format", "csv"],
    "wine cmd /c type": ["wine", "cmd", "/c", "type", "Z:" + big.replace("/", "\\")],
}
wall = {name: [] for name in programs}
for a in programs.values():  # warm-up: the file in the page cache, Wine's DLLs mapped
    subprocess.run(a, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=True)
for _ in range(rounds):
    for name, a in programs.items():
        t = time.perf_counter()
        subprocess.run(a, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=True)
        wall[name].append(time.perf_counter() - t)
base = statistics.median(wall["kadmar --read --format csv"])
print(f"  {'program':40} {'median s':>9} {'min s':>7}  ratio to the Linux program")
for name in programs:
    m = statistics.median(wall[name])
    print(f"  {name:40} {m:9.2f} {min(wall[name]):7.2f}  {m / base:6.2f}x")
exe = statistics.median(wall["wine kadmar.exe --read --format csv"])
print(f"  kadmar.exe / kadmar: {exe / base:.2f}x (goal <= 1.5x)")
PY
