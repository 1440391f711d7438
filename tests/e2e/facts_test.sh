#!/usr/bin/env bash
# End to end: --facts beside the report. Runs at once on one folder each get their own line,
# joined to their report by offset, length and SHA-256; --format jsonl carries the same facts;
# without --facts no fact source is read and no facts file is made.
set -uo pipefail
kadmar=$(realpath "$1")
tmp=$(mktemp -d /tmp/kadmar-facts-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
export LC_ALL=C.UTF-8
unset LANGUAGE
# The software lists' hashes go to the test's own cache.
export XDG_CACHE_HOME=$tmp/cache

# Every line's report slice is where it says, and the slices cover the report exactly, in order.
joined() {  # joined FOLDER RUNS
  python3 - "$1" "$2" <<'PY'
import hashlib, json, sys
folder, runs = sys.argv[1], int(sys.argv[2])
report = open(folder + "/Informations.txt", "rb").read()
lines = open(folder + "/Informations.facts.jsonl", "rb").read().split(b"\n")
assert lines[-1] == b"", "the file ends in a line feed"
at, bad = 0, []
for raw in sorted(lines[:-1], key=lambda l: json.loads(l)["report"]["offset"]):
    line = json.loads(raw)
    r = line["report"]
    piece = report[r["offset"]:r["offset"] + r["length"]]
    if line["format"] != 1 or r["offset"] != at or hashlib.sha256(piece).hexdigest() != r["sha256"]:
        bad.append(r)
    if not piece.startswith(" ____".encode()) or "facts" not in line or "user" in line:
        bad.append(("shape", r["offset"]))
    at += r["length"]
print("%d %d %d" % (len(lines) - 1, at == len(report), len(bad)))
PY
}

# A storm: the runs wait for each other on the report's lock, each line right after its report.
mkdir "$tmp/storm"
pids=()
for i in $(seq 1 12); do
  "$kadmar" --batch --facts --folder "$tmp/storm" --name "Org $i" --lock-wait 60 >/dev/null 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
check "storm: every run exits 0" 0 "$status"
check "storm: 12 lines, the report covered, none wrong" "12 1 0" "$(joined "$tmp/storm" 12)"

# --read joins them: each record its facts; a run without its line is null with a problem, also
# in a copy of the report read with --facts-file.
"$kadmar" --batch --folder "$tmp/storm" --name "no facts" >/dev/null 2>&1
records() {
  python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin]
with_facts = sum(isinstance(r["facts"], dict) and not r["problems"] for r in rows)
without = sum(r["facts"] is None and r["problems"] == ["no line of the facts file belongs to this run"] for r in rows)
print(len(rows), with_facts, without)'
}
check "--read: 13 records, 12 with their facts, one without" "13 12 1" \
  "$("$kadmar" --read "$tmp/storm/Informations.txt" 2>/dev/null | records)"
mkdir "$tmp/copied"
"$kadmar" --batch --folder "$tmp/copied" --name "older" >/dev/null 2>&1
cat "$tmp/copied/Informations.txt" "$tmp/storm/Informations.txt" >"$tmp/copied/old.txt"
check "--read of a copy behind another run, with --facts-file" "14 12 2" \
  "$("$kadmar" --read "$tmp/copied/old.txt" --facts-file "$tmp/storm/Informations.facts.jsonl" 2>/dev/null | records)"

# A run killed between its two writes (at the opening of the facts file, under the lock): its
# report stays without a line, which --read names; the runs around it keep their own lines.
if command -v strace >/dev/null && strace -f -qq -e trace=open,openat -o /dev/null true 2>/dev/null; then
  mkdir "$tmp/killed"
  "$kadmar" --batch --facts --folder "$tmp/killed" --name "before" >/dev/null 2>&1
  { strace -f -qq -o /dev/null -P "$tmp/killed/Informations.facts.jsonl" -e trace=open,openat \
      -e inject=open,openat:signal=SIGKILL \
      "$kadmar" --batch --facts --folder "$tmp/killed" --name "killed" >/dev/null; } 2>/dev/null
  check "killed at the seam: by SIGKILL" 137 $?
  "$kadmar" --batch --facts --folder "$tmp/killed" --name "after" >/dev/null 2>&1
  check "killed at the seam: each run its own line, the killed one none, named" \
    "before line-1 []|killed none ['no line of the facts file belongs to this run']|after line-2 []" \
    "$("$kadmar" --read "$tmp/killed/Informations.txt" 2>/dev/null | python3 -c '
import json, sys
lines = [json.loads(l)["facts"] for l in open(sys.argv[1])]
out = []
for r in map(json.loads, sys.stdin):
    which = "none" if r["facts"] is None else "line-%d" % (lines.index(r["facts"]) + 1)
    out.append("%s %s %s" % (r["organization"]["name"], which, r["problems"]))
