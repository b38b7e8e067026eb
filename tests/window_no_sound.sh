#!/bin/bash
# Without an audio device (SDL_AUDIODRIVER names a driver that does not exist) the program starts all the same,
# says on standard output that it has no sound, and runs: PRINT 6*7 typed by an input script on the 48K's boot
# snapshot (BREAK stops its LOAD "") prints 42; the script's quit ends it with status 0.
# Usage: window_xvfb.sh +glx window_no_sound.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name=window_no_sound
source "$(dirname "$0")/window_session.sh"

after 100
script_with left_shift space
after 100
for k in p r i n t space 6; do script_key $k; done
script_with right_ctrl b
script_key 7
script_key return
after 300
event quit

quoril_args="$root/data/spectrum.z80.gz"
start_scripted SDL_AUDIODRIVER=no-such-driver
wait_for_text '(^|[^0-9])42([^0-9]|$)' $long || fail "no 42: the program does not run without an audio device"
grep -q '^No sound: ' "$work/quoril.out" || fail "the program did not say that it has no sound"
wait_exit $long
[ "$quit_status" = 0 ] || fail "the script's quit ended with status $quit_status"
echo "window_no_sound: runs without an audio device, says so, and prints 42"
