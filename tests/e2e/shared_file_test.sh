#!/usr/bin/env bash
# End to end: many runs started together on one Informations.txt, as a roll-out to many machines
# does: Linux runs (some with a loopback scan, some with 1 MB fields) and, given the Windows
# program, Windows runs under Wine. Every run is there, and each run's lines stand together from
# its organization header to its closing rule.
#   shared_file_test.sh KADMAR WIDE_RUN [KADMAR.EXE WINE_RUN] [LINUX_RUNS] [WINE_RUNS]
set -uo pipefail
kadmar=$(realpath "$1")
wide=$(realpath "$2")  # the batch run with fields wider than a command line
exe=${3:-}
wine_run=${4:-}
linux_runs=${5:-40}
wine_runs=${6:-4}
[ -n "$exe" ] || wine_runs=0
tmp=$(mktemp -d /tmp/kadmar-shared-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"

mkdir "$tmp/shared"
file="$tmp/shared/Informations.txt"
megabyte=1048576
# Run i: every 5th scans the loopback net, every 10th (from the 3rd) has 1 MB fields whose width
# (1 MB + i) names it; every other run is named by --name. All wait for the lock as long as it
# takes, so a run that says it gave up is a failure.
expected=()
pids=()
for i in $(seq 1 "$linux_runs"); do
  scan=()
  [ $((i % 5)) = 0 ] && scan=(--scan --ip 127.0.0. --count 20)
  if [ $((i % 10)) = 3 ]; then
    expected+=("wide $((megabyte + i))")
    "$wide" $((megabyte + i)) --batch --folder "$tmp/shared" --lock-wait 600 "${scan[@]}" \
      >"$tmp/out-$i" 2>"$tmp/err-$i" &
  else
    expected+=("linux-$i")
    "$kadmar" --batch --folder "$tmp/shared" --name "linux-$i" --lock-wait 600 "${scan[@]}" \
      >"$tmp/out-$i" 2>"$tmp/err-$i" &
  fi
  pids+=($!)
done
winfolder="Z:$(tr / '\\' <<<"$tmp/shared")"
for i in $(seq 1 "$wine_runs"); do
  scan=()
  [ "$i" = 1 ] && scan=(--scan --ip 127.0.0. --count 20)
  # A Windows command line holds 32767 characters: wide fields, but not 1 MB.
  expected+=("windows-$i")
  "$wine_run" "$exe" --batch --folder "$winfolder" --name "windows-$i" \
    --address "$(head -c 8000 /dev/zero | tr '\0' a)" --lock-wait 600 "${scan[@]}" \
    >"$tmp/out-w$i" 2>"$tmp/err-w$i" &
  pids+=($!)
done
statuses=()
for p in "${pids[@]}"; do
  wait "$p"
  statuses+=($?)
done
echo "     $linux_runs Linux runs and $wine_runs Windows runs under Wine, one file: $(stat -c %s "$file") bytes"

check "every run's exit status is 0" "" "$(printf '%s\n' "${statuses[@]}" | grep -vx 0 | sort | uniq -c)"
check "no run gave up waiting for the lock" "" "$(cat "$tmp"/err-* | grep -a 'locked by another run')"
check "every line ends in CR LF" "$(wc -l <"$file")" "$(tr -cd '\r' <"$file" | wc -c)"

# Cut the file into runs: each from its organization header to its closing rule, nothing
# between runs and no header inside one. Prints one name per run, "BAD ..." for what is wrong.
iconv -f CP1251 -t UTF-8 "$file" >"$tmp/report.utf8"
perl -e '
  my ($file) = @ARGV;
  open(my $f, "<", $file) or die; local $/ = "\r\n";
  my $org = " " . ("_" x 22) . " Сведения об организации" . ("_" x 22) . " \r\n";
  my $rule = " " . ("=" x 65) . " \r\n";
  my $scan_header = " " . ("_" x 23) . " IP адреса сети" . ("_" x 23) . " \r\n";
  my (@run, $n);
  while (my $l = <$f>) {
    $n++;
    if ($l eq $org) {
      print "BAD a header inside a run at line $n\n" if @run;
      @run = ($l);
      next;
    }
    unless (@run) { print "BAD line $n stands outside any run\n"; next }
    push @run, $l;
    next unless $l eq $rule;
    my $name = $run[1];
    $name =~ s/\r\n\z//;
    if ($name =~ /\A Наименование (n+)\z/) { $name = "wide " . length($1) }
    elsif ($name =~ /\A Наименование (\S+)\z/) { $name = $1 }
    else { $name = "BAD a run without its name line at line $n" }
    my $text = join("", @run);
    print "BAD $name has no system block\n" unless $text =~ /\r\n Локальный IP адрес:________/;
    if (grep { $_ eq $scan_header } @run) {
      # The scan section: its header, then only its address lines up to the closing rule.
      my ($at) = grep { $run[$_] eq $scan_header } 0 .. $#run;
      my @ips = @run[$at + 1 .. $#run - 1];
      print "BAD $name: a line in its scan list that is not an address\n"
        if grep { !/\A IP -  127\.0\.0\.\d+\r\n\z/ } @ips;
      print "BAD $name: its scan found " . scalar(@ips) . " of 20 addresses\n" if @ips != 20;
    }
    print "$name\n";
    @run = ();
  }
  print "BAD the file ends inside a run\n" if @run;' "$tmp/report.utf8" >"$tmp/runs"
check "nothing out of place" "" "$(grep '^BAD' "$tmp/runs")"
check "every run is there, once" "$(printf '%s\n' "${expected[@]}" | sort)" \
  "$(grep -v '^BAD' "$tmp/runs" | sort)"
scans=$(grep -c "IP адреса сети" "$tmp/report.utf8")
check "the scans are there" "$(( linux_runs / 5 + (wine_runs > 0 ? 1 : 0) ))" "$scans"

# A Windows run while a Linux program holds the lock past the run's --lock-wait: Wine sees the
# lock, and the run writes anyway, says so once, and its status says its record may be mixed.
if [ "$wine_runs" -gt 0 ]; then
  mkdir "$tmp/held"
  perl -e '
    open(my $f, ">>", $ARGV[0]) or die "open: $!";
    my $fl = pack("s s x4 q q i x4", 1, 0, 1 << 62, 1, 0);  # F_WRLCK on the lock byte
    fcntl($f, 37, $fl) or die "lock: $!";  # F_OFD_SETLK
    open(my $r, ">", "$ARGV[0].held"); close $r;
    sleep 30;' "$tmp/held/Informations.txt" &
  holder=$!
  for i in $(seq 100); do [ -e "$tmp/held/Informations.txt.held" ] && break; sleep 0.05; done
  "$wine_run" "$exe" --batch --folder "Z:$(tr / '\\' <<<"$tmp/held")" --lock-wait 2 \
    >"$tmp/out-held" 2>"$tmp/err-held"
  check "Windows run, lock held by a Linux program: exit status" 1 $?
  check "Windows run, lock held by a Linux program: said once" 1 \
    "$(grep -cE 'still locked by another run after 2 s; writing without the lock|всё ещё занят другим запуском после 2 с ожидания; запись без блокировки' "$tmp/err-held")"
  check "Windows run, lock held by a Linux program: written whole" 1 \
    "$(iconv -f CP1251 -t UTF-8 "$tmp/held/Informations.txt" | grep -c '^ =\{65\} ')"
  kill $holder 2>/dev/null
  wait $holder 2>/dev/null
fi

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
