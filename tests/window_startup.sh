#!/bin/bash
# Start-up failure of build/quoril: with every data file but the ROM images the splash and the start-up menu run
# (the machine is built after the menu), and leaving the menu with Tab, its run key, prints "Can't open ROM file"
# and ends with status 1. Usage: window_xvfb.sh -glx window_startup.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/quoril-startup.XXXXXX)
pid=""
trap '[ -n "$pid" ] && kill -KILL $pid 2>/dev/null; rm -rf "$work"' EXIT

[ -x "$build/quoril" ] || { echo "no $build/quoril"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no X display (run through window_xvfb.sh)"; exit 1; }
mkdir "$work/data"
for f in "$root"/data/*; do
    case $(basename "$f") in *.rom.gz | *.rom) ;; *) ln -s "$f" "$work/data/" ;; esac
done

cd "$work"
SDL_AUDIODRIVER=dummy "$build/quoril" --no-config </dev/null >"$work/out.txt" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^QUORIL' 2>/dev/null | head -1)
[ -n "$wid" ] || { echo "no QUORIL window appeared"; exit 1; }
xdotool windowfocus --sync "$wid" 2>/dev/null
# A key the menu ignores ends the splash; Tab then leaves the menu. Repeated until the program ends.
for _ in $(seq 60); do
    kill -0 $pid 2>/dev/null || break
    xdotool key Control_R
    sleep 0.3
    xdotool key Tab
    sleep 0.3
done
wait $pid
status=$?
pid=""
cat "$work/out.txt"
[ $status = 1 ] || { echo "status $status, expected 1"; exit 1; }
grep -q "^Can't open ROM file$" "$work/out.txt" || { echo "message missing"; exit 1; }
echo "window_startup: no ROM image gives status 1"
