#!/bin/bash
# Hostile input files: a FIFO, /dev/zero, a directory and a gzip bomb as the snapshot end at once with status 1
# and a message naming the file, and so do a FIFO, /dev/zero and a directory as the tape; a directory, a corrupt or
# cut gzip stream, an image shorter than the hardware's ROM or a FIFO as a ROM image gives the ROM message and
# status 1. Usage: hostile_input.sh BUILD_DIR SOURCE_DIR (data/ prepared in SOURCE_DIR).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/quoril-hostile.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect LABEL DATA_DIR STATUS TEXT ARGS...: quoril-headless ends with STATUS and prints TEXT.
expect() {
    local label=$1 data=$2 want=$3 text=$4
    shift 4
    local start=${EPOCHREALTIME/./}
    out=$(timeout 20 "$build/quoril-headless" --data "$data" --frames 2 "$@" 2>&1)
    local status=$?
    local took=$(((${EPOCHREALTIME/./} - start) / 1000))
    [ $status = "$want" ] || fail "$*: status $status, expected $want"
    grep -qF -- "$text" <<<"$out" || fail "$*: no '$text' in '$out'"
    echo "$label: status $status after $took ms"
}

mkfifo "$work/fifo.z80"
mkdir "$work/dir.sna"
head -c 256M /dev/zero | gzip -1 >"$work/bomb.z80.gz"
for s in "$work/fifo.z80" /dev/zero "$work/dir.sna"; do
    expect "snapshot $s" "$root/data" 1 "cannot load $s: not a regular file" --snapshot "$s"
done
mkfifo "$work/fifo.tzx"
mkdir "$work/dir.tap"
for t in "$work/fifo.tzx" /dev/zero "$work/dir.tap"; do
    expect "tape $t" "$root/data" 1 "$t: not a regular file" --tape "$t"
done
expect "snapshot gzip bomb" "$root/data" 1 "cannot load $work/bomb.z80.gz: larger than" --snapshot "$work/bomb.z80.gz"

# ROM images that open but cannot be read, in a copy of the data directory.
for case in dir corrupt cut short fifo; do
    for image in 128.rom.gz if1-v2.rom.gz; do
        data=$work/data-$case-$image
        mkdir "$data"
        cp "$root"/data/*.rom.gz "$data/"
        rm "$data/$image"
        case $case in
        dir) mkdir "$data/$image" ;;
        corrupt) { head -c 20 "$root/data/$image"; head -c 4000 /dev/zero | tr '\0' '\377'; } >"$data/$image" ;;
        cut) head -c $(($(stat -c %s "$root/data/$image") / 2)) "$root/data/$image" >"$data/$image" ;;
        short) gzip -dc "$root/data/$image" | head -c 4000 | gzip >"$data/$image" ;;
        fifo) mkfifo "$data/$image" ;;
        esac
        message="Can't open ROM file"
        [ $image = if1-v2.rom.gz ] && message="Can't open Interface1 ROM file"
        expect "$case $image" "$data" 1 "$message" --model 128k
    done
done

[ $failures = 0 ] || exit 1
echo "hostile_input: every hostile file refused"
