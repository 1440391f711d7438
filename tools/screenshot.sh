#!/usr/bin/env bash
# Refreshes docs/window.png, the README's picture of the window: the real program on a private X
# server, with an organization typed in as a user would, cut out along its ellipse (outside it
# the PNG is transparent). The program runs inside a network namespace of its own, so that
# nothing it does can reach a network.
#   tools/screenshot.sh [KADMAR [PNG]]   (default: build/kadmar, built by ./run.sh; docs/window.png)
# Needs Xvfb, openbox, xdotool and python3 (tools/setup.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
kadmar=$(realpath "${1:-build/kadmar}")
out=$(realpath -m "${2:-docs/window.png}")
for tool in Xvfb openbox xdotool python3 unshare; do
  command -v $tool >/dev/null || { echo "screenshot: $tool is missing: run tools/setup.sh test" >&2; exit 2; }
done
[ -x "$kadmar" ] || { echo "screenshot: no program at $kadmar: run ./run.sh --help first" >&2; exit 2; }
tmp=$(mktemp -d /tmp/kadmar-screenshot-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# As root a new network namespace; otherwise a user namespace maps this user to root for it.
[ "$(id -u)" = 0 ] && netns=(unshare -n) || netns=(unshare -rn)

"${netns[@]}" bash -s "$kadmar" "$tmp" <<'INSIDE'
set -euo pipefail
kadmar=$1 tmp=$2
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null' EXIT
wait_for() {  # wait_for SECONDS COMMAND...: polls every 0.1 s
  local n=$(($1 * 10)); shift
  while [ $n -gt 0 ]; do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
# A white root window, and the frame buffer kept as an XWD file to read back.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 800x640x24 -wr -fbdir "$tmp" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -s "$tmp/display" || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$tmp/display") LANG=ru_RU.UTF-8
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
(cd "$tmp" && exec "$kadmar") >"$tmp/log" 2>&1 &
pids+=($!)
wait_for 10 xdotool search --name '^Ka_dmar$' || { echo "screenshot: no window" >&2; cat "$tmp/log" >&2; exit 1; }
win=$(xdotool search --name '^Ka_dmar$' | head -1)
xdotool windowmove --sync "$win" 86 52
wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $win ]" || true
eval "$(xdotool getwindowgeometry --shell "$win")"
# Each Cyrillic letter makes xdotool remap a key, which Qt takes a while to follow; a click can
# overtake the letters before it, Tab cannot. So the boxes are reached with Tab from КПП, where
# the focus starts: КПП, (IP, IP_END, Сканировать) ADRR, Текст1, (Проверка1) ИНН, Тел.
while IFS='|' read -r tabs text; do
  for ((i = 0; i < tabs; i++)); do xdotool key Tab; done
  xdotool type --delay 50 "$text"
done <<'BOXES'
0|770101001
4|г. Москва, ул. Мира, д. 1
1|ООО «Ромашка»
2|7701234567
1|+7 (495) 123-45-67
BOXES
sleep 3
# "Сообщить о создании файла сведений." ticked, which also takes the focus from the last box so
# that no text cursor is caught blinking.
xdotool mousemove $((X + 2190 / 15 + 8)) $((Y + 6450 / 15 + 15)) click 1
sleep 0.5
xdotool mousemove 0 0  # the pointer is drawn into the frame buffer
sleep 0.5
echo "$X $Y $WIDTH $HEIGHT" >"$tmp/geometry"
cp "$tmp/Xvfb_screen0" "$tmp/screen.xwd"
INSIDE

python3 - "$tmp/screen.xwd" $(cat "$tmp/geometry") "$out" <<'PY'
import struct, sys, zlib
path, x0, y0, w, h, out = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
data = open(path, "rb").read()
head = struct.unpack(">25I", data[:100])
header_size, bpp, bytes_per_line, ncolors = head[0], head[11], head[12], head[19]
byte_order = head[7]
masks = head[14:17]
assert bpp == 32, "expected a 32-bit frame buffer"
pixels = data[header_size + 12 * ncolors:]
endian = "<" if byte_order == 0 else ">"

def rgb(x, y):
    (v,) = struct.unpack_from(endian + "I", pixels, y * bytes_per_line + 4 * x)
    return tuple((v & m) >> (m & -m).bit_length() - 1 for m in masks)

img = [[rgb(x0 + x, y0 + y) for x in range(w)] for y in range(h)]
# Outside the ellipse is the white root window: clear it, from the corners inwards.
clear = [[False] * w for _ in range(h)]
stack = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)]
while stack:
    x, y = stack.pop()
    if 0 <= x < w and 0 <= y < h and not clear[y][x] and img[y][x] == (255, 255, 255):
        clear[y][x] = True
        stack += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
# Only as large as the ellipse.
rows = [y for y in range(h) if not all(clear[y])]
cols = [x for x in range(w) if not all(clear[y][x] for y in range(h))]
raw = bytearray()
for y in rows:
    raw.append(0)
    for x in cols:
        raw += bytes((0, 0, 0, 0)) if clear[y][x] else bytes(img[y][x] + (255,))
w, h = len(cols), len(rows)

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

with open(out, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
print(f"screenshot: {out} ({w}x{h})")
PY
