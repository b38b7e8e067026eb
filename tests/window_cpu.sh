#!/bin/bash
# Measures the CPU use of build/quoril in an Xvfb window (all threads, including the software OpenGL renderer's)
# on a still picture (BASIC waiting for a key), a moving one (a BASIC loop printing at random places under a
# changing border: a change every few frames) and border stripes (every row changes in every frame), each with
# every effect on and with them off. Not a test: it prints figures.
# Usage: tests/window_cpu.sh [BUILD_DIR] [SECONDS]   (run from the project root, data/ prepared; +glx or -glx via
# XVFB_GLX)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
if [ -z "${DISPLAY:-}" ]; then
    exec "$root/tests/window_xvfb.sh" "${XVFB_GLX:-+glx}" "$0" "$build" "$seconds"
fi
cd "$root"
work=$(mktemp -d /tmp/quoril-cpu.XXXXXX)
trap 'rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)
# The two pictures as snapshots, made by the headless runner: the window starts straight into them.
export SDL_AUDIODRIVER=dummy
"$build/quoril-headless" --model 48k --frames 200 --save-z80 "$work/still.z80" >/dev/null
"$build/quoril-headless" --model 48k --frames 1200 --save-z80 "$work/moving.z80" \
    --type 'FOR n=1 TO 1E9: BORDER RND*7: PRINT AT RND*21,RND*31; PAPER RND*7;CHR$ (48+RND*40);: NEXT n\n' \
    >/dev/null
"$build/quoril-headless" --model 48k --frames 600 --save-z80 "$work/stripes.z80" \
    --type 'FOR n=1 TO 1E9: BORDER 1: BORDER 2: BORDER 4: BORDER 6: NEXT n\n' >/dev/null
for picture in still moving stripes; do
    for keys in "" "F7 F8 F9"; do
        "$build/quoril" --no-config "$work/$picture.z80" >/dev/null 2>&1 &
        pid=$!
        wid=$(timeout 20 xdotool search --sync --name '^QUORIL' | head -1)
        xdotool mousemove --window "$wid" 8 8
        xdotool windowfocus --sync "$wid" 2>/dev/null
        sleep 2
        for k in $keys; do xdotool keydown "$k"; sleep 0.1; xdotool keyup "$k"; sleep 0.1; done
        sleep 1
        read -r -a a </proc/$pid/stat
        t0=$((a[13] + a[14]))
        s0=$(date +%s%N)
        sleep "$seconds"
        read -r -a a </proc/$pid/stat
        t1=$((a[13] + a[14]))
        s1=$(date +%s%N)
        kill -TERM $pid
        wait $pid
        awk -v t=$((t1 - t0)) -v hz="$hz" -v ns=$((s1 - s0)) -v k="${keys:-none}" -v p="$picture" \
            'BEGIN { printf "quoril cpu, %-7s picture: %5.1f%% of one core over %.1f s (effects toggled off: %s)\n", p, 100 * t / hz / (ns / 1e9), ns / 1e9, k }'
    done
done
