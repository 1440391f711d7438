#!/usr/bin/env bash
# End to end: the window on an X server of its own with a window manager, driven as a user
# would with xdotool: type, tick, save, accept the folder dialog, read the report.
set -uo pipefail
kadmar=$(realpath "$1")
for tool in Xvfb openbox xdotool xprop; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
tmp=$(mktemp -d /tmp/kadmar-window-XXXXXX)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
failures=0
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "  expected: $(printf %q "$2")"; echo "  actual:   $(printf %q "$3")"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
wait_for() {  # wait_for SECONDS COMMAND...: polls every 0.1 s
  local n=$(($1 * 10)); shift
  while [ $n -gt 0 ]; do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$tmp/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -1 "$tmp/display")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# The program's own folder is where the report goes when the dialog is accepted as it opens.
mkdir "$tmp/app"
cp "$kadmar" "$tmp/app/kadmar"
(cd /tmp && exec "$tmp/app/kadmar") >"$tmp/log" 2>&1 &
app=$!
pids+=($app)
wait_for 10 xdotool search --name '^Ka_dmar$' || { echo "FAIL: no window"; cat "$tmp/log"; exit 1; }
win=$(xdotool search --name '^Ka_dmar$' | head -1)
# Typing goes where the focus is: wait until the window manager has made the window active.
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
wait_for 10 active "$win" || { echo "FAIL: the window never became active"; exit 1; }
check "no taskbar button" 1 "$(xprop -id "$win" _NET_WM_STATE | grep -c _NET_WM_STATE_SKIP_TASKBAR)"
check "client area" "628x536" "$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')"

# The focus starts in КПП: typed letters and blanks are refused there, digits go in.
xdotool type --delay 20 '77a 01'
# A dead key and its letter reach the program as an input-method commit, not a key press.
xdotool key --delay 50 dead_acute e
sleep 0.2
# Tab on to IP, which takes anything.
xdotool key Tab
xdotool type --delay 20 '10.0.'
eval "$(xdotool getwindowgeometry --shell "$win")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.2; }
click $((2190 / 15 + 8)) $((6000 / 15 + 14))   # To_Rotin stays unticked: tick and untick
click $((2190 / 15 + 8)) $((6000 / 15 + 14))
click $((450 / 15 + 50)) $((3150 / 15 + 14))   # Сохранить
wait_for 10 xdotool search --name '^Выбор нужной папки\.$' || { echo "FAIL: no folder dialog"; exit 1; }
dialog=$(xdotool search --name '^Выбор нужной папки\.$' | head -1)
xdotool windowactivate --sync "$dialog" 2>/dev/null
wait_for 10 active "$dialog" || { echo "FAIL: the folder dialog never became active"; exit 1; }
xdotool key --window "$dialog" Return
wait_for 10 bash -c "! kill -0 $app" || { echo "FAIL: the window did not close"; exit 1; }
wait $app; check "exit status" 0 $?
file="$tmp/app/Informations.txt"
check "report in the program's folder" yes "$([ -f "$file" ] && echo yes)"
check "КПП took only the digits" " КПП: 7701" "$(iconv -f CP1251 "$file" | sed -n 4p | tr -d '\r')"
check "five organization lines" 1 "$(iconv -f CP1251 "$file" | grep -c '^ Адрес: ')"

# Выход ends the program at once, writing nothing.
rm -f "$file"
(cd /tmp && exec "$tmp/app/kadmar") >"$tmp/log" 2>&1 &
app=$!
pids+=($app)
wait_for 10 xdotool search --name '^Ka_dmar$' || { echo "FAIL: no window"; exit 1; }
win=$(xdotool search --name '^Ka_dmar$' | head -1)
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$win")"
click 2 2  # outside the ellipse: nothing happens
check "a click outside the ellipse does nothing" yes "$(kill -0 $app && echo yes)"
click $((6960 / 15 + 50)) $((3150 / 15 + 14))  # Выход
wait_for 10 bash -c "! kill -0 $app" || { echo "FAIL: Выход did not end the program"; exit 1; }
wait $app; check "Выход exit status" 0 $?
check "Выход wrote nothing" no "$([ -e "$file" ] && echo yes || echo no)"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
