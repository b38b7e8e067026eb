#!/bin/bash
# Settings that stay, in a real X window: 48k and the Cursor joystick chosen in the options are in the settings
# file after quitting and in force at the next start (the 48K ignores the 128K's paging port, the cursor keys type
# digits); a damaged file gives a message and the defaults. QUORIL_CONFIG names a file in the scratch directory.
# Usage: window_xvfb.sh +glx window_config.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name="window_config"
source "$(dirname "$0")/window_session.sh"
conf=$work/settings/quoril.conf
number_shown() { wait_for_text "(^|[^0-9])$1([^0-9]|\$)" "$2"; }

start_quoril SDL_AUDIODRIVER=dummy QUORIL_CONFIG="$conf"
focus_window
for _ in $(seq 40); do
    read_screen && main_menu_shown && break
    press Control_R # ends the splash, does nothing in the menu
    sleep 0.5
done
main_menu_shown || fail "no main menu after the splash"
# "More Options": Left twice on the model row (128k to 48k), Down, Left on the joystick row (Kempston to Cursor).
for k in Down Down Down Return; do press $k; done
wait_for_screen options_menu_shown 10 || fail "no options menu"
for k in Left Left Down Left q; do press $k; done
wait_for_screen main_menu_shown 10 || fail "no main menu after the options"
press Tab
wait_for_text '[A-Za-z0-9]{3}' 60 || fail "no BASIC prompt"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
[ -f "$conf" ] || fail "no settings file written"
grep -q '^model = 48k$' "$conf" || fail "the settings file lacks model = 48k: $(cat "$conf")"
grep -q '^joystick = cursor$' "$conf" || fail "the settings file lacks joystick = cursor: $(cat "$conf")"

start_quoril SDL_AUDIODRIVER=dummy QUORIL_CONFIG="$conf"
wait_for_prompt
# The cursor up key types 7 with the Cursor joystick; a 48K prints 42 whatever is written to 0x7FFD.
type_text 'OUT 32765,8: PRINT 6*7: PRINT 1'
press Up
press Return
number_shown 42 20 || fail "no 42: the machine is not a 48K after the restart"
number_shown 17 20 || fail "no 17: the cursor key is not the Cursor joystick after the restart"
quit_quoril

printf 'model = 48k\nmodel = zx81\n' >"$conf"
start_quoril SDL_AUDIODRIVER=dummy QUORIL_CONFIG="$conf"
for _ in $(seq 20); do grep -q 'line 2' "$work/quoril.out" && break; sleep 0.5; done
grep -q "$conf: line 2: unknown model 'zx81'; using the default settings" "$work/quoril.out" ||
    fail "no message about the damaged settings file"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status after a damaged settings file"
echo "window_config: options kept across a restart; a damaged file gives a message and the defaults"
