#!/usr/bin/env bash
# -o FILE: the records replace FILE whole or not at all; the report is never replaced.
set -uo pipefail
kadmar=$(realpath "$1")
golden=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/kadmar-output-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$here/check.sh"
cd "$tmp" || exit 1
cp "$golden" Informations.txt
leftovers() { find "$tmp" -name '.*.tmp' | wc -l; }
fresh() { printf 'old page\n' >out; chmod 0644 out; }

# Runs that end well put the new file in place, byte for byte what standard output gets, with
# the old file's permissions; runs that fail leave the old one. FORMAT|ARGS|STATUS|FILE AFTER
while IFS='|' read -r name args status after; do
  fresh
  chmod 0640 out
  # shellcheck disable=SC2086
  "$kadmar" $args -o out 2>err <Informations.txt
  check "$name: status" "$status" $?
  if [ "$after" = new ]; then
    # shellcheck disable=SC2086
    "$kadmar" $args >want 2>/dev/null <Informations.txt
    check "$name: FILE is what standard output gets" yes "$(cmp -s out want && echo yes)"
    check "$name: FILE keeps its permissions" 640 "$(stat -c %a out)"
  else
    check "$name: FILE as it was" "old page" "$(cat out)"
  fi
  check "$name: no temporary file" 0 "$(leftovers)"
done <<'CASES'
jsonl|--read Informations.txt|0|new
csv for Excel|--read Informations.txt --format csv --excel|0|new
html|--read Informations.txt --format html|0|new
an unreadable input among others|--read Informations.txt missing.txt|2|old
standard input|--read -|0|new
CASES

# No FILE before: created with the usual permissions (the umask's), not the temporary file's.
rm -f out
(umask 022; "$kadmar" --read Informations.txt --output=out 2>/dev/null)
check "--output=FILE creates FILE" 644 "$(stat -c %a out)"

# --batch --format: this run's record in FILE; the report is not touched.
size=$(stat -c %s Informations.txt)
env -u DISPLAY timeout 60 "$kadmar" --batch --name 'ООО «Уфа»' --format jsonl -o rec.jsonl 2>/dev/null
check "--batch --format -o: the record" 1 "$(grep -c '"organization":{"name":"ООО «Уфа»"' rec.jsonl)"
check "--batch --format -o: the report not appended to" "$size" "$(stat -c %s Informations.txt)"

# Never the report: -o without --format, or with --into, is a usage error that touches nothing.
for args in "--batch" "--read Informations.txt --into $tmp/db.sqlite"; do
  # shellcheck disable=SC2086
  env -u DISPLAY timeout 60 "$kadmar" $args -o new.txt 2>err
  check "-o with $args: usage error" 2 $?
  check "-o with $args: no file made" "no" "$([ -e new.txt ] || [ -e db.sqlite ] && echo yes || echo no)"
done
check "the report untouched" "$size" "$(stat -c %s Informations.txt)"

# A FILE in a folder that does not exist: said, status 2.
"$kadmar" --read Informations.txt -o nowhere/out 2>err
check "-o into a missing folder: status" 2 $?
check "-o into a missing folder: said" 1 "$(grep -c 'cannot write nowhere/out' err)"

# -o, and the optional libraries a run needs: a missing one is said with its package.
# A missing optional library (a machine without it: the program's loader told to find none)
# names its package in one line and leaves no output file. WITHOUT|ARGS|PACKAGE|FILE
while IFS='|' read -r without args package made; do
  rm -f "$made"
  # shellcheck disable=SC2086
  KADMAR_WITHOUT_LIBRARIES=$without "$kadmar" $args 2>err >/dev/null
  check "without $without: status" 2 $?
  check "without $without: one line naming $package" "1 1" \
    "$(wc -l <err) $(grep -c "install the package $package\$" err)"
  check "without $without: no $made" no "$([ -e "$made" ] && echo yes || echo no)"
  check "without $without: no temporary file" 0 "$(leftovers)"
done <<CASES
libsqlite3.so.0|--read Informations.txt --into $tmp/inventory.db|libsqlite3-0|inventory.db
libpq.so.5|--read Informations.txt --into postgresql://kadmar@127.0.0.1:1/none|libpq5|none
libxlsxwriter.so.4:libxlsxwriter.so|--read Informations.txt --format xlsx -o book.xlsx|libxlsxwriter4|book.xlsx
CASES
# --fonts without the CUPS client: the report still written, the fonts' absence said, status 1.
mkdir nocups
KADMAR_WITHOUT_LIBRARIES=libcups.so.2 env -u DISPLAY timeout 60 "$kadmar" --batch --fonts --quiet \
  --folder nocups --name X 2>err
check "--fonts without the CUPS client: status" 1 $?
check "--fonts without the CUPS client: said with its package" 1 "$(grep -c 'install the package libcups2$' err)"
check "--fonts without the CUPS client: the report written" yes "$([ -s nocups/Informations.txt ] && echo yes)"

# Killed half-way: the input is a pipe that stops after the first run, so the program is seen
# with its temporary file, then gets the signal. The old file stays whole and the temporary
# file goes with the process, which ends by the signal as before. (A background job of a script
# starts with SIGINT ignored, which the program keeps: python puts it back to the default.)
head -c 2000 Informations.txt >first
for sig in TERM INT HUP; do
  fresh
  mkfifo pipe
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
    "$kadmar" --read pipe -o out 2>/dev/null &
  pid=$!
  exec 3>pipe
  cat first >&3
  for _ in $(seq 100); do [ "$(leftovers)" = 1 ] && break; sleep 0.05; done
  check "SIG$sig: the temporary file while it runs" 1 "$(leftovers)"
  kill -"$sig" "$pid"
  wait "$pid"
  ended=$?
  check "SIG$sig: ends by the signal" "$((128 + $(kill -l "$sig")))" "$ended"
  exec 3>&-
  rm -f pipe
  check "SIG$sig: FILE as it was" "old page" "$(cat out)"
  check "SIG$sig: no temporary file" 0 "$(leftovers)"
done

# The disk fills half-way: the write fails, the old file stays, nothing is left beside it.
if unshare -m true 2>/dev/null; then
  mkdir made
  env -u DISPLAY timeout 60 "$kadmar" --batch --folder made --name 'ООО «Уфа»' 2>/dev/null
  python3 "$here/make_runs.py" made/Informations.txt 300 big.txt
  mkdir small
  unshare -m bash -c '
    mount -t tmpfs -o size=64k tmpfs small || exit 77
    printf "old page\n" >small/out
    "$1" --read big.txt -o small/out 2>err
    echo "status $?"
    cat small/out
    find small -name ".*.tmp" | wc -l' _ "$kadmar" >full
  check "a full disk: status, FILE as it was, no temporary file" "status 2|old page|0" \
    "$(paste -sd'|' full)"
  check "a full disk: said" 1 "$(grep -c 'No space left on device' err)"
else
  echo "skip a full disk: no mount namespace here"
fi

[ "$failures" -eq 0 ]
