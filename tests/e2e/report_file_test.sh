#!/usr/bin/env bash
# End to end: the report file under attack. A lock held by another program, a FIFO, a full disk,
# termination signals during 10 MB lines, paths that are not UTF-8, a KOI8-R locale, a folder
# deeper than PATH_MAX, a folder named like an option, closed and broken standard streams, a
# mount whose name holds CR LF. Root-only cases (mount namespaces) are skipped otherwise.
set -uo pipefail
. "$(dirname "$0")/../support/conditions.sh"
own_host_name "$0" "$@"
kadmar=$(realpath "$1")
wide=$(realpath "$2")  # the same batch run, with fields wider than a command line can carry
tmp=$(mktemp -d /tmp/kadmar-file-XXXXXX)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
. "$(dirname "$0")/check.sh"
# The program speaks the locale's language: these checks read its English.
export LC_ALL=C.UTF-8
unset LANGUAGE
report() { iconv -f CP1251 -t UTF-8 "$1"; }
wait_for() {  # wait_for SECONDS COMMAND...: polls every 0.05 s
  local n=$(($1 * 20)); shift
  while [ $n -gt 0 ]; do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; n=$((n - 1)); done
  return 1
}
# Holds the report's lock byte (2^62) of FILE for SECONDS, as another program would: "posix"
# as Wine takes it for a Windows program, "ofd" as a Linux run does. Ready when FILE.held exists.
hold_lock() {  # hold_lock FILE posix|ofd SECONDS
  perl -e '
    my ($file, $kind, $secs) = @ARGV;
    open(my $f, ">>", $file) or die "open: $!";
    my $cmd = $kind eq "ofd" ? 37 : 6;  # F_OFD_SETLK, F_SETLK
    my $fl = pack("s s x4 q q i x4", 1, 0, 1 << 62, 1, 0);  # F_WRLCK, SEEK_SET, start, len, pid
    fcntl($f, $cmd, $fl) or die "lock: $!";
    open(my $r, ">", "$file.held"); close $r;
    sleep $secs;' "$@" &
  pids+=($!)
  wait_for 10 test -e "$1.held"
}
# Every line of FILE ends in CR LF, and a line wider than 1000 bytes is one of the five field
# lines whole: its label, then WIDTH times one character. Prints the number of bad lines.
torn_lines() {  # torn_lines FILE WIDTH
  perl -e '
    my ($file, $w) = @ARGV; my $bad = 0;
    my %labels = map { $_ => 1 } (14, 6, 8);
    open(my $f, "<", $file) or die; binmode $f; local $/ = "\r\n";
    while (my $l = <$f>) {
      if ($l !~ /\r\n\z/) { $bad++; next }
      next if length($l) <= 1000;
      my $label = length($l) - 2 - $w;
      my $tail = substr($l, $label, $w);
      $bad++ unless $labels{$label} && $tail eq substr($tail, 0, 1) x $w;
    }
    print $bad;' "$1" "$2"
}
runs_in() { report "$1" | grep -c 'Сведения об организации'; }
rules_in() { report "$1" | grep -c '^ =\{65\} '; }

# --- Another program holds the lock: the run waits its --lock-wait, then writes, says so, and
# its status says that its record may be mixed with another's. ---
mkdir "$tmp/lock"
for kind in posix ofd; do
  file="$tmp/lock/Informations.txt"; rm -f "$file" "$file.held"
  hold_lock "$file" $kind 8 || echo "FAIL: the $kind holder did not start"
  start=$(date +%s%N)
  "$kadmar" --batch --folder "$tmp/lock" --lock-wait 2 >"$tmp/stdout" 2>"$tmp/stderr"
  check "$kind lock held: exit status" 1 $?
  took=$((($(date +%s%N) - start) / 1000000))
  check "$kind lock held: waited its two seconds, not the holder's eight" yes \
    "$([ $took -ge 2000 ] && [ $took -lt 7000 ] && echo yes || echo "no ($took ms)")"
  check "$kind lock held: said once" \
    "kadmar: $file still locked by another run after 2 s; writing without the lock" \
    "$(cat "$tmp/stderr")"
  check "$kind lock held: the run is written whole" "1 1" "$(runs_in "$file") $(rules_in "$file")"
  kill "${pids[-1]}" 2>/dev/null; wait "${pids[-1]}" 2>/dev/null
