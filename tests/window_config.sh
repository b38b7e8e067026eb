#!/bin/bash
# Settings that stay, in a real X window driven by input scripts: 48k and the Cursor joystick chosen in the options
# are in the settings file after quitting and in force at the next start (the 48K ignores the 128K's paging port,
# the cursor up key types 7); a damaged file gives a message and the defaults. QUORIL_CONFIG names a file in the
# scratch directory.
# Usage: window_xvfb.sh +glx window_config.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name="window_config"
source "$(dirname "$0")/window_session.sh"
conf=$work/settings/quoril.conf
number_shown() { wait_for_text "(^|[^0-9])$1([^0-9]|\$)" "$2"; }
# A real key ends the splash; the script's frames count from the main menu's first cycle.
end_splash() {
    focus_window
    for _ in $(seq $long); do
        alive || fail "quoril ended early"
        read_screen && main_menu_shown && return 0
        xdotool key Control_R
        sleep 0.5
    done
    fail "no main menu after the splash"
}

# "More Options": Left twice on the model row (128k to 48k), Down, Left on the joystick row (Kempston to Cursor);
# back, Run, quit.
after 250
for k in down down down return; do script_key $k; done
after 250
for k in left left down left q; do script_key $k; done
after 250
script_key tab
after 300
event quit
start_scripted SDL_AUDIODRIVER=dummy QUORIL_CONFIG="$conf"
end_splash
wait_exit $long
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status"
[ -f "$conf" ] || fail "no settings file written"
grep -q '^model = 48k$' "$conf" || fail "the settings file lacks model = 48k: $(cat "$conf")"
grep -q '^joystick = cursor$' "$conf" || fail "the settings file lacks joystick = cursor: $(cat "$conf")"

# The next start: Run, then 42 whatever is written to 0x7FFD, and PRINT 1 with the cursor up key (7).
: >"$script_file"
at=0
after 250
script_key tab
after 300
script_type 'OUT 32765,8: PRINT 6*7: PRINT 1'
script_key up
script_key return
after 300
event quit
quoril_args=""
start_scripted SDL_AUDIODRIVER=dummy QUORIL_CONFIG="$conf"
end_splash
number_shown 42 $long || fail "no 42: the machine is not a 48K after the restart"
number_shown 17 $long || fail "no 17: the cursor key is not the Cursor joystick after the restart"
wait_exit $long

printf 'model = 48k\nmodel = zx81\n' >"$conf"
quoril_args=""
start_quoril SDL_AUDIODRIVER=dummy QUORIL_CONFIG="$conf"
for _ in $(seq 40); do grep -q 'line 2' "$work/quoril.out" && break; sleep 0.5; done
grep -q "$conf: line 2: unknown model 'zx81'; using the default settings" "$work/quoril.out" ||
    fail "no message about the damaged settings file"
quit_quoril
[ "$quit_status" = 0 ] || fail "quoril ended with status $quit_status after a damaged settings file"
grep -q 'zx81' "$conf" || fail "the damaged file was replaced though nothing was chosen"
echo "window_config: options kept across a restart; a damaged file gives a message and the defaults"
