#!/bin/bash
# End-to-end run of the file manager in a real X window, from the start-up menu: "Load Snapshot" and a file chosen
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

# Holds Escape for longer than the 11 frames that open the menu.
hold_escape() {
    xdotool keydown Escape
    sleep 0.6
    xdotool keyup Escape
}

# In the open browser: Tab puts the cursor on the last entry, Up moves it a row back, Return chooses.
choose_entry() {
    sleep 1.5 # the browser slides in and reads the directory
    press Tab
    [ "$1" = second-last ] && press Up
    press Return
    sleep 1
}

start_quoril SDL_AUDIODRIVER=dummy
focus_window
for _ in $(seq 40); do
    read_screen && main_menu_shown && break
    press Control_R # ends the splash, does nothing in the menu
    sleep 0.5
done
main_menu_shown || fail "no main menu after the splash"

# "Load Snapshot" by its key (c), the snapshot chosen, then the run key (Tab).
press c
choose_entry second-last
wait_for_screen main_menu_shown 10 || fail "no main menu after choosing the snapshot"
press Tab
wait_for_text 'SNAP42' 20 || fail "the chosen snapshot does not show SNAP42"

# Escape held, "Select Tape" (two rows below "Load Snapshot", where the selection stayed: the load and run keys do
# not move it), the tape chosen, then "Reset" by its key (x).
hold_escape
wait_for_screen main_menu_shown 10 || fail "Escape held did not bring the menu back"
press Down
press Down
press Return
choose_entry last
wait_for_screen main_menu_shown 10 || fail "no main menu after choosing the tape"
press x
wait_for_text 'Code: code' 30 || fail "Reset with the chosen tape did not load its code block"
wait_for_red_border 20 || fail "border is $pixel, not red: the loaded code did not run"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_filemgr: a snapshot chosen at start-up ran, and a tape chosen during emulation loaded after Reset"