done
# A holder that lets go within the wait: the run waits for it, says nothing, and comes after.
file="$tmp/lock/Informations.txt"; rm -f "$file" "$file.held"
hold_lock "$file" ofd 2
start=$(date +%s%N)
"$kadmar" --batch --folder "$tmp/lock" --lock-wait 30 >"$tmp/stdout" 2>"$tmp/stderr"
check "lock let go: exit status" 0 $?
took=$((($(date +%s%N) - start) / 1000000))
check "lock let go: the run waited for it" yes "$([ $took -ge 1500 ] && echo yes || echo "no ($took ms)")"
check "lock let go: nothing said" "" "$(cat "$tmp/stderr")"
# A termination signal while the run waits for the lock: the run is gathered, so it is written
# whole once the holder lets go, and then the program ends with 128 + 15.
rm -f "$file" "$file.held"
hold_lock "$file" ofd 2
"$kadmar" --batch --folder "$tmp/lock" --lock-wait 30 >/dev/null 2>"$tmp/stderr" &
run=$!
sleep 0.5
kill -TERM $run
wait $run
check "SIGTERM while waiting for the lock: 128 + 15" 143 $?
check "SIGTERM while waiting for the lock: the run written whole" "1 1" "$(runs_in "$file") $(rules_in "$file")"
check "SIGTERM while waiting for the lock: nothing said" "" "$(cat "$tmp/stderr")"
kill "${pids[-1]}" 2>/dev/null; wait "${pids[-1]}" 2>/dev/null

# --- A termination signal while the run gathers (here: waiting for a print server that never
# answers): the lines gathered so far are appended whole, under the lock, then 128 + 15. ---
if command -v python3 >/dev/null; then
  mkdir "$tmp/gather"
  file="$tmp/gather/Informations.txt"
  # Accepts, says so in the file named first, and never answers.
  python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(4); s.settimeout(0.2)
print(s.getsockname()[1], flush=True)
clients, end = [], time.time() + 30
while time.time() < end:
    try:
        clients.append(s.accept()[0])
        open(sys.argv[1], "w").close()
    except socket.timeout: pass
' "$tmp/gather/asked" >"$tmp/gather/port" &
  pids+=($!)
  wait_for 10 test -s "$tmp/gather/port"
  # Another run holds the lock when the signal comes: the handler waits for it too.
  hold_lock "$file" posix 2
  CUPS_SERVER=127.0.0.1:$(cat "$tmp/gather/port") "$kadmar" --batch --folder "$tmp/gather" \
    --fonts --lock-wait 30 >/dev/null 2>"$tmp/stderr" &
  run=$!
  wait_for 10 test -e "$tmp/gather/asked" || echo "FAIL: the run never asked the print server"
  kill -TERM $run
  wait $run
  check "SIGTERM while gathering: 128 + 15" 143 $?
  check "SIGTERM while gathering: every line ends in CR LF, the file too" "$(wc -l <"$file") 0d0a" \
    "$(tr -cd '\r' <"$file" | wc -c) $(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')"
  check "SIGTERM while gathering: the lines up to the font header" \
    " _______________________ Доступные шрифты_______________________ " \
    "$(report "$file" | tail -1 | tr -d '\r')"
  check "SIGTERM while gathering: one run, without its closing rule" "1 0" \
    "$(runs_in "$file") $(rules_in "$file")"
  "$kadmar" --read "$file" >"$tmp/records"
  check "SIGTERM while gathering: read back as one run cut short" "1 1 false" \
    "$? $(wc -l <"$tmp/records") $(grep -o '"complete":[a-z]*' "$tmp/records" | cut -d: -f2)"
  check "SIGTERM while gathering: nothing said" "" "$(cat "$tmp/stderr")"
else
  echo "SKIP: SIGTERM while gathering needs python3 for its print server"
fi

