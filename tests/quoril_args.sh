#!/bin/bash
# The command line of build/quoril: --help prints the usage; a missing file, one of no known kind and extra
# arguments end with status 2 and a message before any window opens (no display is given); so do a FIFO and a
# directory, which must not hold the program.
# Usage: quoril_args.sh BUILD_DIR
set -u
q=$1/quoril
fail() { echo "quoril_args: $*"; exit 1; }
work=$(mktemp -d /tmp/quoril-args.XXXXXX)
trap 'rm -rf "$work"' EXIT
unset DISPLAY SDL_VIDEODRIVER

out=$("$q" --help 2>&1) || fail "--help status $?"
grep -q '^usage: quoril \[--no-config\] \[FILE\]' <<<"$out" || fail "--help printed: $out"

echo "text" >"$work/notes.txt"
mkfifo "$work/pipe.tzx"
mkdir "$work/folder.z80"
for args in "$work/missing.tzx" "$work/missing.z80.gz" "$work/notes.txt" "$work/pipe.tzx" "$work/folder.z80" \
    "a.tap b.tap" "--bogus"; do
    out=$(timeout 20 "$q" $args 2>&1 </dev/null)
    status=$?
    [ $status = 2 ] || fail "'$args': status $status, expected 2 ($out)"
    case $args in
    *missing* | *notes* | *pipe* | *folder*) grep -q -F "$args" <<<"$out" || fail "'$args': message does not name the file: $out" ;;
    esac
done
echo "quoril_args: usage, refused files and arguments give status 2"
