#!/bin/bash
# End-to-end run of build/quoril in a real X window: types PRINT 6*7, turns the effects off with F7 F8 F9, and reads
# 42 off a screenshot. Usage: window_xvfb.sh +glx|-glx window_e2e.sh gl|2d BUILD_DIR SOURCE_DIR (data/ prepared).
# KEEP_SHOT=DIR keeps the last 320x240 screenshot there.
set -u
path=$1
build=$(cd "$2" && pwd)
root=$(cd "$3" && pwd)
work=$(mktemp -d /tmp/quoril-e2e.XXXXXX)
quoril_pid=""

cleanup() {
    [ -n "$quoril_pid" ] && kill -KILL "$quoril_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "window_e2e $path: $*"
    for f in quoril.out text.txt; do
        [ -s "$work/$f" ] && { echo "--- $f"; tail -40 "$work/$f"; }
    done
    [ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT/e2e-$path-failed.png" 2>/dev/null
    exit 1
}

convert=/usr/bin/convert
import=/usr/bin/import
for tool in xdotool; do command -v $tool >/dev/null || fail "$tool is missing (run scripts/install-deps)"; done
[ -x $convert ] && [ -x $import ] || fail "ImageMagick is missing (run scripts/install-deps)"
[ -x "$build/quoril" ] || fail "no $build/quoril"
[ -x "$build/screen-text" ] || fail "no $build/screen-text"
[ -f "$root/data/spectrum.rom.gz" ] || fail "data/ is not prepared (scripts/prepare-data)"

case $path in
gl) want_w=640; want_h=480 ;;
2d) want_w=320; want_h=240 ;;
*) fail "path must be gl or 2d" ;;
esac

[ -n "${DISPLAY:-}" ] || fail "no X display (run through window_xvfb.sh)"

cd "$root"
SDL_AUDIODRIVER=dummy "$build/quoril" >"$work/quoril.out" 2>&1 &
quoril_pid=$!

wid=$(timeout 20 xdotool search --sync --name '^QUORIL$' 2>/dev/null | head -1)
[ -n "$wid" ] || fail "no QUORIL window appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = $want_w ] && [ "$HEIGHT" = $want_h ] || fail "window is ${WIDTH}x$HEIGHT, expected ${want_w}x$want_h"

# The OpenGL run must really draw through Mesa's software renderer; the 2D run must not load it.
sleep 1
if grep -q -E 'swrast_dri|llvmpipe|libgallium' /proc/$quoril_pid/maps; then gl_loaded=1; else gl_loaded=0; fi
if [ $path = gl ]; then
    [ $gl_loaded = 1 ] || fail "OpenGL window without Mesa's software renderer"
else
    [ $gl_loaded = 0 ] || fail "2D run loaded an OpenGL driver"
fi

# True while the program runs (an ended child stays a zombie until waited for).
alive() {
    [ -r /proc/$quoril_pid/status ] && ! grep -q '^State:[[:space:]]*Z' /proc/$quoril_pid/status
}

# Screenshot of the picture area, scaled nearest-neighbour to 320x240, decoded to text.
read_screen() {
    $import -window root "$work/root.png" 2>/dev/null || return 1
    $convert "$work/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -sample '320x240!' "$work/shot.png" || return 1
    "$build/screen-text" "$work/shot.png" --rom "$root/data/spectrum.rom.gz" >"$work/text.txt" 2>&1
}

# Waits until text matching a pattern shows, up to a number of seconds.
wait_for_text() {
    for _ in $(seq "$2"); do
        alive || fail "quoril ended early"
        read_screen && grep -q -E "$1" "$work/text.txt" && return 0
        sleep 1
    done
    return 1
}

# The machine takes one host event per frame: hold every key for several frames.
press() {
    xdotool keydown "$1"
    sleep 0.12
    xdotool keyup "$1"
    sleep 0.12
}

wait_for_text '[A-Za-z0-9]{3}' 60 || fail "no BASIC prompt within 60 s"
sleep 2
xdotool mousemove --window "$wid" 20 20
xdotool windowfocus --sync "$wid" 2>/dev/null

for k in p r i n t space 6; do press $k; done
xdotool keydown Control_R; sleep 0.12; press b; xdotool keyup Control_R; sleep 0.12 # SYMBOL SHIFT + B is *
press 7
press Return
for k in F7 F8 F9; do press $k; done

wait_for_text '(^|[^0-9])42([^0-9]|$)' 20 || fail "no 42 on the screen"
[ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT/e2e-$path.png"

# A quit request (SDL turns SIGTERM into one) ends the program with status 0.
kill -TERM $quoril_pid
for _ in $(seq 50); do alive || break; sleep 0.1; done
wait $quoril_pid
status=$?
quoril_pid=""
[ $status = 0 ] || fail "quoril ended with status $status"
echo "window_e2e $path: 42 found, exit status 0"