print("|".join(out))' "$tmp/killed/Informations.facts.jsonl")"
fi

# Without --facts: no facts file, and the report's lines are the same in number.
mkdir "$tmp/plain"
"$kadmar" --batch --folder "$tmp/plain" --name x >/dev/null 2>&1
check "no facts file without --facts" "" "$(ls "$tmp/plain" | grep facts)"

# The record's facts are the facts line's facts.
mkdir "$tmp/record"
"$kadmar" --batch --facts --folder "$tmp/record" --name x >/dev/null 2>&1
mkdir "$tmp/none"
"$kadmar" --batch --facts --format jsonl --folder "$tmp/none" --name x >"$tmp/record.jsonl" 2>/dev/null
check "--format jsonl --facts writes no file" "" "$(ls "$tmp/none")"
same=$(python3 -c '
import json, sys
line = json.loads(open(sys.argv[1]).readline())
record = json.loads(open(sys.argv[2]).readline())
for facts in line["facts"], record["facts"]:  # the free space changes between runs
    for v in facts["volumes"] or []:
        v.pop("free_bytes", None)
print(line["facts"] == record["facts"], record["facts"]["software"] is None,
      record["facts"]["unknown"]["software"])' "$tmp/record/Informations.facts.jsonl" "$tmp/record.jsonl")
check "the record's facts as the line's" "True True not asked" "$same"

# --user names the account; --software lists the packages dpkg has.
"$kadmar" --batch --facts --user --software --folder "$tmp/record" --name x >/dev/null 2>&1
who=$(python3 -c '
import json, sys
line = json.loads(open(sys.argv[1]).read().splitlines()[-1])
print(line["user"]["name"] == sys.argv[2], len(line["facts"]["software"]) > 0)' \
  "$tmp/record/Informations.facts.jsonl" "$(id -un)")
check "--user and --software" "True True" "$who"
"$kadmar" --batch --facts --software --folder "$tmp/record" --name x >/dev/null 2>&1
again=$(python3 -c '
import json, sys
a, b = [json.loads(l) for l in open(sys.argv[1]).read().splitlines()[-2:]]
print(b["facts"]["software"], b["facts"]["unknown"]["software"],
      a["facts"]["software_sha256"] == b["facts"]["software_sha256"])' \
  "$tmp/record/Informations.facts.jsonl")
check "the same software list a second time: its hash alone" \
  "None the list last written to this file True" "$again"
if [ ! -x /usr/bin/rpm ] && command -v strace >/dev/null &&
  strace -f -qq -e trace=open,openat -o /dev/null true 2>/dev/null; then
  strace -f -qq -e trace=open,openat -o "$tmp/opens" "$kadmar" --batch --facts --software \
    --folder "$tmp/record" --name x >/dev/null 2>&1
  check "dpkg's status unchanged since the list was written: not read again" \
    "0 the list last written to this file" \
    "$(grep -c 'var/lib/dpkg/status' "$tmp/opens") $(python3 -c '
import json, sys
print(json.loads(open(sys.argv[1]).read().splitlines()[-1])["facts"]["unknown"]["software"])' \
      "$tmp/record/Informations.facts.jsonl")"
fi

# --capture: the sources and their facts, this machine's id and MAC addresses masked.
"$kadmar" --batch --facts --capture "$tmp/capture" --folder "$tmp/record" --name x >/dev/null 2>&1
check "--capture writes the facts it made" True "$(python3 -c '
import json, sys; print("identity" in json.load(open(sys.argv[1])))' "$tmp/capture/facts.json")"
kept=""
for value in $(cat /etc/machine-id /sys/class/net/*/address 2>/dev/null | grep -v '^00:00:00:00:00:00$'); do
  grep -rqiF -- "$value" "$tmp/capture" && kept="$kept masked-value-found"
done
check "--capture keeps no id or MAC address of this machine" "" "$kept"

# The boot-time root step on a made-up root: only the fields root alone may read, one line each,
# files of mode 0644; a field that is not one line of text is not copied; a link planted where
# the folder goes stops it.
if [ "$(id -u)" = 0 ]; then
  root=$tmp/root
  mkdir -p "$root/sys/class/dmi/id" "$root/run"
  printf 'PF0ABC01\n' >"$root/sys/class/dmi/id/product_serial"
  printf '0a1b2c3d-0000-4000-8000-00000000a1b2\n' >"$root/sys/class/dmi/id/product_uuid"
  printf 'bad\001serial\n' >"$root/sys/class/dmi/id/board_serial"
  printf 'LENOVO\n' >"$root/sys/class/dmi/id/sys_vendor"
  "$kadmar" --root-step "$root"
  check "root step: exit 0" 0 $?
  mkdir -p "$root/run/kadmar/health"
  check "root step: the fields root alone reads, nothing else" "product_serial product_uuid" \
    "$(ls "$root/run/kadmar/dmi" | tr '\n' ' ' | sed 's/ $//')"
  check "root step: one line, mode 644" "PF0ABC01 644" \
    "$(cat "$root/run/kadmar/dmi/product_serial") $(stat -c %a "$root/run/kadmar/dmi/product_serial")"
  planted=$tmp/planted
  mkdir -p "$planted/sys/class/dmi/id" "$planted/run" "$tmp/elsewhere"
  cp "$root/sys/class/dmi/id/product_serial" "$planted/sys/class/dmi/id/"
  ln -s "$tmp/elsewhere" "$planted/run/kadmar"
  "$kadmar" --root-step "$planted" 2>/dev/null
  check "root step: a planted link stops it" "1 0" "$? $(ls "$tmp/elsewhere" | wc -l)"
  # Each disk's verdict from its answer (a made-up root holds the answers as files); a disk that
  # gave none is "not supported"; a disk gone since loses its file; no loop device is asked.
  mkdir -p "$root/sys/block/sda" "$root/sys/block/nvme0n1" "$root/sys/block/vdb" \
    "$root/sys/block/loop0" "$root/smart/sda" "$root/smart/nvme0n1"
  python3 -c '
import sys
d = bytearray(22); d[0], d[1], d[3], d[7], d[8], d[9], d[17], d[19] = 0x72, 1, 0x1d, 14, 9, 12, 0x4f, 0xc2
open(sys.argv[1] + "/smart/sda/ata_sense", "wb").write(bytes(d))
log = bytearray(512); log[0] = 0x08
open(sys.argv[1] + "/smart/nvme0n1/nvme_log", "wb").write(bytes(log))' "$root"
  printf 'good\n' >"$root/run/kadmar/health/sdz"
  "$kadmar" --root-step "$root"
  check "root step: each disk's health" "nvme0n1=failing sda=good vdb=not supported" \
    "$(cd "$root/run/kadmar/health" && for f in *; do printf '%s=%s ' "$f" "$(cat "$f")"; done | sed 's/ $//')"
  # --readers: the files for one group only, replaced whole (a reader holding the old file
  # keeps what it read).
  gid=$(getent group | awk -F: '$3 != 0 { print $3; exit }')
  group=$(getent group "$gid" | cut -d: -f1)
  "$kadmar" --root-step "$root" --readers "$group"
  check "root step --readers: mode 640, the group's" "640 $gid 640 $gid" \
    "$(stat -c '%a %g' "$root/run/kadmar/dmi/product_serial") $(stat -c '%a %g' "$root/run/kadmar/health/sda")"
  "$kadmar" --root-step "$root" --readers no-such-group-kadmar 2>/dev/null
  check "root step --readers: a group that does not exist is a usage error" 2 $?
  "$kadmar" --readers "$group" --batch --folder "$tmp/plain" --name x 2>/dev/null
  check "--readers without --root-step is a usage error" 2 $?
fi
unit=$(dirname "$0")/../../packaging/kadmar-facts.service
if command -v systemd-analyze >/dev/null; then
  sed "s|/usr/bin/kadmar|$kadmar|" "$unit" >"$tmp/kadmar-facts.service"
  check "the unit passes systemd-analyze verify" "" \
    "$(systemd-analyze verify --man=no "$tmp/kadmar-facts.service" 2>&1)"
else
  echo "SKIP: the unit's check: no systemd-analyze (tools/setup.sh test installs it)"
fi

# Light: without --facts the run opens none of the facts' sources.
if command -v strace >/dev/null && strace -f -qq -e trace=open,openat -o /dev/null true 2>/dev/null; then
  strace -f -qq -e trace=open,openat -o "$tmp/opens" "$kadmar" --batch --folder "$tmp/plain" --name x \
    >/dev/null 2>&1
  check "no facts source opened without --facts, nor the CUPS client" "" \
    "$(grep -E '/sys/firmware|/sys/class/dmi|/sys/class/drm|/run/udev|/sys/class/net|/etc/machine-id|libcups' "$tmp/opens")"
  # With --facts and a print server named, the client is loaded (for the printers).
  CUPS_SERVER=$tmp/no-server.sock strace -f -qq -e trace=open,openat -o "$tmp/opens" \
    "$kadmar" --batch --facts --folder "$tmp/plain" --name x >/dev/null 2>&1
  check "--facts with a print server named loads the CUPS client" yes \
    "$(grep -q 'libcups.so.2' "$tmp/opens" && echo yes)"
  strace -f -qq -e trace=open,openat -o "$tmp/opens" "$kadmar" --batch --facts --folder "$tmp/plain" \
    --name x >/dev/null 2>&1
  check "the facts sources opened with --facts" 1 "$(grep -c '/etc/machine-id' "$tmp/opens")"
fi

[ "$failures" = 0 ] && echo "facts: all checks passed"
exit $((failures > 0))
