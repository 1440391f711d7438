#!/usr/bin/env bash
# Times --facts against the plain batch report, paired in one run (every round runs each program
# once, in turn), and prints each median wall and CPU time (user + system) with the ratios of the
# facts runs to the plain run (goal: at most 2x) and to fastfetch (goal: at most 1.5x). Not a
# pass/fail test.
#   bench/facts.sh [rounds]     (default 40)
# The peer that reads the same things is fastfetch with the modules of the facts (Host, BIOS,
# Board, Chassis, CPU, Memory, PhysicalMemory, Disk, PhysicalDisk, LocalIp, Display, Packages),
# no logo and no configuration file, measured when FASTFETCH names a hand-built one (Debian 12
# has no package of it); left out with a note otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-40}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The software lists' hashes in a cache of the bench's own: from the second round on, a run
# with --software writes the list's hash alone, as a logon script's daily runs do.
export XDG_CACHE_HOME=$work/cache

fastfetch=${FASTFETCH:-}
if [ -z "$fastfetch" ]; then
  echo "FASTFETCH names no fastfetch: the column against it is left out." >&2
fi

python3 - "$rounds" "$work" "$fastfetch" <<'PY'
import os, statistics, sys, time

rounds, work, fastfetch = int(sys.argv[1]), sys.argv[2], sys.argv[3]
kadmar = os.path.abspath("build-bench/kadmar")
programs, envs = {}, {}
for name, extra in (("kadmar --batch", []), ("kadmar --batch --facts", ["--facts"]),
                    ("kadmar --batch --facts --software", ["--facts", "--software"]),
                    ("kadmar --batch --facts --software (list made)", ["--facts", "--software"])):
    out = os.path.join(work, str(len(programs)))
    os.mkdir(out)
    programs[name] = [kadmar, "--batch", "--folder", out] + extra
    envs[name] = dict(os.environ)
# Without a cache the list is read, made, hashed and written whole on every run: a machine's
# first run, or one after a package was installed.
# (a cache folder that cannot be: a file of that name).
no_cache = os.path.join(work, "no-cache")
open(no_cache, "w").close()
envs["kadmar --batch --facts --software (list made)"]["XDG_CACHE_HOME"] = no_cache
if fastfetch:
    modules = ("Host:BIOS:Board:Chassis:CPU:Memory:PhysicalMemory:Disk:PhysicalDisk:LocalIp:"
               "Display:Packages")
    programs["fastfetch (same facts)"] = [fastfetch, "--config", "none", "--logo", "none",
                                          "--pipe", "-s", modules]
    envs["fastfetch (same facts)"] = dict(os.environ)

devnull = os.open(os.devnull, os.O_RDWR)
actions = [(os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
           (os.POSIX_SPAWN_DUP2, devnull, 2)]

def run(name):
    argv = programs[name]
    t = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, envs[name], file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit("%s exited %d" % (argv, status))
    return time.perf_counter() - t, usage.ru_utime + usage.ru_stime

for name in programs:  # warm the caches once
    run(name)
times = {name: [] for name in programs}
for _ in range(rounds):
    for name in programs:
        times[name].append(run(name))

def median(name, i):
    return statistics.median(t[i] for t in times[name])

base = "kadmar --batch"
print("%d rounds, medians" % rounds)
print("| program | wall ms | CPU ms | wall / kadmar --batch | wall / fastfetch |")
print("|---|---:|---:|---:|---:|")
for name in programs:
    wall, cpu = median(name, 0), median(name, 1)
    vs_ff = ("%.2fx" % (wall / median("fastfetch (same facts)", 0))
             if fastfetch and name.startswith("kadmar --batch --facts") else "")
    print("| %s | %.1f | %.1f | %.2fx | %s |" % (name, wall * 1000, cpu * 1000,
                                                 wall / median(base, 0), vs_ff))
print("goals: --facts at most 2x kadmar --batch; at most 1.5x fastfetch")
if not fastfetch:
    print("fastfetch: not measured (FASTFETCH not given; Debian has no package of it)")
PY
