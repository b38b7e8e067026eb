#!/bin/bash
# Keeping the user's work in a real X window, driven by input scripts: "Save Snapshot" in the main menu writes
# "<program>-<n>.szx" beside the program, and quoril started with that file shows the same screen and runs on; a
# quick save (Insert) and a quick load (Home) undo typing; Delete held rewinds a running counter, which runs on
# from the earlier count after the release.
# Usage: window_xvfb.sh -glx window_saving.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name="window_saving"
source "$(dirname "$0")/window_session.sh"

number_shown() { wait_for_text "(^|[^0-9])$1([^0-9]|\$)" "$2"; }
# The counter the BASIC loop prints on row 10, from the screen now.
count() { read_screen && sed -n 11p "$work/text.txt" | grep -o -E '[0-9]+' | head -1; }

# quoril runs in a scratch directory (its data/ the project's), so that what it writes stays there.
quoril_dir=$work
ln -s "$root/data" "$work/data"
"$build/quoril-headless" --data "$root/data" --model 48k --type 'PRINT 6*7\n' --frames 300 \
    --save-szx "$work/prog.szx" >/dev/null || fail "cannot save the starting snapshot"

# First run: 56 printed, Escape held, "Save Snapshot" by its key (v), quit.
after 100
script_type 'PRINT 7*8'
script_key return
after 150
script_escape
after 100
script_key v
after 200
event quit
quoril_args=prog.szx
start_scripted SDL_AUDIODRIVER=dummy
number_shown 56 $long || fail "no 56 after typing"
wait_exit $long
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
[ -s "$work/prog-1.szx" ] || fail "Save Snapshot wrote no prog-1.szx"
grep -q 'Saved prog-1.szx' "$work/quoril.out" || fail "no notice naming prog-1.szx"

# Second run, from the saved file: 81 printed and the quick slot saved; 25 printed, the slot loaded; a counter,
# Delete held for 150 frames (3 s), released, and the counter left to run.
: >"$script_file"
at=0
after 100
script_type 'PRINT 9*9'
script_key return
after 100
script_key insert
after 100
script_type 'PRINT 5*5'
script_key return
after 150
script_key home
after 300
script_type 'FOR i=1 TO 9999: PRINT AT 10,0;i: PAUSE 5: NEXT i'
script_key return
after 700
event keydown delete
after 150
event keyup delete
after 1500
event quit
quoril_args=prog-1.szx
start_scripted SDL_AUDIODRIVER=dummy
number_shown 56 $long || fail "the saved snapshot does not show 56"
number_shown 81 $long || fail "the saved snapshot does not run on"
slots=$work/share/quoril/slots/prog-1
number_shown 25 $long || fail "no 25 after typing"
[ -s "$slots/slot1.szx" ] && [ -s "$slots/slot1.png" ] || fail "Insert wrote no slot1.szx and slot1.png in $slots"
grep -q 'Saved slot 1' "$work/quoril.out" || fail "no notice of the saved slot"
end=$((SECONDS + long))
while [ $SECONDS -lt $end ]; do
    alive || fail "quoril ended early"
    read_screen && ! grep -q -E '(^|[^0-9])25([^0-9]|$)' "$work/text.txt" &&
        grep -q -E '(^|[^0-9])81([^0-9]|$)' "$work/text.txt" && break
done
grep -q -E '(^|[^0-9])25([^0-9]|$)' "$work/text.txt" && fail "Home did not bring back the screen before the typing"
grep -q 'Loaded slot 1' "$work/quoril.out" || fail "no notice of the loaded slot"

# The counter runs; while Delete is held, and for as long after as it takes to catch up, it shows less than the
# highest count seen before; then it passes that earlier count.
highest=0 low=""
end=$((SECONDS + long))
while [ $SECONDS -lt $end ]; do
    alive || fail "quoril ended before the rewind"
    c=$(count)
    [ -n "$c" ] || continue
    if [ "$c" -ge "$highest" ]; then highest=$c; elif [ "$highest" -ge 50 ]; then low=$c; break; fi
done
[ -n "$low" ] || fail "the counter never went back (highest count $highest)"
# The lowest count shown while rewinding, until the counter, running on from there, passes the highest one.
later=""
end=$((SECONDS + long))
while [ $SECONDS -lt $end ] && alive; do
    c=$(count)
    [ -n "$c" ] || continue
    [ "$c" -lt "$low" ] && low=$c
    [ "$c" -gt "$highest" ] && { later=$c; break; }
done
[ -n "$later" ] || fail "after the rewind to $low the counter did not run on past $highest"
grep -q 'Rewind -[0-9]* s' "$work/quoril.out" || fail "no rewind notice"
wait_exit $long
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_saving: Save Snapshot wrote prog-1.szx, which shows the same screen and runs on; a quick slot kept" \
    "the screen from before typing; rewind went from count $highest back to $low and ran on to $later"
