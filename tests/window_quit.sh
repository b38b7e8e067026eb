#!/bin/bash
# Quit requests are never lost and hostile data files never hold build/quoril, in a real X window: SIGTERM at any
# moment of start-up (before and while the window opens, while a large splash decodes, in the splash, the main
# menu, the options menu and the file manager) ends the program with status 0 within a second; FIFOs as the colour
# file, the click and the music do not hold start-up (the menu comes and a quit ends it), and a FIFO as a theme
# image ends it with that image's status after a line naming it.
# Usage: window_xvfb.sh -glx window_quit.sh BUILD_DIR SOURCE_DIR (data/ prepared).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
test_name=window_quit
source "$(dirname "$0")/window_session.sh"

# A run directory whose data/ links every prepared file but those named, which the caller makes.
make_run_dir() {
    local dir=$1
    shift
    mkdir -p "$dir/data"
    for f in "$root"/data/*; do
        local name=$(basename "$f") skip=""
        for n in "$@"; do [ "$name" = "$n" ] && skip=1; done
        [ -n "$skip" ] || ln -s "$f" "$dir/data/$name"
    done
}

# Sends SIGTERM to the program and waits up to 1 s for it to end; sets $quit_status and $quit_ms.
term_within_a_second() {
    local start=${EPOCHREALTIME/./}
    kill -TERM $quoril_pid 2>/dev/null
    for _ in $(seq 100); do
        alive || break
        [ $(((${EPOCHREALTIME/./} - start) / 1000)) -ge 1000 ] && break
        sleep 0.01
    done
    quit_ms=$(((${EPOCHREALTIME/./} - start) / 1000))
    alive && fail "$1: still running ${quit_ms} ms after SIGTERM"
    wait $quoril_pid
    quit_status=$?
    quoril_pid=""
    [ $quit_status = 0 ] || fail "$1: status $quit_status after SIGTERM"
}

# Starts quoril in the background without waiting for its window, then waits until it catches SIGTERM: before its
# main function runs (the dynamic loader, which a loaded machine makes slow) no program can act on a signal.
launch() {
    cd "${quoril_dir:-$root}" || fail "no ${quoril_dir:-$root}"
    SDL_AUDIODRIVER=dummy "$build/quoril" --no-config >"$work/quoril.out" 2>&1 </dev/null &
    quoril_pid=$!
    for _ in $(seq 500); do
        local caught=$(awk '/^SigCgt:/ {print $2}' /proc/$quoril_pid/status 2>/dev/null)
        [ -n "$caught" ] && (((0x$caught >> 14) & 1)) && return 0
        sleep 0.01
    done
    fail "quoril never caught SIGTERM"
}

# Early in start-up (counted from the moment the program catches signals): before SDL is up, while the window and
# audio open, while the theme loads.
for delay in 0.02 0.05 0.08 0.12 0.2 0.35 0.6; do
    quoril_dir=$root launch
    sleep $delay
    term_within_a_second "SIGTERM ${delay} s after start"
done
echo "$test_name: SIGTERM 20 to 600 ms after start ends the program with status 0"

# A large splash: a SIGTERM while it decodes ends the program at once instead of being dropped with the splash's
# events.
big=$work/big
make_run_dir "$big" splash.png
/usr/bin/python3 - "$big/data/splash.png" <<'EOF'
import struct, sys, zlib, random
w = h = 3000
random.seed(1)
row = bytes(random.getrandbits(8) for _ in range(w * 3))
raw = b"".join(b"\0" + row[i:] + row[:i] for i in range(0, h * 7, 7))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
EOF
for delay in 0.3 0.5 0.7 0.9; do
    quoril_dir=$big launch
    # Searched again and again: a search fails at once when a window it looks at is destroyed meanwhile (the
    # previous program's).
    found=""
    for _ in $(seq 450); do
        xdotool search --name '^QUORIL' >"$work/xdotool.out" 2>&1 && { found=1; break; }
        alive || break
        sleep 0.2
    done
    if [ -z "$found" ]; then
        alive && state="running" || state="ended"
        fail "no window with the large splash (quoril $state; xdotool: $(head -c 300 "$work/xdotool.out"))"
    fi
    sleep $delay
    term_within_a_second "SIGTERM ${delay} s into the large splash"
done
echo "$test_name: SIGTERM while a 3000x3000 splash decodes ends the program with status 0"

# Ends the splash with a key the menus ignore until the main menu shows (at most 12 s).
reach_main_menu() {
    for _ in $(seq 40); do
        read_screen && main_menu_shown && return 0
        press Control_R
        sleep 0.3
    done
    return 1
}

# In the splash, the main menu, the options menu and the file manager.
quoril_dir=$root
start_quoril SDL_AUDIODRIVER=dummy
focus_window
sleep 1
term_within_a_second "SIGTERM in the splash"
for place in "main menu" "options menu" "file manager"; do
    start_quoril SDL_AUDIODRIVER=dummy
    focus_window
    reach_main_menu || fail "no main menu for the $place"
    case $place in
    "options menu") for k in Down Down Return; do press $k; done ;;
    "file manager") press Return ;;
    esac
    sleep 1.5
    read_screen
    main_menu_shown && [ "$place" != "main menu" ] && fail "the $place did not open"
    term_within_a_second "SIGTERM in the $place"
    echo "$test_name: SIGTERM in the $place: status 0 after $quit_ms ms"
done

# FIFOs as the colour file, the click and the music: start-up goes on to the menu.
fifos=$work/fifos
make_run_dir "$fifos" colors.txt click.wav music.mod
for f in colors.txt click.wav music.mod; do mkfifo "$fifos/data/$f"; done
quoril_dir=$fifos start_quoril SDL_AUDIODRIVER=dummy
focus_window
reach_main_menu || fail "FIFOs as colors.txt, click.wav and music.mod held start-up"
term_within_a_second "SIGTERM with FIFOs as data files"
echo "$test_name: FIFOs as colors.txt, click.wav and music.mod do not hold start-up"

# A FIFO as a theme image: the line naming it, then the image's status (-1 for the normal font).
font=$work/font
make_run_dir "$font" font.png
mkfifo "$font/data/font.png"
quoril_dir=$font launch
for _ in $(seq 100); do alive || break; sleep 0.1; done
alive && fail "a FIFO as data/font.png held start-up"
wait $quoril_pid
status=$?
quoril_pid=""
[ $status = 255 ] || fail "a FIFO as data/font.png: status $status, expected 255"
grep -q "^Can't load data/font.png: not a regular file$" "$work/quoril.out" || fail "no line naming data/font.png"
echo "$test_name: a FIFO as data/font.png ends start-up with status 255 after naming it"
