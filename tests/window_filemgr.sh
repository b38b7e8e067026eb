#!/bin/bash
# End-to-end run of the file manager in a real X window, driven by an input script, from the start-up menu: "Load Snapshot" and a file chosen
# with the keys, then "Run (L)", run the snapshot; during emulation, Escape held, "Select Tape" and a tape chosen,
# then "Reset (R)", load that tape with Fast Load (the tests' loader and code block, which turns the border red).
# quoril starts in a scratch directory that holds data/ (a link to the prepared one), the snapshot and the tape,
# so the browsers' first visit lists exactly these: directories first, then "game.z80" and, last, "tape.tzx".
# Usage: window_xvfb.sh +glx window_filemgr.sh BUILD_DIR SOURCE_DIR (data/ prepared). KEEP_SHOT=DIR keeps failures.
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name=window_filemgr
source "$(dirname "$0")/window_session.sh"

quoril_dir=$work/run
mkdir "$quoril_dir"
ln -s "$root/data" "$quoril_dir/data"
# A 48K that has printed a word and a product: the window starts as a 128K, so the snapshot also changes the model.
"$build/quoril-headless" --data "$root/data" --model 48k --type 'PRINT "SNAP";6*7\n' --frames 300 \
    --save-z80 "$quoril_dir/game.z80" >/dev/null || fail "cannot save the snapshot"
"$build/make-test-tape" "$quoril_dir/tape.tzx" 2000 || fail "cannot write the tape"

# The input, frames counted from the main menu's first cycle once the splash has played. "Load Snapshot" by its key
# (c); in the browser (its slide counts no frame) Tab puts the cursor on the last entry, Up one row back, Return
# chooses; then the run key (Tab). Escape held, "Select Tape" (two rows below "Load Snapshot", where the selection
# stayed: the load and run keys do not move it), the last entry chosen, then "Reset" by its key (x).
after 250
script_key c
after 100
for k in tab up return; do script_key $k; done
after 250
script_key tab
after 300
script_escape
after 250
for k in down down return; do script_key $k; done
after 100
for k in tab return; do script_key $k; done
after 250
script_key x

start_scripted SDL_AUDIODRIVER=dummy
wait_for_screen main_menu_shown $long || fail "no main menu after the splash"
wait_for_screen main_menu_shown $long || fail "no main menu after choosing the snapshot"
wait_for_text 'SNAP42' $long || fail "the chosen snapshot does not show SNAP42"
wait_for_screen main_menu_shown $long || fail "Escape held did not bring the menu back"
wait_for_text 'Code: code' $long || fail "Reset with the chosen tape did not load its code block"
wait_for_red_border 60 || fail "border is $pixel, not red: the loaded code did not run"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_filemgr: a snapshot chosen at start-up ran, and a tape chosen during emulation loaded after Reset"
