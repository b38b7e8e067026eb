#!/bin/bash
# End-to-end run of the overlays in a real X window, driven by an input script: F12 shows the virtual keyboard,
# whose highlight the cursor keys move, and PRINT 7*3 clicked on it prints 21; F11 shows the tape panel, animated,
# and its play, stop and rewind buttons, clicked and chosen with Left Ctrl, act on the tape, read back through bit
# 6 of IN 254 by a BASIC loop (255 while the tape is stopped, the MIC/EAR output bits being set; 191 at some
# moment while it plays). quoril is started with a long tape whose program is that loop (tests/loop_tape.py),
# stopped by F1 while it plays on: play acts only on an open tape, and rewind stops it. The pictures are
# recognised in screenshots against data/. The keyboard sits at the top of the picture, the panel at the bottom.
# Usage: window_xvfb.sh +glx|-glx window_overlay.sh gl|2d BUILD_DIR SOURCE_DIR (data/ prepared).
# KEEP_SHOT=DIR keeps the screenshots of both panels there.
set -u
path=$1
build=$(cd "$2" && pwd)
root=$(cd "$3" && pwd)
test_name="window_overlay $path"
source "$(dirname "$0")/window_session.sh"
shot_tool="$(cd "$(dirname "$0")" && pwd)/overlay_shot.py"
data=$root/data
keys=()
for i in $(seq 0 39); do keys+=("$data/key$i.png"); done
buttons=()
for i in $(seq 0 5); do buttons+=("$data/vtkey$i.png"); done

# Width of a picture in data/.
picture_width() { /usr/bin/python3 -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).width)' "$1"; }
kbd_w=$(picture_width "$data/vkbd.png")
tape_w=$(picture_width "$data/vtape1.png")

# Index of the picture among the arguments found at (x, y) of a fresh screenshot; -1 none.
find_picture() {
    local x=$1 y=$2
    shift 2
    grab_screen || fail "no screenshot"
    "$shot_tool" "$work/shot.png" "$x" "$y" "$@"
}

# The virtual key shown beside the keyboard (the selection), and the button beside the tape panel.
selected_key() { find_picture $((kbd_w + 22)) 2 "${keys[@]}"; }
selected_button() { find_picture $((tape_w + 30)) 210 "${buttons[@]}"; }

# Waits up to a number of seconds until the selection beside an overlay is other than the one given.
wait_selection_moved() {
    local end=$((SECONDS + $3)) cur
    while [ $SECONDS -lt $end ]; do
        alive || fail "quoril ended early"
        cur=$($1)
        [ "$cur" -ge 0 ] && [ "$cur" != "$2" ] && return 0
    done
    return 1
}

# Waits until the loop's value shows on six screenshots in a row, up to a number of seconds (measured, since a
# screenshot takes longer on a loaded machine or a sanitizer build).
wait_steady() {
    local n=0 end=$((SECONDS + $2))
    while [ $SECONDS -lt $end ]; do
        alive || fail "quoril ended early"
        if read_screen && grep -q -E "^$1" "$work/text.txt"; then n=$((n + 1)); else n=0; fi
        [ $n -ge 6 ] && return 0
    done
    return 1
}

# Waits until the loop's line shows a value other than 255 (the EAR bit moving), up to a number of seconds. While
# the tape plays the loop prints 191 and 255 in turn, and a screenshot may catch a line half redrawn from one to the
# other, so any such reading counts.
wait_moving() {
    local end=$((SECONDS + $1))
    while [ $SECONDS -lt $end ]; do
        alive || fail "quoril ended early"
        read_screen && head -1 "$work/text.txt" | grep -q -E '^[0-9]' && ! head -1 "$work/text.txt" | grep -q '^255' &&
            return 0
    done
    return 1
}

