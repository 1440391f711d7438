#!/usr/bin/env bash
# End to end: the window on an X server of its own with a window manager, driven as a user
# would with xdotool: type, tick, save, accept the folder dialog, read the report.
set -uo pipefail
. "$(dirname "$0")/../support/conditions.sh"
own_host_name "$0" "$@"
kadmar=$(realpath "$1")
planted=$(realpath "$2")  # a module that leaves a mark where it is loaded
for tool in Xvfb openbox xdotool xprop xdpyinfo xrdb; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
tmp=$(mktemp -d /tmp/kadmar-window-XXXXXX)
# A UTF-8 locale whatever the suite was started in: in the C locale the toolkit gives the folder
# dialog a title that xdotool cannot match against its Russian name.
export LC_ALL=C.UTF-8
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

# Window mode without a display says so and points to --batch, whatever the toolkit would do.
# The line is in the user's language.
no_display() {  # no_display NAME ENV...: exit status 2 and one line naming --batch
  local out lang word
  for lang in ru_RU.UTF-8:дисплей C.UTF-8:display; do
    word=${lang#*:}
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_MESSAGES \
      LC_ALL="${lang%%:*}" "${@:2}" timeout 20 "$kadmar" 2>&1 >/dev/null)
    check "$1 ($word): exit status" 2 $?
    check "$1 ($word): one line naming --batch" 1 "$(grep -c -- '--batch' <<<"$out")"
    check "$1 ($word): in the locale's language" 1 "$(grep -c "$word" <<<"$out")"
  done
}
no_display "DISPLAY and WAYLAND_DISPLAY unset"
no_display "DISPLAY nobody serves" DISPLAY=:7391
no_display "WAYLAND_DISPLAY nobody serves" WAYLAND_DISPLAY=kadmar-none XDG_RUNTIME_DIR="$tmp"
no_display "QT_QPA_PLATFORM=xcb with a display nobody serves" QT_QPA_PLATFORM=xcb DISPLAY=:7391
# No platform name aborts the program, whatever the toolkit would do with it.
for platform in bogus eglfs linuxfb vnc 'bogus;eglfs' 'xcb;wayland'; do
  no_display "QT_QPA_PLATFORM=$platform with no display" QT_QPA_PLATFORM="$platform"
done

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$tmp/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -1 "$tmp/display")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# The program's own folder is where the report goes when the dialog is accepted as it opens. The
# window is a module beside the program.
mkdir "$tmp/app"
cp "$kadmar" "$(dirname "$kadmar")/kadmar-window.so" "$tmp/app/"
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
check "КПП took only the digits" " КПП: 7701" "$(iconv -f CP1251 -t UTF-8 "$file" | sed -n 4p | tr -d '\r')"
check "five organization lines" 1 "$(iconv -f CP1251 -t UTF-8 "$file" | grep -c '^ Адрес: ')"

# Beside a display, a platform that cannot show the window there gives way to the X platform:
# the window opens.
for platform in bogus eglfs linuxfb vnc wayland 'bogus;eglfs' 'xcb:bogus-option'; do
  (cd /tmp && QT_QPA_PLATFORM="$platform" exec "$tmp/app/kadmar") >"$tmp/log" 2>&1 &
  app=$!
  pids+=($app)
  check "QT_QPA_PLATFORM=$platform beside a display: the window opens" yes \
    "$(wait_for 10 xdotool search --name '^Ka_dmar$' && echo yes || cat "$tmp/log")"
  kill $app 2>/dev/null; wait $app 2>/dev/null
  wait_for 10 bash -c "! xdotool search --name '^Ka_dmar$'"
done

