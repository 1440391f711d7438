#!/usr/bin/env bash
# Times the batch report (no scan, no fonts) against system-information tools, paired in one run
# (every round runs each program once, in turn), without a display and with one (Xvfb), and
# prints each median, the ratio of kadmar's median to it and each peak memory. Not a pass/fail
# test.
#   bench/report.sh [rounds]     (default 40)
# The peer that reads the same facts (system, kernel, processor, memory, disks, local address,
# locale) is `fastfetch -s OS:Kernel:CPU:Memory:Disk:LocalIp:Locale --pipe`, measured when it is
# on PATH (Debian 12 has no package of it); inxi and neofetch come from Debian. Two floors show
# what starting costs: an empty C++ program, and an empty program linked like kadmar.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-40}
KADMAR_NO_WINE=1 tools/setup.sh test >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >&2
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The floors, built with the project's compiler: the second maps every library kadmar maps at
# start (its NEEDED entries, and no other: the C++ runtime only where kadmar maps it) and runs
# none of its code.
echo 'int main() { return 0; }' >"$work/empty.cpp"
c++ -O2 "$work/empty.cpp" -o "$work/empty"
needed=$(readelf -d build-bench/kadmar | sed -n 's/.*(NEEDED).*\[\(.*\)\]/-l:\1/p')
# shellcheck disable=SC2086
c++ -O2 -fPIE "$work/empty.cpp" -o "$work/empty-linked" -Wl,--no-as-needed $needed -Wl,--as-needed

# A display as a desktop has one: -noreset, since a desktop always has clients and the server
# does not start afresh after each of them.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 3>&-
display=:$(head -1 "$work/display")

if ! command -v fastfetch >/dev/null; then
  echo "fastfetch is not on PATH: the peer on the same facts is left out." >&2
fi

python3 - "$rounds" "$work" "$display" <<'PY'
import os, shutil, statistics, subprocess, sys, time

rounds, work, display = int(sys.argv[1]), sys.argv[2], sys.argv[3]
out = os.path.join(work, "out")
os.mkdir(out)
programs = {"kadmar --batch": ["build-bench/kadmar", "--batch", "--folder", out]}
peers = []
if shutil.which("fastfetch"):
    programs["fastfetch (same facts)"] = [shutil.which("fastfetch"), "-s",
                                          "OS:Kernel:CPU:Memory:Disk:LocalIp:Locale", "--pipe"]
    peers.append("fastfetch (same facts)")
for name, argv in (("inxi -b", ["inxi", "-b", "-c", "0"]), ("neofetch", ["neofetch", "--stdout"])):
    if shutil.which(argv[0]):
        programs[name] = [shutil.which(argv[0])] + argv[1:]
        peers.append(name)
programs["floor: empty C++ program"] = [os.path.join(work, "empty")]
programs["floor: empty, linked like kadmar"] = [os.path.join(work, "empty-linked")]

devnull = os.open(os.devnull, os.O_RDWR)
actions = [(os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
           (os.POSIX_SPAWN_DUP2, devnull, 2)]

def run(argv, env):
    t = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    os.waitpid(pid, 0)
    return time.perf_counter() - t

def peak_mib(argv, env):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, env=env, capture_output=True,
                       text=True, timeout=120)
    return int(r.stderr.strip().splitlines()[-1]) / 1024

def measure(title, env):
    times = {name: [] for name in programs}
    names = list(programs)
    for name in names:  # one warm-up each, so caches are alike
        run(programs[name], env)
    for r in range(rounds):
        for name in names[r % len(names):] + names[:r % len(names)]:
            times[name].append(run(programs[name], env))
        report = os.path.join(out, "Informations.txt")
        if os.path.exists(report):
            os.remove(report)
    peaks = {name: statistics.median(peak_mib(argv, env) for _ in range(3))
             for name, argv in programs.items()}
    base = statistics.median(times["kadmar --batch"])
    print(f"{title}: medians of {rounds} paired rounds")
    print(f"  {'program':34} {'median ms':>9} {'min ms':>7} {'peak MiB':>9} {'kadmar / it':>12}")
    for name, ts in times.items():
        m = statistics.median(ts)
        print(f"  {name:34} {m * 1000:9.2f} {min(ts) * 1000:7.2f} {peaks[name]:9.1f}"
              f" {base / m:11.2f}x")
    if peers:
        fastest = min(peers, key=lambda n: statistics.median(times[n]))
        print(f"  kadmar is {base / statistics.median(times[fastest]):.2f}x the fastest peer"
              f" ({fastest}); target <= 2.0x, stretch <= 1.5x;"
              f" peak {peaks['kadmar --batch']:.1f} MiB, target <= 12 MiB")
    print()

env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
measure("Without a display", env)
measure(f"With a display (Xvfb {display})", dict(env, DISPLAY=display))
PY
