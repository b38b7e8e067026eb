#!/bin/bash
# A BASIC program that draws, saved by quoril-headless (--save-z80 or --save-szx) and loaded with --snapshot,
# continues exactly: after the same number of frames its screen equals that of a run that never stopped. An SZX
# file keeps the beam and the interrupt too, so there the whole RAM must match as well.
# Usage: snapshot_continue.sh BUILD_DIR SOURCE_DIR MODEL [z80|szx] (data/ prepared in SOURCE_DIR).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
model=$3
format=${4:-z80}
work=$(mktemp -d /tmp/quoril-continue.XXXXXX)
trap 'rm -rf "$work"' EXIT
headless() { "$build/quoril-headless" --data "$root/data" "$@" >/dev/null || { echo "quoril-headless $* failed"; exit 1; }; }

# A direct command (typing ends with its ENTER); each line it draws waits for a frame interrupt (PAUSE 1).
program='FOR i=0 TO 175: PLOT i,i/2: DRAW 0,40: PAUSE 1: NEXT i\n'
save_at=563
more=157
if [ "$format" = szx ]; then
    state=$work/state.szx
    save=(--save-szx "$state")
else
    state=$work/state.z80.gz
    save=(--save-z80 "$state")
fi

headless --model "$model" --type "$program" --frames $save_at --screenshot "$work/saved.png" "${save[@]}"
headless --snapshot "$state" --frames $more --screenshot "$work/loaded.png" --ram-dump "$work/loaded.ram"
headless --model "$model" --type "$program" --frames $((save_at + more)) --screenshot "$work/straight.png" \
    --ram-dump "$work/straight.ram"

cmp -s "$work/saved.png" "$work/straight.png" && { echo "$model: the program did not draw after frame $save_at"; exit 1; }
cmp -s "$work/loaded.png" "$work/straight.png" || { echo "$model: the loaded snapshot drew a different screen"; exit 1; }
if [ "$format" = szx ]; then
    cmp -s "$work/loaded.ram" "$work/straight.ram" || { echo "$model: the RAM differs from the run that never stopped"; exit 1; }
fi
echo "$model ($format): snapshot at frame $save_at continues to the same screen $more frames later"
