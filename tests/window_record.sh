#!/bin/bash
# Tape recording in a real X window, driven by an input script: the tape panel's record button, the firmware's
# SAVE, the stop button; the recording is written as prog.tap (its header's name) beside the program and
# inserted, so that Fast Load loads it back and the program runs.
# Usage: window_xvfb.sh -glx window_record.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name="window_record"
source "$(dirname "$0")/window_session.sh"


quoril_dir=$work
ln -s "$root/data" "$work/data"
"$build/quoril-headless" --data "$root/data" --model 48k --type '10 PRINT 6*7\n' --frames 200 \
    --save-szx "$work/typed.szx" >/dev/null || fail "cannot save the starting snapshot"

# The panel (F11): record; F12 hides it. SAVE "prog" LINE 10 and a key for its prompt; the panel again: stop.
after 100
script_key f11
after 50
choose_tape_button 0
script_key f12
after 50
script_type 'SAVE '
script_with right_ctrl p
script_type 'prog'
script_with right_ctrl p
script_type ' LINE 10'
script_key return
after 100
script_key space
after 900
script_key f11
after 50
choose_tape_button 5
script_key f12
after 1500
event quit
quoril_args=typed.szx
start_scripted SDL_AUDIODRIVER=dummy
wait_for_text 'PRINT 6' $long || fail "the program is not listed"
for _ in $(seq $long); do grep -q 'Recording the tape output' "$work/quoril.out" && break; sleep 1; done
grep -q 'Recording the tape output' "$work/quoril.out" || fail "the record button did not start a recording"
for _ in $(seq $long); do grep -q 'Recorded prog.tap' "$work/quoril.out" && break; sleep 1; done
grep -q 'Recorded prog.tap' "$work/quoril.out" || fail "the stop button did not write prog.tap"
[ -s "$work/prog.tap" ] || fail "no prog.tap beside the program"
wait_for_text '(^|[^0-9])42([^0-9]|$)' $long || fail "the inserted recording did not load and run"
wait_exit $long
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_record: the record and stop buttons recorded SAVE as prog.tap, which loaded and ran"
