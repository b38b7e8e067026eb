#!/bin/bash
# quoril-headless --record: a BASIC program saved with the firmware's SAVE is decoded into a TAP named after its
# header, and that tape loaded into a new machine runs the program.
# Usage: tape_record.sh BUILD_DIR SOURCE_DIR MODEL (data/ prepared in SOURCE_DIR).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
model=$3
work=$(mktemp -d /tmp/quoril-record.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "tape_record $model: $*"; exit 1; }
headless() { "$build/quoril-headless" --data "$root/data" "$@" || fail "quoril-headless $* failed"; }
shows() { "$build/screen-text" "$1" --rom "$root/data/spectrum.rom.gz" | grep -q -E "$2"; }

# The program, then SAVE with its prompt waiting for a key, then the key with the recorder running.
headless --model "$model" --type '10 PRINT 6*7\n' --frames 200 --save-szx "$work/typed.szx" >/dev/null
headless --snapshot "$work/typed.szx" --type 'SAVE "prog" LINE 10\n' --type-at 10 --frames 150 \
    --save-szx "$work/prompt.szx" >/dev/null
mkdir "$work/tapes"
out=$(headless --snapshot "$work/prompt.szx" --type ' ' --type-at 10 --frames 600 --record "$work/tapes" \
    --screenshot "$work/saved.png")
grep -q "^recorded $work/tapes/prog.tap$" <<<"$out" || fail "no prog.tap recorded: $out"
shows "$work/saved.png" 'OK' || fail "the firmware did not end its SAVE"
# A TAP of two blocks: the 19-byte header named "prog" and the program.
[ "$(head -c 2 "$work/tapes/prog.tap" | od -An -tu2 | tr -d ' ')" = 19 ] || fail "prog.tap does not start with a header"

headless --model "$model" --tape "$work/tapes/prog.tap" --frames 1500 --screenshot "$work/loaded.png" >/dev/null
shows "$work/loaded.png" '(^|[^0-9])42([^0-9]|$)' || fail "the recorded tape did not load and run the program"
echo "tape_record $model: SAVE recorded as prog.tap, which loads and runs in a new machine"
