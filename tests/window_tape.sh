#!/bin/bash
# build/quoril started with a file in a real X window: with Fast Load (the default) a tape loads the tests' loader
# and code block through the firmware with no key pressed, and the code turns the border red; a snapshot runs on.
# Usage: window_xvfb.sh -glx window_tape.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name="window_tape"
source "$(dirname "$0")/window_session.sh"

"$build/make-test-tape" "$work/game.tzx" 2000 || fail "cannot write the tape"
quoril_args="$work/game.tzx"
start_quoril SDL_AUDIODRIVER=dummy
wait_for_text 'Code: code' 30 || fail "the firmware did not load the code block"
# The loaded code paints the border red (2).
wait_for_red_border 20 || fail "border is $pixel, not red: the code did not run"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"

# A snapshot of a machine that has printed 42, saved by quoril-headless, shows 42 at once.
"$build/quoril-headless" --data "$root/data" --model 48k --type 'PRINT 6*7\n' --frames 300 \
    --save-z80 "$work/s.z80.gz" >/dev/null || fail "cannot save the snapshot"
quoril_args="$work/s.z80.gz"
start_quoril SDL_AUDIODRIVER=dummy
wait_for_text '(^|[^0-9])42([^0-9]|$)' 20 || fail "the snapshot did not show 42"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_tape: a tape loaded and ran, and a snapshot ran, with no key pressed"