# The script. The virtual keys' places on the keyboard picture (left, top; 5 rows high), by index: the digits,
# Q to P, A to ENTER, CAPS SHIFT to SPACE.
key_x=(6 16 25 35 44 53 63 72 82 91 11 21 30 40 49 58 68 77 87 96 13 23 32 41 51 60 70 79 89 98 6 18 27 37 46 55 65 74 84 93)
# A click in the middle of a virtual key (the keyboard at picture 20, 0), held for the 11 frames of its press.
click_key() {
    local w=7
    [ "$1" = 30 ] || [ "$1" = 39 ] && w=10
    event click $((20 + ${key_x[$1]} + w / 2)) $((4 + 10 * ($1 / 10) - ($1 / 10 >= 2 ? 1 : 0) + 2))
    after 30
}
# A cursor key held for 40 frames, past the overlays' repeat delay.
hold_key() {
    event keydown "$1"
    after 40
    event keyup "$1"
}

# The loop runs from the tape while the tape plays on at Fast Load speed. F1 stops the tape, and BREAK gives the
# editor.
after 500
script_key f1
after 300
script_with left_shift space
after 50
[ $path = gl ] && for k in f7 f8 f9; do script_key $k; done # effects off: the pictures are compared pixel by pixel
# The keyboard, its highlight moved by a held key; then p r i n t SPACE 7, SYMBOL SHIFT latched for * (B),
# released, 3, ENTER clicked; F11 hides the keyboard.
script_key f12
after 200
hold_key right
after 250
for k in 19 13 17 36 14 39 6 38 35 38 2 29; do click_key $k; done
script_key f11
after 250
script_type run
script_key return
after 300
# The tape panel: play and stop, a held key moving the selection, then play again and rewind.
script_key f11
after 250
choose_tape_button 1 300
choose_tape_button 5 300
hold_key left
after 250
choose_tape_button 1 300
choose_tape_button 2 300
event quit

# The loop's tape, loaded at once with Fast Load.
/usr/bin/python3 "$(dirname "$0")/loop_tape.py" "$work/loop.tap" 12 || fail "cannot write the tape"
quoril_args="$work/loop.tap"
start_scripted SDL_AUDIODRIVER=dummy

wait_moving $long || fail "the tape's loop does not run"
wait_steady 255 $long || fail "F1 does not stop the tape"

# The virtual keyboard, unchanged but for the highlight, with the picture of key "1" beside it.
end=$((SECONDS + long))
while [ $SECONDS -lt $end ] && [ "$(find_picture 20 0 "$data/vkbd.png")" != 0 ]; do alive || fail "quoril ended early"; done
[ "$(find_picture 20 0 "$data/vkbd.png")" = 0 ] || fail "F12 did not show the virtual keyboard"
[ "$(selected_key)" = 0 ] || fail "the keyboard does not start on key 1"
[ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT/overlay-keyboard-$path.png"
wait_selection_moved selected_key 0 $long || fail "a held cursor key does not move the keyboard's highlight"
wait_for_text '(^|[^0-9])21([^0-9]|$)' $long || fail "PRINT 7*3 clicked on the virtual keyboard did not print 21"
wait_steady 255 $long || fail "the IN 254 loop does not show 255"

seen1=0 seen2=0
end=$((SECONDS + long))
while [ $SECONDS -lt $end ]; do
    case $(find_picture 20 200 "$data/vtape1.png" "$data/vtape2.png") in
    0) seen1=1 ;;
    1) seen2=1 ;;
    esac
    [ $seen1 = 1 ] && [ $seen2 = 1 ] && break
    sleep 0.03
done
[ $seen1 = 1 ] || [ $seen2 = 1 ] || fail "F11 did not show the tape panel"
[ $seen1 = 1 ] && [ $seen2 = 1 ] || fail "the tape picture does not alternate"
[ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT/overlay-tape-$path.png"

wait_moving $long || fail "play does not start the tape"
wait_steady 255 $long || fail "stop does not stop the tape"
wait_selection_moved selected_button 5 $long || fail "a held cursor key does not move the tape panel's selection"
wait_moving $long || fail "play does not start the tape again"
wait_steady 255 $long || fail "rewind does not stop the tape"
wait_exit $long
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_overlay $path: keyboard typed 21, tape panel plays, stops and rewinds by clicks and Left Ctrl"
