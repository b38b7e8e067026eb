#!/bin/bash
# Runs a command on a private Xvfb display (free number chosen by the server) and stops the server afterwards.
# Usage: window_xvfb.sh +glx|-glx COMMAND ARGS...   (+glx: with Mesa's OpenGL; -glx: GLX extension disabled)
set -u
glx=$1
shift
case $glx in
+glx) ext="+extension" ;;
-glx) ext="-extension" ;;
*) echo "window_xvfb: first argument must be +glx or -glx"; exit 2 ;;
esac
command -v Xvfb >/dev/null || { echo "window_xvfb: Xvfb is missing (run scripts/install-deps)"; exit 1; }
work=$(mktemp -d /tmp/quoril-xvfb.XXXXXX)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -ac -nolisten tcp -noreset -screen 0 1024x768x24 $ext GLX 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 $xvfb_pid 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "window_xvfb: Xvfb did not start"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$(head -1 "$work/display")"
export LIBGL_ALWAYS_SOFTWARE=1
# Bounded below the test timeout, so that the server is always stopped here.
timeout -k 5 "${WINDOW_TIMEOUT:-180}" "$@"
