#!/bin/bash
# End-to-end run of the overlays in a real X window: F12 shows the virtual keyboard and PRINT 7*3 typed on it
# prints 21; F11 shows the tape panel, animated, and its play, stop and rewind buttons, chosen with the keys and
# with the mouse, act on the tape, read back through bit 6 of IN 254 by a BASIC loop (255 while the tape is
# stopped, the MIC/EAR output bits being set; 191 at some moment while it plays). quoril is started with a long
# tape whose program is that loop (tests/loop_tape.py), stopped by F1 while it plays on: play acts only on an open
# tape, and rewind stops it. The pictures are recognised in screenshots against data/.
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

# A navigation key tapped shorter than the overlays' 100 ms tick; the screenshot then tells where it went. The
# tick counts frames, so on a slow machine (a sanitizer build drawing through software OpenGL) it lasts longer and
# a short tap can fall between two ticks: the moves below lengthen the tap when a round made no progress.
tap_hold=0.09
tap() {
    xdotool keydown "$1"
    sleep $tap_hold
    xdotool keyup "$1"
    sleep 0.12
}
# Taps held 0.06 s longer (up to 0.4 s) or shorter (down to 0.09 s).
lengthen_tap() { tap_hold=$(awk -v t=$tap_hold 'BEGIN { t += 0.06; print (t > 0.4 ? 0.4 : t) }'); }
shorten_tap() { tap_hold=$(awk -v t=$tap_hold 'BEGIN { t -= 0.06; print (t < 0.09 ? 0.09 : t) }'); }
# After a round of taps (selection then and now, and the ways taken then and now, each two characters: R, L or -
# across and D, U or - down): longer taps when nothing moved, shorter when the selection went past the target
# (the way turned round), since a machine that was slow for a while may run at full speed again.
adapt_tap() {
    [ "$1" = "$2" ] && { lengthen_tap; return; }
    case "${3:0:1}${4:0:1} ${3:1:1}${4:1:1}" in
    RL* | LR* | *DU | *UD) shorten_tap ;;
    esac
}

# The virtual key shown beside the keyboard (the selection).
selected_key() { find_picture $((kbd_w + 22)) 202 "${keys[@]}"; }

# Moves the keyboard's highlight to a key the shortest way round the wrapping 10 x 4 grid, then checks where it
# went (a frame skipped under load can lose a tap) and goes on from there.
go_to_key() {
    local target=$1 tries=0 cur last=-1 dc dr i way last_way=-- h v
    while :; do
        cur=$(selected_key)
        [ "$cur" -ge 0 ] || fail "no key picture beside the keyboard"
        [ "$cur" = "$target" ] && return 0
        ((tries++ < 20)) || fail "the highlight does not reach key $target (at $cur)"
        dc=$(((target % 10 - cur % 10 + 10) % 10))
        dr=$(((target / 10 - cur / 10 + 4) % 4))
        h=-; [ $dc -gt 0 ] && { [ $dc -le 5 ] && h=R || h=L; }
        v=-; [ $dr -gt 0 ] && { [ $dr -le 2 ] && v=D || v=U; }
        way=$h$v
        [ $last -ge 0 ] && adapt_tap "$cur" "$last" "$last_way" "$way"
        last=$cur last_way=$way
        if [ $h = R ]; then for ((i = 0; i < dc; i++)); do tap Right; done; elif [ $h = L ]; then for ((i = dc; i < 10; i++)); do tap Left; done; fi
        if [ $v = D ]; then for ((i = 0; i < dr; i++)); do tap Down; done; elif [ $v = U ]; then tap Up; fi
    done
}

# Chooses keys on the virtual keyboard by index; each is held for 11 frames before the next can be chosen. Left Ctrl
# chooses once per press however long it is held, so it is held long enough for a slow machine's drawn frames.
type_virtual() {
    local k
    for k in "$@"; do
        go_to_key "$k"
        xdotool keydown Control_L
        sleep 0.25
        xdotool keyup Control_L
        sleep 0.35
    done
}

