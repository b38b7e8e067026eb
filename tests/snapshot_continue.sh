#!/bin/bash
# A BASIC program that draws, saved by quoril-headless --save-z80 and loaded with --snapshot, continues
# exactly: after the same number of frames its screen equals that of a run that never stopped.
# Usage: snapshot_continue.sh BUILD_DIR SOURCE_DIR MODEL (data/ prepared in SOURCE_DIR).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
model=$3
work=$(mktemp -d /tmp/quoril-continue.XXXXXX)
trap 'rm -rf "$work"' EXIT
headless() { "$build/quoril-headless" --data "$root/data" "$@" >/dev/null || { echo "quoril-headless $* failed"; exit 1; }; }

# A direct command (typing ends with its ENTER); each line it draws waits for a frame interrupt (PAUSE 1).
program='FOR i=0 TO 175: PLOT i,i/2: DRAW 0,40: PAUSE 1: NEXT i\n'
save_at=560
more=120

headless --model "$model" --type "$program" --frames $save_at --screenshot "$work/saved.png" --save-z80 "$work/state.z80.gz"
headless --snapshot "$work/state.z80.gz" --frames $more --screenshot "$work/loaded.png"
headless --model "$model" --type "$program" --frames $((save_at + more)) --screenshot "$work/straight.png"

cmp -s "$work/saved.png" "$work/straight.png" && { echo "$model: the program did not draw after frame $save_at"; exit 1; }
cmp -s "$work/loaded.png" "$work/straight.png" || { echo "$model: the loaded snapshot drew a different screen"; exit 1; }
echo "$model: snapshot at frame $save_at continues to the same screen $more frames later"
