#!/bin/bash
# Keeping the user's work in a real X window: "Save Snapshot" in the main menu writes "<program>-<n>.szx" beside
# the program, and quoril started with that file shows the same screen and runs on; a quick save (Insert) and a
# quick load (Home) undo typing; Delete held rewinds a running counter, which runs on after the release.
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

# Quick save (Insert), typing, quick load (Home): the screen from before the typing.
slots=$work/share/quoril/slots/prog-1
press Insert
for _ in $(seq 50); do [ -s "$slots/slot1.szx" ] && [ -s "$slots/slot1.png" ] && break; sleep 0.2; done
[ -s "$slots/slot1.szx" ] && [ -s "$slots/slot1.png" ] || fail "Insert wrote no slot1.szx and slot1.png in $slots"
grep -q 'Saved slot 1' "$work/quoril.out" || fail "no notice of the saved slot"
type_text 'PRINT 5*5'
press Return
number_shown 25 20 || fail "no 25 after typing"
press Home
for _ in $(seq 20); do
    read_screen && ! grep -q -E '(^|[^0-9])25([^0-9]|$)' "$work/text.txt" && grep -q -E '(^|[^0-9])81' "$work/text.txt" && break
    sleep 0.5
done
grep -q -E '(^|[^0-9])25([^0-9]|$)' "$work/text.txt" && fail "Home did not bring back the screen before the typing"
grep -q 'Loaded slot 1' "$work/quoril.out" || fail "no notice of the loaded slot"

# Rewind: a counter runs; Delete held for 3 s shows an earlier count, and the count runs on after the release.
focus_window
type_text 'FOR i=1 TO 9999: PRINT AT 10,0;i: PAUSE 5: NEXT i'
press Return
sleep 12
count() { read_screen && sed -n 11p "$work/text.txt" | grep -o -E '[0-9]+' | head -1; }  # row 10
before=$(count)
[ -n "$before" ] && [ "$before" -gt 50 ] || fail "the counter does not run (count '$before')"
xdotool keydown Delete
sleep 3
during=$(count)
xdotool keyup Delete
[ -n "$during" ] && [ "$during" -lt "$before" ] || fail "Delete held for 3 s shows count '$during', not below $before"
grep -q 'Rewind -[0-9]* s' "$work/quoril.out" || fail "no rewind notice"
sleep 3
after=$(count)
[ -n "$after" ] && [ "$after" -gt "$during" ] || fail "after the rewind the count is '$after', not above $during"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_saving: Save Snapshot wrote prog-1.szx, which shows the same screen and runs on; a quick slot kept" \
    "the screen from before typing; rewind went from count $before back to $during and ran on to $after"