# The window module comes only from the program's own folder. Where that folder cannot be known
# (/proc hidden in a mount namespace of the test's own), window mode says so and ends with 2; a
# module in the current folder or on LD_LIBRARY_PATH is never loaded.
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null; then
  mkdir -p "$tmp/plant/lib" "$tmp/plant/cwd"
  cp "$planted" "$tmp/plant/cwd/kadmar-window.so"
  cp "$planted" "$tmp/plant/lib/kadmar-window.so"
  # A tmpfs on /proc; the sanitizers read their options from /proc/self/environ, so the test
  # gives them that one file, which keeps their leak check (it needs /proc) out of the way.
  (cd "$tmp/plant/cwd" && KADMAR_PLANTED_MARK="$tmp/plant/mark" LD_LIBRARY_PATH="$tmp/plant/lib" \
    unshare -m --propagation private sh -c \
    'mount -t tmpfs kadmar-harden /proc && mkdir /proc/self &&
     printf "ASAN_OPTIONS=detect_leaks=0\0" >/proc/self/environ && exec "$0"' "$tmp/app/kadmar") \
    >/dev/null 2>"$tmp/log"
  check "/proc hidden: exit status" 2 $?
  check "/proc hidden: says the program's folder is unknown" 1 "$(grep -c 'папка программы' "$tmp/log")"
  check "/proc hidden: no planted module loaded" no "$([ -e "$tmp/plant/mark" ] && echo yes || echo no)"
else
  echo "skip the hidden /proc: needs root and unshare"
fi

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

# The program without its window module, as its package installs it alone: window mode names
# the package to install, with a display or without.
mkdir "$tmp/alone" && cp "$kadmar" "$tmp/alone/"
for display in "" "$DISPLAY"; do
  out=$(env DISPLAY="$display" timeout 20 "$tmp/alone/kadmar" 2>&1 >/dev/null)
  check "no window module, DISPLAY=$display: exit status" 2 $?
  check "no window module, DISPLAY=$display: one line naming the package" "1 1" \
    "$(wc -l <<<"$out") $(grep -c 'apt install kadmar-window' <<<"$out")"
done

# Installed by the install rules, the module is found from the program's folder.
cmake --install "$(dirname "$kadmar")" --prefix "$tmp/inst" >/dev/null
check "installed: the module in a folder of its own" 1 \
  "$(find "$tmp/inst" -path '*/kadmar/kadmar-window.so' | wc -l)"
(cd /tmp && exec "$tmp/inst/bin/kadmar") >"$tmp/log" 2>&1 &
app=$!
pids+=($app)
check "installed: the window opens" yes \
  "$(wait_for 10 xdotool search --name '^Ka_dmar$' && echo yes || cat "$tmp/log")"
kill $app 2>/dev/null; wait $app 2>/dev/null

# The screen line gives the X server's pixels whatever the scaling: QT_SCALE_FACTOR and Xft.dpi.
dims=$(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) .*/\1 X \2/p')
save_report() {  # save_report PERCENT ENV...: a run saved into the program's folder
  local pct=$1
  shift
  rm -f "$file"
  (cd /tmp && exec env "$@" "$tmp/app/kadmar") >"$tmp/log" 2>&1 &
  app=$!
  pids+=($app)
  wait_for 10 xdotool search --name '^Ka_dmar$' || { echo "FAIL: no window at $pct %"; return; }
  win=$(xdotool search --name '^Ka_dmar$' | head -1)
  wait_for 10 active "$win" || { echo "FAIL: the window never became active at $pct %"; return; }
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$win")"
  click $(((450 / 15 + 50) * pct / 100)) $(((3150 / 15 + 14) * pct / 100))  # Сохранить
  # The folder dialog is accepted as it opens (scaled, it can close before it is seen).
  dialog_or_end() { xdotool search --name '^Выбор нужной папки\.$' || ! kill -0 $app; }
  wait_for 10 dialog_or_end || { echo "FAIL: neither a dialog nor the end at $pct %"; return; }
  dialog=$(xdotool search --name '^Выбор нужной папки\.$' 2>/dev/null | head -1)
  if [ -n "$dialog" ]; then
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    wait_for 10 active "$dialog"
    xdotool key --window "$dialog" Return
  fi
  wait_for 10 bash -c "! kill -0 $app"
  wait $app
}
for pct in 100 150 175 200; do
  save_report $pct QT_SCALE_FACTOR=$(awk "BEGIN { print $pct / 100 }")
  check "screen at QT_SCALE_FACTOR $pct %" " Разрешение экрана: __________$dims" \
    "$(iconv -f CP1251 -t UTF-8 "$file" 2>/dev/null | grep '^ Разрешение экрана' | tr -d '\r')"
done
echo 'Xft.dpi: 144' | xrdb -merge
save_report 150
xrdb -remove
check "screen at Xft.dpi 144" " Разрешение экрана: __________$dims" \
  "$(iconv -f CP1251 -t UTF-8 "$file" 2>/dev/null | grep '^ Разрешение экрана' | tr -d '\r')"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