# --- A FIFO named Informations.txt: never waited for, never written, the run ends. ---
mkdir "$tmp/fifo"; mkfifo "$tmp/fifo/Informations.txt"
timeout 20 "$kadmar" --batch --folder "$tmp/fifo" --tell >"$tmp/stdout" 2>"$tmp/stderr"
check "FIFO without a reader: exit status" 1 $?
# The writer's message once, with the count of the lines it stands for.
lines=$(grep -oP '^Запись в файл : .*  не удачно \(\K[0-9]+(?= times\)$)' "$tmp/stderr")
check "FIFO without a reader: one message for every line" yes "$([ "${lines:-0}" -gt 30 ] && echo yes)"
check "FIFO without a reader: not a created file" "Файл создать не удалось" "$(tail -2 "$tmp/stderr" | head -1)"
check "FIFO without a reader: summed up" \
  "kadmar: $lines lines not written to $tmp/fifo/Informations.txt: No such device or address" \
  "$(tail -1 "$tmp/stderr")"
exec 4<>"$tmp/fifo/Informations.txt"  # a reader (and a writer, so reading it never ends)
timeout 20 "$kadmar" --batch --folder "$tmp/fifo" >"$tmp/stdout" 2>"$tmp/stderr"
check "FIFO with a reader: exit status" 1 $?
check "FIFO with a reader: summed up" \
  "kadmar: $lines lines not written to $tmp/fifo/Informations.txt: Not a regular file" \
  "$(tail -1 "$tmp/stderr")"
check "FIFO with a reader: it got nothing" 0 "$(timeout 1 cat <&4 | wc -c)"
exec 4<&-
check "FIFO: still a FIFO" yes "$([ -p "$tmp/fifo/Informations.txt" ] && echo yes)"

# --- Paths are bytes. ---
mkdir "$tmp/bytes" "$tmp/bytes/caf"$'\xe9' "$tmp/bytes/caf"$'\xef\xbf\xbd'
(cd "$tmp/bytes" && "$kadmar" --batch --folder "caf"$'\xe9' --tell >"$tmp/stdout" 2>"$tmp/stderr")
check "non-UTF-8 folder: exit status" 0 $?
check "non-UTF-8 folder: its own file" "1 1" \
  "$(runs_in "$tmp/bytes/caf"$'\xe9'/Informations.txt) $(rules_in "$tmp/bytes/caf"$'\xe9'/Informations.txt)"
check "non-UTF-8 folder: not the look-alike" no \
  "$([ -e "$tmp/bytes/caf"$'\xef\xbf\xbd'/Informations.txt ] && echo yes || echo no)"
check "non-UTF-8 folder: the message names it by its bytes" \
  "Создан файл caf"$'\xe9'"/Informations.txt" "$(cat "$tmp/stdout")"

if locale -a 2>/dev/null | grep -qix 'ru_RU.koi8r'; then
  koi() { printf %s "$1" | iconv -f UTF-8 -t KOI8-R; }
  folder=$(koi "Папка")
  mkdir "$tmp/koi" "$tmp/koi/$folder"
  (cd "$tmp/koi" && LANG=ru_RU.KOI8-R LC_ALL=ru_RU.KOI8-R "$kadmar" --batch --folder "$folder" \
    --name "$(koi 'ООО Ромашка')" --address "$(koi 'ул. Мира')" --tell >"$tmp/stdout" 2>"$tmp/stderr")
  check "KOI8-R: exit status" 0 $?
  check "KOI8-R: the folder named in KOI8-R holds the report" 1 "$(runs_in "$tmp/koi/$folder/Informations.txt")"
  check "KOI8-R: the name as typed, in Windows-1251" " Наименование ООО Ромашка" \
    "$(report "$tmp/koi/$folder/Informations.txt" | sed -n 2p | tr -d '\r')"
  check "KOI8-R: the address as typed" " Адрес: ул. Мира" \
    "$(report "$tmp/koi/$folder/Informations.txt" | sed -n 6p | tr -d '\r')"
  check "KOI8-R: the message in the terminal's KOI8-R" "Создан файл Папка/Informations.txt" \
    "$(iconv -f KOI8-R -t UTF-8 "$tmp/stdout")"
