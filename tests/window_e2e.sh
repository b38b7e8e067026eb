#!/bin/bash
# End-to-end run of build/quoril in a real X window: leaves the start-up menu with its run key, types PRINT 6*7,
# turns the effects off with F7 F8 F9, and reads 42 off a screenshot.
# Usage: window_xvfb.sh +glx|-glx window_e2e.sh gl|2d BUILD_DIR SOURCE_DIR (data/ prepared).
# KEEP_SHOT=DIR keeps the last 320x240 screenshot there.
set -u
path=$1
build=$(cd "$2" && pwd)
root=$(cd "$3" && pwd)
test_name="window_e2e $path"
source "$(dirname "$0")/window_session.sh"

case $path in
gl) want_w=640; want_h=480 ;;
2d) want_w=320; want_h=240 ;;
*) fail "path must be gl or 2d" ;;
esac

start_quoril SDL_AUDIODRIVER=dummy
[ "$WIDTH" = $want_w ] && [ "$HEIGHT" = $want_h ] || fail "window is ${WIDTH}x$HEIGHT, expected ${want_w}x$want_h"

# The OpenGL run must really draw through Mesa's software renderer; the 2D run must not load it.
sleep 1
if grep -q -E 'swrast_dri|llvmpipe|libgallium' /proc/$quoril_pid/maps; then gl_loaded=1; else gl_loaded=0; fi
if [ $path = gl ]; then
    [ $gl_loaded = 1 ] || fail "OpenGL window without Mesa's software renderer"
else
    [ $gl_loaded = 0 ] || fail "2D run loaded an OpenGL driver"
fi

wait_for_prompt
for k in p r i n t space 6; do press $k; done
symbol b # SYMBOL SHIFT + B is *
press 7
press Return
for k in F7 F8 F9; do press $k; done

wait_for_text '(^|[^0-9])42([^0-9]|$)' 20 || fail "no 42 on the screen"
[ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT/e2e-$path.png"

quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_e2e $path: 42 found, exit status 0"
