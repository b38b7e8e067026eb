#!/bin/bash
# Measures the CPU use of build/quoril in an Xvfb window over 20 s of emulation (all threads, including the
# software OpenGL renderer's), with every effect on and with them off. Not a test: it prints figures.
# Usage: tests/window_cpu.sh [BUILD_DIR]   (run from the project root, data/ prepared; +glx or -glx via XVFB_GLX)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ -z "${DISPLAY:-}" ]; then
    exec "$root/tests/window_xvfb.sh" "${XVFB_GLX:-+glx}" "$0" "$build"
fi
cd "$root"
hz=$(getconf CLK_TCK)
for keys in "" "F7 F8 F9"; do
    SDL_AUDIODRIVER=dummy "$build/quoril" >/dev/null 2>&1 &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --name '^QUORIL' | head -1)
    xdotool mousemove --window "$wid" 8 8
    xdotool windowfocus --sync "$wid" 2>/dev/null
    # A key the menu ignores ends the splash; Tab, the start-up menu's run key, starts the machine.
    sleep 1
    xdotool key Control_R
    sleep 1
    xdotool key Tab
    sleep 3
    for k in $keys; do xdotool keydown "$k"; sleep 0.1; xdotool keyup "$k"; sleep 0.1; done
    sleep 1
    read -r -a a </proc/$pid/stat
    t0=$((a[13] + a[14]))
    s0=$(date +%s%N)
    sleep 20
    read -r -a a </proc/$pid/stat
    t1=$((a[13] + a[14]))
    s1=$(date +%s%N)
    kill -TERM $pid
    wait $pid
    awk -v t=$((t1 - t0)) -v hz="$hz" -v ns=$((s1 - s0)) -v k="${keys:-none}" \
        'BEGIN { printf "quoril cpu: %.1f%% of one core over %.1f s (effects toggled off: %s)\n", 100 * t / hz / (ns / 1e9), ns / 1e9, k }'
done
