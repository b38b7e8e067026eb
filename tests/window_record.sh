#!/bin/bash
# Tape recording in a real X window: the tape panel's record button, the firmware's SAVE, the stop button (both
# clicked); the
# recording is written as prog.tap (its header's name) beside the program and inserted, so that Fast Load loads
# it back and the program runs.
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
quoril_args=typed.szx
start_quoril SDL_AUDIODRIVER=dummy
wait_for_text 'PRINT 6' 20 || fail "the program is not listed"
focus_window

# Presses a tape panel button with the mouse (held a while: the panel acts on drawn frames), by the button's
# centre on the 320x240 picture, which fills the window.
click_button() {
    xdotool mousemove --window "$wid" $(($1 * WIDTH / 320)) $((236 * HEIGHT / 240))
    sleep 0.2
    xdotool mousedown 1
    sleep 0.4
    xdotool mouseup 1
    sleep 0.2
}

# The panel (F11), its record button.
press F11
sleep 0.5
click_button 30
for _ in $(seq 20); do grep -q 'Recording the tape output' "$work/quoril.out" && break; sleep 0.2; done
grep -q 'Recording the tape output' "$work/quoril.out" || fail "the record button did not start a recording"
press F12 # hides the panel
type_text 'SAVE '
symbol p
type_text 'prog'
symbol p
type_text ' LINE 10'
press Return
sleep 1
press space # "press a key"
wait_for_text 'OK' 40 || fail "the firmware's SAVE did not end"
# The stop button.
press F11
sleep 0.5
click_button 59
for _ in $(seq 30); do grep -q 'Recorded prog.tap' "$work/quoril.out" && break; sleep 0.2; done
grep -q 'Recorded prog.tap' "$work/quoril.out" || fail "the stop button did not write prog.tap"
[ -s "$work/prog.tap" ] || fail "no prog.tap beside the program"
press F12
wait_for_text '(^|[^0-9])42([^0-9]|$)' 60 || fail "the inserted recording did not load and run"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_record: the record and stop buttons recorded SAVE as prog.tap, which loaded and ran"