# Moves the tape panel's selection to a button, recognised by the button picture beside the panel.
go_to_button() {
    local target=$1 tries=0 cur last=-1 way last_way=--
    while :; do
        cur=$(find_picture $((tape_w + 30)) 210 "${buttons[@]}")
        [ "$cur" -ge 0 ] || fail "no button picture beside the tape panel"
        [ "$cur" = "$target" ] && return 0
        ((tries++ < 20)) || fail "the selection does not reach button $target (at $cur)"
        way=L-; [ $(((target - cur + 6) % 6)) -le 3 ] && way=R-
        [ $last -ge 0 ] && adapt_tap "$cur" "$last" "$last_way" "$way"
        last=$cur last_way=$way
        if [ $way = R- ]; then tap Right; else tap Left; fi
    done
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

# Waits for what a tape button does: play moves the EAR bit, stop and rewind settle on 255.
button_acted() {
    case $1 in
    1) wait_moving 10 ;;
    *) wait_steady 255 10 ;;
    esac
}

# Presses a tape button with the keys and checks what it did. The press is held over more than one of the overlay's
# 100 ms ticks (holding repeats it, which these buttons take as one press); on a loaded machine a press that shows
# nothing is repeated.
press_button() {
    go_to_button "$1"
    for _ in 1 2 3; do
        xdotool keydown Control_L
        sleep 0.25
        xdotool keyup Control_L
        button_acted "$1" && return 0
    done
    fail "IN 254 does not show what button $1 does"
}

# Clicks the left mouse button on a tape button, at its place in the 320 x 240 picture scaled to the window;
# repeated like a key press when it shows nothing.
click_button() {
    local x=(10 16 22 27 33 39)
    xdotool mousemove --window "$wid" $(((20 + ${x[$1]}) * WIDTH / 320)) $(((200 + 36) * HEIGHT / 240))
    sleep 0.1
    for _ in 1 2 3; do
        xdotool mousedown 1
        sleep 0.1
        xdotool mouseup 1
        button_acted "$1" && return 0
    done
    fail "IN 254 does not show what a click on button $1 does"
}

# The loop's tape, loaded at once with Fast Load.
/usr/bin/python3 "$(dirname "$0")/loop_tape.py" "$work/loop.tap" 12 || fail "cannot write the tape"
quoril_args="$work/loop.tap"

start_quoril SDL_AUDIODRIVER=dummy
wait_for_prompt
# The loop runs from the tape while the tape plays on at Fast Load speed. F1 stops the tape (a steady 255 is then
# certain; waiting for a 255 while it plays could be fooled by chance), and BREAK gives the editor.
wait_moving 60 || fail "the tape's loop does not run"
stopped=0
for _ in 1 2 3; do
    press F1
    wait_steady 255 10 && { stopped=1; break; }
done
[ $stopped = 1 ] || fail "F1 does not stop the tape"
xdotool keydown Shift_L
sleep 0.12
press space
xdotool keyup Shift_L
sleep 1
[ $path = gl ] && for k in F7 F8 F9; do press $k; done  # effects off: the pictures are compared pixel by pixel

# The virtual keyboard, unchanged but for the highlight, with the picture of key "1" beside it.
press F12
sleep 0.3
[ "$(find_picture 20 200 "$data/vkbd.png")" = 0 ] || fail "F12 did not show the virtual keyboard"
[ "$(selected_key)" = 0 ] || fail "the keyboard does not start on key 1"
[ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT/overlay-keyboard-$path.png"

# p r i n t SPACE 7, SYMBOL SHIFT latched for * (B), released, 3, ENTER.
type_virtual 19 13 17 36 14 39 6 38 35 38 2 29
press F11 # hides the keyboard
wait_for_text '(^|[^0-9])21([^0-9]|$)' 10 || fail "PRINT 7*3 typed on the virtual keyboard did not print 21"

type_text "run"
press Return
wait_steady 255 10 || fail "the IN 254 loop does not show 255"

press F11
sleep 0.3
seen1=0 seen2=0
for _ in $(seq 12); do
    case $(find_picture 20 200 "$data/vtape1.png" "$data/vtape2.png") in
    0) seen1=1 ;;
    1) seen2=1 ;;
    *) fail "F11 did not show the tape panel" ;;
    esac
    [ $seen1 = 1 ] && [ $seen2 = 1 ] && break
    sleep 0.03
done
[ $seen1 = 1 ] && [ $seen2 = 1 ] || fail "the tape picture does not alternate"
[ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT/overlay-tape-$path.png"

press_button 1 # play
press_button 5 # stop (left twice round the wrap)
click_button 1
click_button 5
press_button 1
press_button 2 # rewind: back to the start, stopped

quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
echo "window_overlay $path: keyboard typed 21, tape panel plays, stops and rewinds by keys and mouse"
