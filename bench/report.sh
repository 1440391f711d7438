#!/usr/bin/env bash
# Times the batch report (no scan, no fonts) against two system-information tools from Debian,
# measured in the same run, and prints the ratios. Not a pass/fail test.
#   bench/report.sh [rounds]     (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-15}
KADMAR_NO_WINE=1 tools/setup.sh test >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >&2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

python3 - "$rounds" "$out" <<'PY'
import os, statistics, subprocess, sys, time

rounds, out = int(sys.argv[1]), sys.argv[2]
programs = {
    "kadmar --batch": ["build-bench/kadmar", "--batch", "--folder", out],
    "inxi -b": ["inxi", "-b", "-c", "0"],
    "neofetch": ["neofetch", "--stdout"],
}
times = {name: [] for name in programs}
for name, argv in programs.items():  # one warm-up each, so caches are alike
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
for _ in range(rounds):  # round-robin, so a busy moment hits every program alike
    for name, argv in programs.items():
        t = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        times[name].append(time.perf_counter() - t)
    os.remove(os.path.join(out, "Informations.txt"))
base = statistics.median(times["kadmar --batch"])
print(f"{'program':16} {'median ms':>10} {'min ms':>8}  ratio to kadmar")
for name, ts in times.items():
    m = statistics.median(ts)
    print(f"{name:16} {m * 1000:10.1f} {min(ts) * 1000:8.1f}  {m / base:6.1f}x")
PY
