#!/bin/bash
# End-to-end run of the menus of build/quoril in a real X window: the splash shows and a key ends it; in the main
# menu "More Options" sets the model to 48k and "Run (L)" starts a 48K machine (it ignores the 128K paging port,
# so text printed after switching the 128K's screen bank stays visible); Escape held brings the menu back, and
# its Exit key ends the program with status 0. A second run, in a window made tall (bars above and below the
# picture), opens the options with a click on "More Options" and ends from the menu by closing the window, status 0.
# Usage: window_xvfb.sh +glx window_menu.sh BUILD_DIR SOURCE_DIR (data/ prepared). KEEP_SHOT=DIR keeps failures.
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name=window_menu
source "$(dirname "$0")/window_session.sh"

splash_shown() { shows_image splash.png 0 0; }

# Holds Escape for longer than the 11 frames that open the menu.
hold_escape() {
    xdotool keydown Escape
    sleep 0.6
    xdotool keyup Escape
}

# Waits for the process to end by itself; its status goes to $quit_status.
wait_exit() {
    for _ in $(seq 100); do alive || break; sleep 0.1; done
    alive && fail "quoril did not end"
    wait $quoril_pid
    quit_status=$?
    quoril_pid=""
}

start_quoril SDL_AUDIODRIVER=dummy
focus_window
wait_for_screen splash_shown 20 || fail "no splash"
press Control_R
wait_for_screen main_menu_shown 10 || fail "no main menu after a key ended the splash"

# Down three times to "More Options", then Left twice from "128k" to "48k" on the options' first row, and back.
for k in Down Down Down Return; do press $k; done
wait_for_screen options_menu_shown 10 || fail "no options menu"
for k in Left Left q; do press $k; done
wait_for_screen main_menu_shown 10 || fail "no main menu after the options"
# From "More Options" four rows down to "Run (L)".
for k in Down Down Down Down Return; do press $k; done
wait_for_text '[A-Za-z0-9]{3}' 60 || fail "no BASIC prompt after Run"
sleep 2
type_text 'OUT 32765,8: PRINT 6*7'
press Return
wait_for_text '(^|[^0-9])42([^0-9]|$)' 20 || fail "no 42: the machine pages like a 128K"

hold_escape
wait_for_screen main_menu_shown 10 || fail "Escape held did not bring the menu back"
press 2
wait_exit
[ "$quit_status" = 0 ] || fail "the menu's Exit key ended with status $quit_status"

start_quoril SDL_AUDIODRIVER=dummy
wait_for_prompt
hold_escape
wait_for_screen main_menu_shown 10 || fail "Escape held did not bring the menu back (second run)"

# In a tall window the picture has bars above and below; a click on "More Options" must land on it.
# The program opens a new window of the size asked for.
xdotool windowsize "$wid" 480 720
sleep 2
wid=$(timeout 20 xdotool search --sync --name '^QUORIL$' 2>/dev/null | head -1)
[ -n "$wid" ] || fail "no QUORIL window after the resize"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 480 ] && [ "$HEIGHT" = 720 ] || fail "window is ${WIDTH}x$HEIGHT after the resize, expected 480x720"
# The picture: 480 x 360 in the middle (bars of 180); "More Options" is at picture (100, 94).
Y=$((Y + 180)) HEIGHT=360
xdotool mousemove --window "$wid" 150 $(((94 + 120) * 3 / 2)) click 1
wait_for_screen options_menu_shown 10 || fail "a click on More Options in a tall window did not open the options"
press q
wait_for_screen main_menu_shown 10 || fail "no main menu after the options (tall window)"
quit_quoril
[ "$quit_status" = 0 ] || fail "closing the window in the menu ended with status $quit_status"
echo "window_menu: splash, menus, a 48K machine from the options, Exit and closing the window with status 0"