else
  echo "SKIP KOI8-R: the locale ru_RU.KOI8-R is not generated (tools/setup.sh makes it)"
fi

# A folder deeper than PATH_MAX: the current folder and --folder both reach it.
name=$(printf 'd%.0s' {1..250})
(
  cd "$tmp" && mkdir long && cd long
  for i in $(seq 20); do mkdir "$name" && cd "$name"; done
  "$kadmar" --batch --tell >"$tmp/stdout" 2>"$tmp/stderr"
  echo $? >"$tmp/status"
)
deep="$tmp/long$(for i in $(seq 20); do printf '/%s' "$name"; done)"
check "folder beyond PATH_MAX: its length" yes "$([ ${#deep} -gt 4096 ] && echo yes)"
check "folder beyond PATH_MAX as the current folder: exit status" 0 "$(cat "$tmp/status")"
check "folder beyond PATH_MAX: the message" "Создан файл $deep/Informations.txt" "$(cat "$tmp/stdout")"
"$kadmar" --batch --folder "$deep" >/dev/null 2>"$tmp/stderr"
check "folder beyond PATH_MAX as --folder: exit status" 0 $?
runs=$(cd "$tmp/long" && for i in $(seq 20); do cd "$name"; done && report Informations.txt | grep -c 'Сведения об организации')
check "folder beyond PATH_MAX: both runs in it" 2 "$runs"

# A folder named like an option reaches xdg-open as an absolute path; what the opener says goes
# to /dev/null, not after the prompt.
mkdir -p "$tmp/open/bin" "$tmp/open/work/-x" "$tmp/open/empty"
printf '#!/bin/sh\necho opener says >&2; echo opener out\nprintf "%%s\\n" "$@" >"%s/open/args"\n' "$tmp" >"$tmp/open/bin/xdg-open"
chmod +x "$tmp/open/bin/xdg-open"
(cd "$tmp/open/work" && DISPLAY=:7391 PATH="$tmp/open/bin:$PATH" "$kadmar" --batch --folder=-x --open \
  >"$tmp/open/out" 2>&1)
check "--folder=-x --open: exit status" 0 $?
wait_for 5 test -s "$tmp/open/args"
check "--folder=-x --open: xdg-open gets one absolute path" "$tmp/open/work/-x/Informations.txt" \
  "$(cat "$tmp/open/args" 2>/dev/null)"
sleep 0.2
check "--open: the opener's words are not the program's" "" "$(cat "$tmp/open/out")"
# --open tells the truth: no display, or no opener, is a note and exit status 1.
while IFS='|' read -r name env note; do
  rm -f "$tmp/open/args"
  (cd "$tmp/open/work" && env -u DISPLAY -u WAYLAND_DISPLAY $env "$kadmar" --batch --folder=-x --open \
    >/dev/null 2>"$tmp/open/err")
  check "--open, $name: exit status" 1 $?
  check "--open, $name: the note" "kadmar: cannot open the report: $note" "$(cat "$tmp/open/err")"
  check "--open, $name: no opener run" no "$([ -e "$tmp/open/args" ] && echo yes || echo no)"
done <<CASES
no display|PATH=$tmp/open/bin:$PATH|no display (DISPLAY and WAYLAND_DISPLAY are not set)
no opener|DISPLAY=:7391 PATH=$tmp/open/empty|xdg-open is not installed
CASES

# --- Standard streams closed or broken. ---
mkdir "$tmp/streams"
display=
if command -v Xvfb >/dev/null; then
  exec 3>"$tmp/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  exec 3>&-
  wait_for 10 test -s "$tmp/display" && display=:$(head -1 "$tmp/display")
