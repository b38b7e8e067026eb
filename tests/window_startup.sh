#!/bin/bash
# Start-up failure of build/quoril: with every data file but the ROM images it prints "Can't open ROM file"
# and ends with status 1. Usage: window_startup.sh BUILD_DIR SOURCE_DIR (data/ prepared in SOURCE_DIR).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/quoril-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT

[ -x "$build/quoril" ] || { echo "no $build/quoril"; exit 1; }
mkdir "$work/data"
for f in "$root"/data/*; do
    case $(basename "$f") in *.rom.gz | *.rom) ;; *) ln -s "$f" "$work/data/" ;; esac
done

cd "$work"
out=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 "$build/quoril" </dev/null 2>&1)
status=$?
echo "$out"
[ $status = 1 ] || { echo "status $status, expected 1"; exit 1; }
grep -q "^Can't open ROM file$" <<<"$out" || { echo "message missing"; exit 1; }
echo "window_startup: no ROM image gives status 1"
