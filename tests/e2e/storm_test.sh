#!/usr/bin/env bash
# End to end: a logon storm. MACHINES machines (network namespaces on one bridge, each with its
# own address and host name) start a --batch run that scans their subnet, all onto one shared
# Informations.txt at the same moment; WINE_MACHINES more run the Windows program under Wine, each
# prefix's wineserver started in its machine's namespace. Every run ends with 0, none gives up
# waiting for the lock, and the file reads back as one complete record per run, each with every
# machine of the subnet answering its scan. Root only; skipped otherwise.
#   storm_test.sh KADMAR [KADMAR.EXE WINE_RUN] [MACHINES] [WINE_MACHINES]
set -uo pipefail
kadmar=$(realpath "$1")
exe=${2:-}
wine_run=${3:-}
machines=${4:-50}
wine_machines=${5:-3}
[ -n "$exe" ] || wine_machines=0
if [ "$(id -u)" != 0 ] || ! ip netns add "kdstorm-probe$$" 2>/dev/null ||
  ! { ip netns exec "kdstorm-probe$$" true 2>/dev/null || { ip netns del "kdstorm-probe$$"; false; }; }; then
  echo "SKIP: the storm needs root and network namespaces"
  exit 77
fi
ip netns del "kdstorm-probe$$"
here=$(dirname "$0")
. "$here/check.sh"
. "$here/storm_lab.sh"
tmp=$(mktemp -d /tmp/kadmar-storm-XXXXXX)
trap 'storm_down; rm -rf "$tmp"' EXIT
total=$((machines + wine_machines))
storm_up $total || { echo "FAIL: the lab did not come up"; exit 1; }
mkdir "$tmp/shared"
file="$tmp/shared/Informations.txt"
base_prefix=${WINEPREFIX:-$HOME/.wine-kadmar}
prefixes=()
for w in $(seq 1 "$wine_machines"); do
  # In this shell, not a command substitution's: storm_down stops the servers it lists.
  storm_wine_up $((machines + w)) "$base_prefix" "$tmp" ||
    { echo "FAIL: Wine prefix $w did not start"; exit 1; }
  prefixes+=("$STORM_PREFIX")
done

storm_ready "$tmp"
scan=(--scan --ip "$STORM_NET" --count 254)
pids=()
expected=()
for i in $(seq 1 "$machines"); do
  expected+=("linux-$i")
  storm_run "$i" "$tmp" env COMPUTERNAME="$(storm_host "$i")" "$kadmar" --batch \
    --folder "$tmp/shared" --name "linux-$i" "${scan[@]}" >"$tmp/out-$i" 2>"$tmp/err-$i" &
  pids+=($!)
done
winfolder="Z:$(tr / '\\' <<<"$tmp/shared")"
for w in $(seq 1 "$wine_machines"); do
  expected+=("windows-$w")
  storm_run $((machines + w)) "$tmp" env WINEPREFIX="${prefixes[w - 1]}" "$wine_run" "$exe" \
    --batch --folder "$winfolder" --name "windows-$w" "${scan[@]}" \
    >"$tmp/out-w$w" 2>"$tmp/err-w$w" &
  pids+=($!)
done
storm_go "$tmp"
statuses=()
for p in "${pids[@]}"; do
  wait "$p"
  statuses+=($?)
done
echo "     $machines Linux and $wine_machines Windows machines, one file: $(stat -c %s "$file") bytes"

check "every run's exit status is 0" "" "$(printf '%s\n' "${statuses[@]}" | grep -vx 0 | sort | uniq -c)"
check "no run gave up waiting for the lock" "" "$(cat "$tmp"/err-* | grep -a 'locked by another run')"
"$kadmar" --read "$file" >"$tmp/records"
check "the file reads back whole" 0 $?
# One line per record: its name, whether complete, and the addresses its scan found.
perl -MJSON::PP -ne '
  my $r = decode_json($_);
  my @hosts = sort @{ $r->{hosts} // [] };
  print join(" ", $r->{organization}{name}, $r->{complete} ? "complete" : "INCOMPLETE", @hosts), "\n";
' "$tmp/records" >"$tmp/summary"
check "one record per run, each once" "$(printf '%s\n' "${expected[@]}" | sort)" \
  "$(cut -d' ' -f1 "$tmp/summary" | sort)"
check "every record complete" "" "$(grep -v '^[^ ]* complete' "$tmp/summary")"
every=$(for i in $(seq 1 "$total"); do storm_address "$i"; done | LC_ALL=C sort | tr '\n' ' ')
check "every scan found every machine" "" \
  "$(awk -v want="${every% }" '{ $2 = ""; name = $1; $1 = ""; got = substr($0, 3)
       if (got != want) print name ": " got }' "$tmp/summary")"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
