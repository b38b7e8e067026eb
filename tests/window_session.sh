# Shared by the windowed end-to-end scripts (sourced, not run): starts build/quoril in the current X display,
# reads its picture as text through screen-text, and types on it with xdotool.
# The sourcing script sets test_name, build and root before calling start_quoril.

work=$(mktemp -d /tmp/quoril-window.XXXXXX)
quoril_pid=""

cleanup() {
    [ -n "$quoril_pid" ] && kill -KILL "$quoril_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "$test_name: $*"
    [ -s "$work/text.txt" ] && { echo "--- screen"; tail -40 "$work/text.txt"; }
    [ -s "$work/quoril.out" ] && { echo "--- output"; tail -40 "$work/quoril.out"; }
    [ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT/$test_name-failed.png" 2>/dev/null
    exit 1
}

# Starts quoril from the project root, or from $quoril_dir when set (extra environment as arguments, command-line
# arguments in $quoril_args) and finds its window's geometry. Its settings file and quick slots live in $work.
start_quoril() {
    [ -n "${DISPLAY:-}" ] || fail "no X display (run through window_xvfb.sh)"
    command -v xdotool >/dev/null || fail "xdotool is missing (run scripts/install-deps)"
    [ -x /usr/bin/convert ] && [ -x /usr/bin/import ] || fail "ImageMagick is missing (run scripts/install-deps)"
    [ -x "$build/quoril" ] && [ -x "$build/screen-text" ] || fail "quoril or screen-text is not built"
    [ -f "$root/data/spectrum.rom.gz" ] || fail "data/ is not prepared (scripts/prepare-data)"
    cd "${quoril_dir:-$root}" || fail "no ${quoril_dir:-$root}"
    # Settings and quick slots in the scratch directory, never the user's (the caller's environment may say otherwise).
    env QUORIL_CONFIG= XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share" "$@" \
        "$build/quoril" ${quoril_args:-} >"$work/quoril.out" 2>&1 &
    quoril_pid=$!
    wid=$(timeout 20 xdotool search --sync --name '^QUORIL' 2>/dev/null | head -1)
    [ -n "$wid" ] || fail "no QUORIL window appeared"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
}

# True while the program runs (an ended child stays a zombie until waited for).
alive() { [ -r /proc/$quoril_pid/status ] && ! grep -q '^State:[[:space:]]*Z' /proc/$quoril_pid/status; }

# Screenshot of the picture area, scaled nearest-neighbour to 320x240, in $work/shot.png; its time in $shot_time.
grab_screen() {
    shot_time=$(date +%s.%N)
    /usr/bin/import -window root "$work/root.png" 2>/dev/null || return 1
    /usr/bin/convert "$work/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -sample '320x240!' "$work/shot.png"
}

# A screenshot decoded to text in $work/text.txt.
read_screen() {
    grab_screen || return 1
    "$build/screen-text" "$work/shot.png" --rom "$root/data/spectrum.rom.gz" >"$work/text.txt" 2>&1
}

# Waits until text matching a pattern shows, up to a number of seconds.
wait_for_text() {
    for _ in $(seq "$2"); do
        alive || fail "quoril ended early"
        read_screen && grep -q -E "$1" "$work/text.txt" && return 0
        sleep 1
    done
    return 1
}

# True when the last screenshot shows a theme image of data/ at a place (first ROWS rows only, if given).
shows_image() {
    /usr/bin/python3 "$root/tests/window_picture.py" "$work/shot.png" "$root/data/$1" "$2" "$3" ${4:-} >/dev/null
}
# The main menu's and the options menu's windows, by the top of their upper-left corner (above the rows that
# the side pieces cover).
main_menu_shown() { shows_image mac-upper-left.png 34 2 22; }
options_menu_shown() { shows_image mac-upper-left.png 2 10 22; }

# Waits up to a number of seconds until a check on the screenshot passes.
wait_for_screen() {
    for _ in $(seq "$2"); do
        alive || fail "quoril ended early"
        read_screen && "$1" && return 0
        sleep 0.5
    done
    return 1
}

# Waits up to a number of seconds until the border is red (a sampled border pixel; the OpenGL path's filtering may
# leave a trace of green and blue); the pixel read last is in $pixel.
wait_for_red_border() {
    for _ in $(seq "$1"); do
        grab_screen
        pixel=$(/usr/bin/convert "$work/shot.png" -format '%[pixel:p{4,4}]' info:)
        grep -q -E '^(srgb|rgb)\((1[5-9][0-9]|2[0-5][0-9]),[0-9]{1,2},[0-9]{1,2}\)$|^red$' <<<"$pixel" && return 0
        sleep 1
    done
    return 1
}

# Gives the window the keyboard, with the pointer in its top left corner (on no menu row).
focus_window() {
    xdotool mousemove --window "$wid" 8 8
    xdotool windowfocus --sync "$wid" 2>/dev/null
}

# Leaves the splash and the start-up menu the way a user would: a key that the menu ignores ends the splash, and
# Tab, the menu's run key, starts the machine.
leave_menu() {
    focus_window
    for _ in $(seq 40); do
        alive || fail "quoril ended early"
        read_screen && main_menu_shown && break
        press Control_R
        sleep 0.5
    done
    main_menu_shown || fail "no main menu after the splash"
    press Tab
}

# Leaves the start-up menu (skipped when quoril was given a file), waits for the BASIC prompt and gives the
# window the keyboard.
wait_for_prompt() {
    [ -z "${quoril_args:-}" ] && leave_menu
    wait_for_text '[A-Za-z0-9]{3}' 60 || fail "no BASIC prompt within 60 s"
    sleep 2
    focus_window
}

# The machine takes one host event per frame: every key is held and released for several frames.
press() {
    xdotool keydown "$1"
    sleep 0.12
    xdotool keyup "$1"
    sleep 0.12
}
# A key with SYMBOL SHIFT (the host's Ctrl) held.
symbol() {
    xdotool keydown Control_R
    sleep 0.12
    press "$1"
    xdotool keyup Control_R
    sleep 0.12
}
# The Spectrum keys of a character of a BASIC line: $chord_shift is "" , "symbol" (SYMBOL SHIFT, the host's Ctrl)
# or "caps" (CAPS SHIFT, the host's Shift), $chord_key the key itself (a letter, a digit or space).
spectrum_chord() {
    chord_shift=symbol
    case $1 in
    ,) chord_key=n ;;
    :) chord_key=z ;;
    ^) chord_key=h ;;
    -) chord_key=j ;;
    +) chord_key=k ;;
    '*') chord_key=b ;;
    ';') chord_key=o ;;
    =) chord_key=l ;;
    ' ') chord_shift="" chord_key=space ;;
    [A-Z]) chord_shift=caps chord_key=${1,,} ;;
    *) chord_shift="" chord_key=$1 ;;
    esac
}

