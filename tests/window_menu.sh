#!/bin/bash
# End-to-end run of the menus of build/quoril in a real X window, driven by an input script: the splash shows and
# a real key ends it; in the main menu "More Options" sets the model to 48k and "Run (L)" starts a 48K machine (it
# ignores the 128K paging port, so text printed after switching the 128K's screen bank stays visible); Escape
# held brings the menu back, and its Exit key ends the program with status 0. A second run, in a window made tall
# (bars above and below the picture), opens the options with a click on "More Options" and ends from the menu
# with the script's quit, as closing the window does: status 0.
# Usage: window_xvfb.sh +glx window_menu.sh BUILD_DIR SOURCE_DIR (data/ prepared). KEEP_SHOT=DIR keeps failures.
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name=window_menu
source "$(dirname "$0")/window_session.sh"

splash_shown() { shows_image splash.png 0 0; }

# First run. Frames count from the main menu's first cycle, however long the splash lasted. Down three times to
# "More Options", then Left twice from "128k" to "48k" on the options' first row, and back; from "More Options"
# four rows down to "Run (L)".
after 250
for k in down down down return; do script_key $k; done
after 250
for k in left left q; do script_key $k; done
after 250
for k in down down down down return; do script_key $k; done
after 300 # the 48K's prompt
script_type 'OUT 32765,8: PRINT 6*7'
script_key return
after 250
script_escape
after 250
script_key 2

start_scripted SDL_AUDIODRIVER=dummy
focus_window
wait_for_screen splash_shown $long || fail "no splash"
xdotool key Control_R
wait_for_screen main_menu_shown $long || fail "no main menu after a key ended the splash"
wait_for_screen options_menu_shown $long || fail "no options menu"
wait_for_screen main_menu_shown $long || fail "no main menu after the options"
wait_for_text '[A-Za-z0-9]{3}' $long || fail "no BASIC prompt after Run"
wait_for_text '(^|[^0-9])42([^0-9]|$)' $long || fail "no 42: the machine pages like a 128K"
wait_for_screen main_menu_shown $long || fail "Escape held did not bring the menu back"
wait_exit $long
[ "$quit_status" = 0 ] || fail "the menu's Exit key ended with status $quit_status"

# Second run: the splash plays to its end. Run, Escape held at the prompt; in the menu the test makes the window
# tall, and long after that a click on "More Options" (picture 100, 94) must land on it through the bars.
: >"$script_file"
at=0
quoril_args=""
after 100
script_key tab
after 300
script_escape
after 900
event click 100 94
after 250
script_key q
after 250
event quit

start_scripted SDL_AUDIODRIVER=dummy
wait_for_text '[A-Za-z0-9]{3}' $long || fail "no BASIC prompt (second run)"
wait_for_screen main_menu_shown $long || fail "Escape held did not bring the menu back (second run)"
# The program opens a new window of the size asked for.
xdotool windowsize "$wid" 480 720
sleep 2
wid=$(timeout 20 xdotool search --sync --name '^QUORIL' 2>/dev/null | head -1)
[ -n "$wid" ] || fail "no QUORIL window after the resize"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 480 ] && [ "$HEIGHT" = 720 ] || fail "window is ${WIDTH}x$HEIGHT after the resize, expected 480x720"
# The picture: 480 x 360 in the middle (bars of 180).
Y=$((Y + 180)) HEIGHT=360
wait_for_screen options_menu_shown $long || fail "a click on More Options in a tall window did not open the options"
wait_for_screen main_menu_shown $long || fail "no main menu after the options (tall window)"
wait_exit $long
[ "$quit_status" = 0 ] || fail "the script's quit in the menu ended with status $quit_status"
echo "window_menu: splash, menus, a 48K machine from the options, Exit and a quit with status 0"