fi
[ -n "$display" ] || echo "SKIP streams with a display: no Xvfb"
for closed in '>&-' '2>&-' '<&- >&- 2>&-'; do
  rm -f "$tmp/streams/Informations.txt"
  eval "DISPLAY=$display timeout 30 \"$kadmar\" --batch --folder \"$tmp/streams\" --tell >\"$tmp/stdout\" $closed"
  check "standard streams $closed: exit status" 0 $?
  check "standard streams $closed: a whole report, no message in it" "1 1 0" \
    "$(runs_in "$tmp/streams/Informations.txt") $(rules_in "$tmp/streams/Informations.txt") $(report "$tmp/streams/Informations.txt" | grep -c 'Создан файл')"
done
DISPLAY=$display timeout 30 "$kadmar" --batch --folder "$tmp/missing" 2>&-
check "standard error closed, every line failing: exit status" 1 $?
status=$(timeout 30 "$kadmar" --batch --folder "$tmp/missing" 2>&1 >/dev/null | head -c1 >/dev/null; echo "${PIPESTATUS[0]}")
check "standard error's reader gone: the run goes to its end" 1 "$status"
status=$(timeout 30 "$kadmar" --batch --folder "$tmp/streams" --tell | true; echo "${PIPESTATUS[0]}")
check "standard output's reader gone: exit status" 0 "$status"