# Input scripts (quoril --script): a test writes its whole input first, each event at the script's clock $at, in
# frames (one per emulated frame and one per menu or file manager cycle), then starts quoril with it. The states
# that the test checks on screen are held for hundreds of frames, several seconds even at full speed.
# How long such a check waits for its state, in seconds: the script counts frames, and a loaded machine (or a
# sanitizer build) runs fewer of them a second, so the checks wait long; they end as soon as the state shows.
long=200
script_file=$work/input.txt
: >"$script_file"
at=0
# Moves the script's clock on by a number of frames.
after() { at=$((at + $1)); }
# One script line at the clock: "keydown NAME", "click X Y", "quit" and so on.
event() { echo "$at $*" >>"$script_file"; }
# A key held for 3 frames, then 7 frames up (the ROM takes a key again only once its release was seen for a
# few interrupts); the menus take every event of a cycle, so one key per cycle counts there too.
script_key() {
    event keydown "$1"
    after 3
    event keyup "$1"
    after 7
}
# A key with a modifier held round it.
script_with() {
    event keydown "$1"
    after 2
    script_key "$2"
    event keyup "$1"
    after 4
}
# Types a line of BASIC: upper case through Shift, the symbols through SYMBOL SHIFT (Ctrl).
script_type() {
    local s=$1 i
    for ((i = 0; i < ${#s}; i++)); do
        spectrum_chord "${s:i:1}"
        case $chord_shift in
        symbol) script_with right_ctrl "$chord_key" ;;
        caps) script_with left_shift "$chord_key" ;;
        *) script_key "$chord_key" ;;
        esac
    done
}
# Escape held past the 11 frames that open the menu (its release reaches the menu, which ignores it).
script_escape() {
    event keydown escape
    after 20
    event keyup escape
}
# Starts quoril with the script written so far.
start_scripted() {
    quoril_args="--script $script_file ${quoril_args:-}"
    start_quoril "$@"
}
# Waits for the process to end by itself, up to a number of seconds; its status goes to $quit_status.
wait_exit() {
    for _ in $(seq $(($1 * 10))); do alive || break; sleep 0.1; done
    alive && fail "quoril did not end"
    wait $quoril_pid
    quit_status=$?
    quoril_pid=""
}

# A quit request (SDL turns SIGTERM into one) ends the program; its exit status goes to $quit_status.
quit_quoril() {
    kill -TERM $quoril_pid
    for _ in $(seq 50); do alive || break; sleep 0.1; done
    wait $quoril_pid
    quit_status=$?
    quoril_pid=""
}
# A tape button (0..5) clicked on the panel at picture 20, 200, then chosen with Left Ctrl. The click selects the
# button at once, but chooses it only at the panel's next step, which a frame left undrawn under load skips: if the
# release comes first the choice is lost. Left Ctrl held for 10 frames spans a drawn frame (the automatic frameskip
# leaves at most 5 in a row undrawn). $2: frames to wait afterwards (default 50).
choose_tape_button() {
    local x=(10 16 22 27 33 39)
    event click $((20 + ${x[$1]})) $((200 + 36))
    after 20
    event keydown left_ctrl
    after 10
    event keyup left_ctrl
    after "${2:-50}"
}
