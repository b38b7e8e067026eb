#!/bin/bash
# End-to-end pitch checks: BASIC typed into quoril-headless plays a beeper tone (48K) and AY tones (128K),
# recorded with --audio; the pitch is measured from the WAV files. The recording makes exactly 44,100 samples
# per emulated second, so the pitches are the machine's own, to within 0.02%.
# Usage: sound_e2e.sh BUILD_DIR SOURCE_DIR CASE (beep, ay-tone or ay-envelope; data/ prepared in SOURCE_DIR).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
case=$3
work=$(mktemp -d /tmp/quoril-sound.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Frames to type a text from frame 100, six frames a key, and then sound for four seconds.
frames_for() { echo $((100 + 6 * ${#1} + 200)); }
headless() { "$build/quoril-headless" --data "$root/data" "$@" >/dev/null || { echo "quoril-headless $* failed"; exit 1; }; }
pitch() { /usr/bin/python3 "$root/tests/sound_wav_pitch.py" "$@"; }

# The ROM ignores a key pressed again within five frames of its release, which the typer's gaps are:
# no text typed here has the same key twice in a row, and BEEP's EE is typed across a snapshot.
# Port 65533 is written 2^16-3 for the same reason; the 128K's AY chip runs at 1,773,450 Hz, half its 3,546,900 Hz
# processor clock. The ROM silences
# the AY when a command ends, so the AY programs end waiting in PAUSE 0.
sel='OUT 2^16-3'
dat='OUT 49149'
case $case in
beep)
    headless --model 48k --type 'BE' --frames 160 --save-z80 "$work/be.z80"
    # BEEP 1,0 is middle C and BEEP 1,9 the A above it; the ROM's delay loop gives them periods of 13,380 and
    # 7,956 T-states: 3,500,000 / 13,380 = 261.5845 Hz and 3,500,000 / 7,956 = 439.9196 Hz.
    headless --snapshot "$work/be.z80" --type 'EP 1,0\n' --type-at 10 --frames 150 --audio "$work/c.wav"
    headless --snapshot "$work/be.z80" --type 'EP 1,9\n' --type-at 10 --frames 150 --audio "$work/a.wav"
    pitch "$work/c.wav" 261.5845 0.02 && pitch "$work/a.wav" 439.9196 0.02
    ;;
ay-tone)
    # Tone A, period 256: 1,773,450 / (16 x 256) = 432.97 Hz.
    program="$sel,0: $dat,0: $sel,1: $dat,1: $sel,7: $dat,62: $sel,8: $dat,15: PAUSE 0\\n"
    headless --model 128k --type "$program" --frames $(frames_for "$program") --audio "$work/tone.wav"
    pitch "$work/tone.wav" 432.9712 0.02
    ;;
ay-envelope)
    # Channel A on envelope shape 12 (rising sawtooth), period 40: 1,773,450 / (256 x 40) = 173.19 Hz.
    program="$sel,7: $dat,63: $sel,8: $dat,16: $sel,12-1: $dat,40: $sel,12: $dat,0: $sel,13: $dat,12: PAUSE 0\\n"
    headless --model 128k --type "$program" --frames $(frames_for "$program") --audio "$work/envelope.wav"
    pitch "$work/envelope.wav" 173.1885 0.02
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
