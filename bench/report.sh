#!/usr/bin/env bash
# Times the batch report (no scan, no fonts) against system-information tools, paired in one run
# (every round runs each program once, in turn), without a display and with one (Xvfb), and
# prints each median wall and CPU time (user + system, the children's included), the ratios of
# kadmar's to them and each peak memory. Not a pass/fail test.
#   bench/report.sh [rounds]     (default 40)
# The peer that reads the same facts is fastfetch with the modules of the report's facts: the
# computer name (Title), OS, Kernel, CPU, Memory, Swap, Disk, LocalIp and Locale, and Display
# when there is a display; no logo, no configuration file. It is measured when it is on PATH or
# named by FASTFETCH (Debian 12 has no package of it); inxi and neofetch come from Debian. Two
# floors show what starting costs: an empty C++ program, and an empty program linked like kadmar.
# As root everything runs in a mount namespace of its own without the mounts that other users of
# a shared machine come and go with (network namespaces, FUSE and other file systems under /tmp),
# which every peer would otherwise read too.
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

fastfetch=${FASTFETCH:-$(command -v fastfetch || true)}
if [ -z "$fastfetch" ]; then
  echo "fastfetch is not on PATH and FASTFETCH names none: the peer on the same facts is left out." >&2
fi

cat >"$work/measure.py" <<'PY'
import os, shutil, statistics, subprocess, sys, time

rounds, work, display, fastfetch = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
out = os.path.join(work, "out")
os.mkdir(out)
programs = {"kadmar --batch": ["build-bench/kadmar", "--batch", "--folder", out]}
peers = []
facts = "Title:OS:Kernel:CPU:Memory:Swap:Disk:LocalIp:Locale"
if fastfetch:
    programs["fastfetch (same facts)"] = [fastfetch, "--config", "none", "--logo", "none",
                                          "--pipe", "-s", facts]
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
    """Wall and CPU seconds of one run."""
    t = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    _, _, usage = os.wait4(pid, 0)
    return time.perf_counter() - t, usage.ru_utime + usage.ru_stime

def peak_mib(argv, env):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, env=env, capture_output=True,
                       text=True, timeout=120)
    return int(r.stderr.strip().splitlines()[-1]) / 1024

def measure(title, env, goal):
    times = {name: [] for name in programs}
    cpus = {name: [] for name in programs}
    names = list(programs)
    for name in names:  # one warm-up each, so caches are alike
        run(programs[name], env)
    for r in range(rounds):
        for name in names[r % len(names):] + names[:r % len(names)]:
            wall, cpu = run(programs[name], env)
            times[name].append(wall)
            cpus[name].append(cpu)
        report = os.path.join(out, "Informations.txt")
        if os.path.exists(report):
            os.remove(report)
    peaks = {name: statistics.median(peak_mib(argv, env) for _ in range(3))
             for name, argv in programs.items()}
    base = statistics.median(times["kadmar --batch"])
    base_cpu = statistics.median(cpus["kadmar --batch"])
    print(f"{title}: medians of {rounds} paired rounds")
    print(f"  {'program':34} {'wall ms':>8} {'min ms':>7} {'CPU ms':>7} {'peak MiB':>9}"
          f" {'kadmar/it wall':>15} {'CPU':>6}")
    for name, ts in times.items():
        m = statistics.median(ts)
        c = statistics.median(cpus[name])
        print(f"  {name:34} {m * 1000:8.2f} {min(ts) * 1000:7.2f} {c * 1000:7.2f}"
              f" {peaks[name]:9.1f} {base / m:14.2f}x {base_cpu / c if c else 0:5.2f}x")
    if peers:
        p = peers[0]
        wall = base / statistics.median(times[p])
        cpu = base_cpu / statistics.median(cpus[p])
        print(f"  kadmar / {p}: wall {wall:.2f}x (goal <= {goal:.1f}x), CPU {cpu:.2f}x"
              f" (goal <= 1.0x); peak {peaks['kadmar --batch']:.1f} MiB")
    print()

env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
measure("Without a display", env, 1.0)
if fastfetch:
    programs["fastfetch (same facts)"][-1] = facts + ":Display"
measure(f"With a display (Xvfb {display}; fastfetch with its Display module)",
        dict(env, DISPLAY=display), 0.8)
PY

# Mounts that come and go with other work on a shared machine: the network namespaces' files,
# FUSE file systems and whatever is mounted under /tmp.
# shellcheck disable=SC2016  # expanded by the shell in the namespace
private_mounts='
  sed -n "s/^[^ ]* [^ ]* [^ ]* [^ ]* \([^ ]*\) .* - \([^ ]*\) .*/\1 \2/p" /proc/self/mountinfo |
    awk "\$2 == \"nsfs\" || \$2 ~ /^fuse/ || \$1 ~ /^\/tmp\// || \$1 ~ /^\/run\/netns\// {print \$1}" |
    sort -r | while read -r m; do umount -l "$m" 2>/dev/null || true; done'
if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
  unshare -m --propagation private bash -c "
    $private_mounts
    echo \"mounts seen by every program: \$(wc -l </proc/self/mountinfo)\"
    exec python3 '$work/measure.py' '$rounds' '$work' '$display' '$fastfetch'"
else
  echo "not root: the machine's every mount is read by every program" >&2
  python3 "$work/measure.py" "$rounds" "$work" "$display" "$fastfetch"
fi
