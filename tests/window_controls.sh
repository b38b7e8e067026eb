#!/bin/bash
# The controls in a real X window, driven by an input script, on the 48K's boot snapshot named on the command line
# (BREAK stops its LOAD ""): the window's title names it (with a plain dash in the C locale); PRINT "A";2*3 typed with the host's own symbol keys (Shift and ' for the quotes,
# ; unshifted, Shift and 8 for *) prints A6; on the virtual keyboard five taps of the right arrow move the
# highlight one key each; Escape in the main menu goes back to the running program, which then still shows A6;
# the script's quit ends it with status 0.
# Usage: window_xvfb.sh +glx window_controls.sh BUILD_DIR SOURCE_DIR (data/ prepared). KEEP_SHOT=DIR keeps failures.
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name=window_controls
source "$(dirname "$0")/window_session.sh"
shot_tool="$(cd "$(dirname "$0")" && pwd)/overlay_shot.py"
data=$root/data
keys=()
for i in $(seq 0 39); do keys+=("$data/key$i.png"); done
kbd_w=$(/usr/bin/python3 -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).width)' "$data/vkbd.png")

# The virtual key shown beside the keyboard (its highlight), from a fresh screenshot; -1 none.
selected_key() {
    grab_screen || fail "no screenshot"
    "$shot_tool" "$work/shot.png" $((kbd_w + 22)) 2 "${keys[@]}"
}
# Waits up to a number of seconds until the highlighted key is the one given.
wait_selected() {
    local end=$((SECONDS + $2))
    while [ $SECONDS -lt $end ]; do
        alive || fail "quoril ended early"
        [ "$(selected_key)" = "$1" ] && return 0
    done
    return 1
}
menu_gone() { ! main_menu_shown; }
# A key that types a character as the host's layout gives it (NAME=C), with the host's Shift held round it.
shifted() {
    event keydown left_shift
    after 3
    script_key "$1"
    event keyup left_shift
    after 5
}

after 50
for k in f7 f8 f9; do script_key $k; done # effects off: the keyboard's pictures are compared pixel by pixel
after 50
script_with left_shift space # BREAK: the boot snapshot waits in LOAD ""
after 100
for k in p r i n t space; do script_key $k; done
shifted "'=\""
shifted a
shifted "'=\""
script_key ';'
script_key 2
shifted '8=*'
script_key 3
script_key return
after 250
script_key f12
after 250
for _ in 1 2 3 4 5; do
    script_key right
    after 250
done
script_key f11 # hides the keyboard
after 100
script_escape
after 250
script_key escape
after 300
event quit

quoril_args="$data/spectrum.z80.gz"
start_scripted SDL_AUDIODRIVER=dummy LC_ALL=C
for _ in $(seq 100); do
    title=$(xdotool getwindowname "$wid")
    [ "$title" = "QUORIL - spectrum.z80.gz" ] && break
    sleep 0.1
done
[ "$title" = "QUORIL - spectrum.z80.gz" ] || fail "the window's title is '$title', not naming the snapshot"
focus_window
wait_for_text '^A6' $long || fail "PRINT \"A\";2*3 typed with the host's symbol keys did not print A6"
wait_selected 0 $long || fail "F12 did not show the keyboard on key 1"
for i in 1 2 3 4 5; do
    wait_selected $i $long || fail "tap $i of the right arrow did not move the highlight to key $((i + 1)) (at $(selected_key))"
done
wait_for_screen main_menu_shown $long || fail "Escape held did not bring the menu"
wait_for_screen menu_gone $long || fail "Escape in the main menu did not go back"
wait_for_text '^A6' $long || fail "back from the menu, the program's screen does not show"
alive || fail "Escape in the main menu ended the program"
wait_exit $long
[ "$quit_status" = 0 ] || fail "the script's quit ended with status $quit_status"
echo "window_controls: the title names the file, typed symbols print A6, five taps move five keys, Escape goes back"