# --- SIGTERM while 10 MB lines are written: every line whole, the run stops with 128 + 15. ---
width=10485760
mkdir "$tmp/term"
file="$tmp/term/Informations.txt"
start=$(date +%s%N)
"$wide" $width --batch --folder "$tmp/term" >/dev/null 2>&1
whole=$((($(date +%s%N) - start) / 1000000))
check "10 MB fields: a whole run" "0 1 1" "$(torn_lines "$file" $width) $(runs_in "$file") $(rules_in "$file")"
header=$(head -c 200 "$file" | head -1 | wc -c)  # the organization header with its CR LF
kills=0 mid_line=0 torn=0 statuses=
for try in $(seq 16); do
  rm -f "$file"
  "$wide" $width --batch --folder "$tmp/term" >/dev/null 2>&1 &
  run=$!
  if [ $((try % 2)) = 0 ]; then
    # At a random moment of the run.
    sleep "$(awk -v r=$RANDOM -v t=$whole 'BEGIN { printf "%.3f", r / 32768 * t / 1000 }')"
    kill -TERM $run 2>/dev/null
  else
    # The moment the first wide line is seen half-written: the signal comes during its write.
    seen=$(perl -e '
      my ($file, $pid, $from, $to) = @ARGV;
      for (my $i = 0; $i < 20000000; $i++) {
        my $s = -s $file // 0;
        if ($s > $from && $s < $to) { kill "TERM", $pid; print $s; exit }
        exit unless kill 0, $pid;
      }' "$file" $run $header $((header + 14 + width + 2)))
    [ -n "$seen" ] && mid_line=$((mid_line + 1))
  fi
  wait $run
  status=$?
  statuses="$statuses $status"
  [ $status = 143 ] && kills=$((kills + 1))
  [ -e "$file" ] && [ "$(torn_lines "$file" $width)" != 0 ] && torn=$((torn + 1))
done
echo "     SIGTERM: 16 tries, $kills stopped by it (seen mid-line $mid_line times); statuses:$statuses"
check "SIGTERM during 10 MB lines: no torn line" 0 $torn
check "SIGTERM during 10 MB lines: each run either whole (0) or stopped with 128 + 15" "" \
  "$(tr ' ' '\n' <<<"$statuses" | grep -v -e '^$' -e '^0$' -e '^143$')"
check "SIGTERM during 10 MB lines: some were stopped" yes "$([ $kills -gt 0 ] && echo yes)"

# --- Root only: a full disk, and a mount whose name holds CR LF, in a private mount namespace. ---
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  mkdir "$tmp/full"
  unshare -m bash -c '
    tmp=$1 wide=$2
    mount -t tmpfs -o size=128k kadmar-full "$tmp/full" || exit 99
    head -c 94000 /dev/zero >"$tmp/full/filler"
    "$wide" 9000 --batch --folder "$tmp/full" >/dev/null 2>"$tmp/full-stderr"
    echo $? >"$tmp/full-status"
    cp "$tmp/full/Informations.txt" "$tmp/full-after-first"
    rm "$tmp/full/filler"
    "$wide" 9000 --batch --folder "$tmp/full" >/dev/null 2>>"$tmp/full-stderr"
    echo $? >>"$tmp/full-status"
    cp "$tmp/full/Informations.txt" "$tmp/full-after-second"
  ' _ "$tmp" "$wide"
  check "full disk: exit statuses (the one that hit it, the one after)" "1 0" "$(echo $(cat "$tmp/full-status"))"
  check "full disk: no partial line" 0 "$(torn_lines "$tmp/full-after-first" 9000)"
  check "full disk: the failure says why" yes \
    "$(grep -q '^kadmar: [0-9]* lines\? not written to .*: No space left on device$' "$tmp/full-stderr" && echo yes)"
  first=$(stat -c %s "$tmp/full-after-first")
  tail -c +$((first + 1)) "$tmp/full-after-second" >"$tmp/full-second-run"
  check "full disk: the next run whole, from its header to its closing rule" "0 1 1" \
    "$(torn_lines "$tmp/full-second-run" 9000) $(runs_in "$tmp/full-second-run") $(rules_in "$tmp/full-second-run")"
  check "full disk: the next run begins on a line of its own" \
    " ______________________ Сведения об организации______________________ " \
    "$(report "$tmp/full-second-run" | head -1 | tr -d '\r')"

  # A mount point is text read from the machine, as a label is: CR LF in it forges no line.
  forged=$'a\r\n ИНН: 666'
  mkdir -p "$tmp/crlf/$forged"
  unshare -m bash -c '
    mount -t tmpfs -o size=64k kadmar-crlf "$1/crlf/$2" || exit 99
    "$3" --batch --folder "$1/crlf" --inn 77 >/dev/null 2>&1' _ "$tmp" "$forged" "$kadmar"
  file="$tmp/crlf/Informations.txt"
  check "CR LF in a mount point: one ИНН line, the run's own" " ИНН: 77" \
    "$(report "$file" | tr -d '\r' | grep '^ ИНН: ')"
  check "CR LF in a mount point: one drive line with it" 1 "$(report "$file" | grep -c "Диск: $tmp/crlf/a?? ИНН: 666")"
  check "CR LF in a mount point: every CR is a line's end" "$(wc -l <"$file")" "$(tr -cd '\r' <"$file" | wc -c)"

  # A volume label with CR LF in it, as udev names it under /dev/disk/by-label ("\x0d\x0a"):
  # an ext4 image on a loop device, the link put into a /dev of the namespace's own.
  if command -v mkfs.ext4 >/dev/null && [ -e /dev/loop-control ]; then
    mkdir -p "$tmp/label/mnt" "$tmp/label/upper/disk/by-label" "$tmp/label/work"
    truncate -s 8M "$tmp/label/img"
    mkfs.ext4 -q -L $'a\r\n ИНН: 6' "$tmp/label/img"
    unshare -m bash -c '
      tmp=$1
      mount -o loop "$tmp/label/img" "$tmp/label/mnt" || exit 99
      dev=$(findmnt -n -o SOURCE "$tmp/label/mnt")
      ln -s "../../${dev#/dev/}" "$tmp/label/upper/disk/by-label/a\x0d\x0a\x20\xd0\x98\xd0\x9d\xd0\x9d:\x206"
      mount -t overlay kadmar-dev -o "lowerdir=/dev,upperdir=$tmp/label/upper,workdir=$tmp/label/work" /dev || exit 99
      "$2" --batch --folder "$tmp/label" --inn 77 >/dev/null 2>&1' _ "$tmp" "$kadmar"
    file="$tmp/label/Informations.txt"
    check "CR LF in a label: one ИНН line, the run's own" " ИНН: 77" "$(report "$file" | tr -d '\r' | grep '^ ИНН: ')"
    check "CR LF in a label: one drive line with it" 1 "$(report "$file" | grep -c $'Имя :    a?? ИНН: 6\t')"
  else
    echo "SKIP CR LF in a label: no mkfs.ext4 or loop devices"
  fi
else
  echo "SKIP full disk and CR LF mount: they need root and mount namespaces"
fi

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
