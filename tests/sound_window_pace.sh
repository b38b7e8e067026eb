#!/bin/bash
# The audio device paces the windowed program: with SDL's disk audio driver consuming one 1024-sample buffer
# per 23 ms, a BASIC loop that shows the FRAMES counter must count frames at the rate the device's samples give
# (real time at 44,100 samples a second; within 2%) for 15 seconds, while an AY tone plays on without a silent
# buffer. The 128K's real-time rate is 3,546,900 / 70,908 = 50.02 frames a second (its own clock; the 48K's
# 3,500,000 / 69,888 = 50.08). The device is stereo: a buffer is 1024 frames of two 16-bit samples.
# Usage: window_xvfb.sh -glx sound_window_pace.sh BUILD_DIR SOURCE_DIR [SECONDS] (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
seconds=${3:-15}
test_name=sound_window_pace
source "$(dirname "$0")/window_session.sh"
[ -f "$root/data/128.rom.gz" ] || fail "data/ is not prepared (scripts/prepare-data)"

# Quicker keys than the shared session's: the key strokes of a line are collected and sent by one xdotool
# process (a process per key costs more than the key), each held for two to three frames and more than a frame apart. The ROM
# ignores a key pressed again within five frames of its release, so a repeated key waits that out first.
keys=()
last_key=""
queue_key() {
    [ "$1" = "$last_key" ] && keys+=(sleep 0.12)
    keys+=(keydown "$1" sleep 0.05 keyup "$1" sleep 0.03)
    last_key=$1
}
# A key with a modifier held: Control_R is SYMBOL SHIFT, Shift_L is CAPS SHIFT.
queue_with() {
    keys+=(keydown "$1" sleep 0.03)
    queue_key "$2"
    keys+=(keyup "$1" sleep 0.03)
}
# Collects the strokes of a line of BASIC, as spectrum_chord spells it.
queue_text() {
    local s=$1 i
    for ((i = 0; i < ${#s}; i++)); do
        spectrum_chord "${s:i:1}"
        case $chord_shift in
        symbol) queue_with Control_R "$chord_key" ;;
        caps) queue_with Shift_L "$chord_key" ;;
        *) queue_key "$chord_key" ;;
        esac
    done
}
send_keys() {
    xdotool "${keys[@]}"
    keys=()
}

start_quoril SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" SDL_DISKAUDIODELAY=23
wait_for_prompt

# Tone A at period 150, then a loop that prints the 16-bit frame counter at the top left.
queue_text 'OUT 2^16-3,7: OUT 49149,62: OUT 2^16-3,8: OUT 49149,15: OUT 2^16-3,0: OUT 49149,150: FOR i=1 TO 9^9: PRINT AT 0,0;PEEK 23672+256*PEEK 23673: NEXT i'
queue_key Return
send_keys

# The frame counter read twice, `seconds` apart. A picture taken while the number is being printed can show
# new leading digits before old trailing ones, so a reading counts only when the next one, taken a moment
# later, is at most 60 frames ahead of it.
frames_now() {
    local previous=""
    for _ in 1 2 3 4 5 6 7 8; do
        if read_screen && n=$(head -1 "$work/text.txt" | grep -o -E '^ *[0-9]+' | tr -d ' ') && [ -n "$n" ]; then
            [ -n "$previous" ] && [ $(((n - previous + 65536) % 65536)) -le 60 ] && return 0
            previous=$n
        fi
        sleep 0.2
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
real_time = 3546900.0 / 70908
rate = (b2 - b1) / 4 / (t2 - t1)
x = np.fromfile(raw, dtype='<i2')[b1 // 2:b2 // 2]
chunks = x[:len(x) // 2048 * 2048].reshape(-1, 2048)
silent = int(np.sum(np.ptp(chunks, axis=1) == 0))
# The disk driver's own pace is a sleep per buffer, which a loaded machine stretches: the frames must follow the
# samples the device actually took, and the device must have run near its rate for the figure to mean anything.
paced = real_time * rate / 44100
error = 100 * (fps / paced - 1)
device_error = 100 * (rate / 44100 - 1)
print('fps=%.2f (%+.2f%% from the %.2f the device paced, %+.2f%% from real time %.2f) device_rate=%.0f Hz '
      '(%+.2f%%) over %.1f s; silent buffers while the tone plays: %d of %d'
      % (fps, error, paced, 100 * (fps / real_time - 1), real_time, rate, device_error, t2 - t1, silent,
         len(chunks)))
sys.exit(0 if abs(error) <= 2 and abs(device_error) <= 10 and silent == 0 else 1)
PY
