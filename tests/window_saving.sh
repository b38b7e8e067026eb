#!/bin/bash
# Keeping the user's work in a real X window: "Save Snapshot" in the main menu writes "<program>-<n>.szx" beside
# the program, and quoril started with that file shows the same screen and runs on.
# Usage: window_xvfb.sh -glx window_saving.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name="window_saving"
source "$(dirname "$0")/window_session.sh"

hold_escape() {
    xdotool keydown Escape
    sleep 0.6
    xdotool keyup Escape
}
number_shown() { wait_for_text "(^|[^0-9])$1([^0-9]|\$)" "$2"; }

# quoril runs in a scratch directory (its data/ the project's), so that what it writes stays there.
quoril_dir=$work
ln -s "$root/data" "$work/data"
"$build/quoril-headless" --data "$root/data" --model 48k --type 'PRINT 6*7\n' --frames 300 \
    --save-szx "$work/prog.szx" >/dev/null || fail "cannot save the starting snapshot"

quoril_args=prog.szx
start_quoril SDL_AUDIODRIVER=dummy
number_shown 42 20 || fail "the starting SZX snapshot did not show 42"
focus_window
type_text 'PRINT 7*8'
press Return
number_shown 56 20 || fail "no 56 after typing"
hold_escape
wait_for_screen main_menu_shown 10 || fail "Escape held did not bring the menu"
press v
for _ in $(seq 50); do [ -s "$work/prog-1.szx" ] && break; sleep 0.2; done
[ -s "$work/prog-1.szx" ] || fail "Save Snapshot wrote no prog-1.szx"
grep -q 'Saved prog-1.szx' "$work/quoril.out" || fail "no notice naming prog-1.szx"
number_shown 56 20 || fail "the emulation did not come back after saving"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"

quoril_args=prog-1.szx
start_quoril SDL_AUDIODRIVER=dummy
number_shown 56 20 || fail "the saved snapshot does not show 56"
focus_window
type_text 'PRINT 9*9'
press Return
number_shown 81 20 || fail "the saved snapshot does not run on"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_saving: Save Snapshot wrote prog-1.szx, which shows the same screen and runs on"
