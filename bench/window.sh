#!/usr/bin/env bash
# Times window mode from the start of the process to the first painted pixel of its window,
# under Xvfb, against a Qt Widgets hello-world of the same size built here, paired in one run,
# and prints the medians and their ratio. Not a pass/fail test. The windows run in a network
# namespace of their own, so nothing they do can reach a network.
#   bench/window.sh [rounds]     (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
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

cat >"$work/hello.cpp" <<'CPP'
#include <QApplication>
#include <QLabel>
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("Hello, world");
    label.resize(628, 536);  // the size of kadmar's window
    label.show();
    return app.exec();
}
CPP
# shellcheck disable=SC2046
c++ -O2 -fPIC "$work/hello.cpp" -o "$work/hello" $(pkg-config --cflags --libs Qt6Widgets)

# Starts the program, waits for its first top-level window to be mapped, then reads the pixel at
# the window's centre until it is no longer the black of the empty screen: the first paint.
cat >"$work/first-paint.c" <<'C'
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    double painted = -1;
    xcb_generic_event_t* e;
    while (painted < 0 && (e = xcb_wait_for_event(c))) {
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const xcb_map_notify_event_t* m = (const xcb_map_notify_event_t*)e;
            xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(c, xcb_get_geometry(c, m->window), NULL);
            if (g && !m->override_redirect && g->width > 1 && g->height > 1) {
                const int16_t x = g->x + g->width / 2, y = g->y + g->height / 2;
                while (now_ms() - start < 10000) {
                    xcb_get_image_reply_t* img = xcb_get_image_reply(
                        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, x, y, 1, 1,
                                         ~0u),
                        NULL);
                    const uint8_t* p = img ? xcb_get_image_data(img) : NULL;
                    const int lit = p && (p[0] | p[1] | p[2]);
                    free(img);
                    if (lit) {
                        painted = now_ms() - start;
                        break;
                    }
                    usleep(100);
                }
            }
            free(g);
        }
        free(e);
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    if (painted < 0) return 1;
    printf("%.2f\n", painted);
    return 0;
}
C
cc -O2 "$work/first-paint.c" -o "$work/first-paint" -lxcb

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 3>&-
export DISPLAY=:$(head -1 "$work/display")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR
# Its own network namespace (as root; a user namespace too otherwise), where only the X server's
# socket file is reachable.
if [ "$(id -u)" = 0 ]; then isolate=(unshare -n); else isolate=(unshare -rn); fi
mkdir "$work/app"
cp build-bench/kadmar build-bench/kadmar-window.so "$work/app/"

python3 - "$rounds" "$work" "${isolate[@]}" <<'PY'
import statistics, subprocess, sys

rounds, work, isolate = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
programs = {"kadmar (window mode)": f"{work}/app/kadmar", "Qt Widgets hello-world": f"{work}/hello"}
times = {name: [] for name in programs}

def first_paint(program):
    r = subprocess.run(isolate + [f"{work}/first-paint", program], capture_output=True,
                       text=True, timeout=30, cwd=work)
    if r.returncode != 0:
        sys.exit(f"{program}: no window painted ({r.stderr.strip()})")
    return float(r.stdout)

for program in programs.values():  # one warm-up each
    first_paint(program)
for i in range(rounds):
    order = list(programs.items())
    for name, program in order[i % 2:] + order[:i % 2]:
        times[name].append(first_paint(program))
print(f"Start to first painted window, medians of {rounds} paired rounds")
print(f"  {'program':24} {'median ms':>9} {'min ms':>7}")
for name, ts in times.items():
    print(f"  {name:24} {statistics.median(ts):9.1f} {min(ts):7.1f}")
ratio = statistics.median(times["kadmar (window mode)"]) / statistics.median(
    times["Qt Widgets hello-world"])
print(f"  kadmar is {ratio:.2f}x the hello-world; target <= 1.15x")
PY
