#!/bin/bash
# A stalled audio device never holds the windowed program: with SDL's disk audio driver taking one buffer every
# 3 s, the firmware still reaches its prompt and a quit request (SIGTERM) ends the program at once with status 0.
# Usage: window_xvfb.sh -glx window_audio_stall.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name=window_audio_stall
source "$(dirname "$0")/window_session.sh"

start_quoril SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=3000
wait_for_prompt
start=${EPOCHREALTIME/./}
quit_quoril
took=$(((${EPOCHREALTIME/./} - start) / 1000))
[ "$quit_status" = 0 ] || fail "status $quit_status after the quit request"
echo "$test_name: prompt reached and quit in $took ms with the device taking a buffer every 3 s"
