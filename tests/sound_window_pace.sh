#!/bin/bash
# The audio device paces the windowed program: with SDL's disk audio driver consuming one 1024-sample buffer
# per 23 ms, a BASIC loop that shows the FRAMES counter must count frames at the real-time rate (within 2%)
# for a minute, while an AY tone plays on without a silent buffer. The 128K's real-time rate is
# 3,500,000 / 70,908 = 49.36 frames a second (the 48K's 50.08).
# Usage: window_xvfb.sh -glx sound_window_pace.sh BUILD_DIR SOURCE_DIR [SECONDS] (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
seconds=${3:-60}
test_name=sound_window_pace
source "$(dirname "$0")/window_session.sh"
[ -f "$root/data/128.rom.gz" ] || fail "data/ is not prepared (scripts/prepare-data)"

start_quoril SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" SDL_DISKAUDIODELAY=23
wait_for_prompt

# Tone A at period 150, then a loop that prints the 16-bit frame counter at the top left.
type_text 'OUT 2^16-3,7: OUT 49149,62: OUT 2^16-3,8: OUT 49149,15: OUT 2^16-3,0: OUT 49149,150: FOR i=1 TO 1E9: PRINT AT 0,0;PEEK 23672+256*PEEK 23673: NEXT i'
press Return

# The frame counter read twice, `seconds` apart.
frames_now() {
    for _ in 1 2 3 4 5; do
        read_screen && n=$(head -1 "$work/text.txt" | grep -o -E '^ *[0-9]+' | tr -d ' ') && [ -n "$n" ] && return 0
        sleep 0.5
    done
    return 1
}
sleep 3
frames_now || fail "no frame counter on the screen"
f1=$n t1=$shot_time
bytes1=$(stat -c %s "$work/audio.raw")
sleep "$seconds"
frames_now || fail "no frame counter on the screen at the end"
f2=$n t2=$shot_time
bytes2=$(stat -c %s "$work/audio.raw")
quit_quoril

/usr/bin/python3 - "$work/audio.raw" "$f1" "$t1" "$f2" "$t2" "$bytes1" "$bytes2" <<'PY'
import sys
import numpy as np
raw, f1, t1, f2, t2, b1, b2 = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
fps = ((f2 - f1) % 65536) / (t2 - t1)
real_time = 3500000.0 / 70908
rate = (b2 - b1) / 2 / (t2 - t1)
x = np.fromfile(raw, dtype='<i2')[b1 // 2:b2 // 2]
chunks = x[:len(x) // 1024 * 1024].reshape(-1, 1024)
silent = int(np.sum(np.ptp(chunks, axis=1) == 0))
error = 100 * (fps / real_time - 1)
print('fps=%.2f (%+.2f%% from real time %.2f, %+.2f%% from 50) device_rate=%.0f Hz over %.1f s; '
      'silent buffers while the tone plays: %d of %d'
      % (fps, error, real_time, (fps - 50) * 2, rate, t2 - t1, silent, len(chunks)))
sys.exit(0 if abs(error) <= 2 and silent == 0 else 1)
PY
