#!/bin/bash
# Hostile input files: a FIFO, /dev/zero, a directory and a gzip bomb as the snapshot end at once with status 1
# and a message naming the file, and so do a FIFO, /dev/zero and a directory as the tape; a directory, a corrupt or
# cut gzip stream, an image shorter than the hardware's ROM or a FIFO as a ROM image gives the ROM message and
# status 1. quoril given a damaged snapshot (empty, a bomb, cut, a bad checksum, a refused kind) refuses it with
# status 2 before a window opens, and quoril without data/ says so. Usage: hostile_input.sh BUILD_DIR SOURCE_DIR
# (data/ prepared in SOURCE_DIR).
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

# quoril FILE parses a snapshot whole before any window opens (no display is given): a damaged one ends with
# status 2 and a message naming the file and the reason.
sna=$work/good.sna
head -c 49179 /dev/zero >"$sna"
gzip -c "$sna" >"$work/good.sna.gz"
: >"$work/empty.z80"
head -c "$(($(stat -c %s "$work/good.sna.gz") / 2))" "$work/good.sna.gz" >"$work/cut.sna.gz"
{ head -c -8 "$work/good.sna.gz"; printf '\1\2\3\4'; tail -c 4 "$work/good.sna.gz"; } >"$work/crc.sna.gz"
{ head -c 30 /dev/zero; printf '\27\0\0\0\2'; head -c 20 /dev/zero; } >"$work/kind.z80"
for s in "empty.z80:empty or truncated header" "bomb.z80.gz:larger than" "cut.sna.gz:gzip stream cut short" \
    "crc.sna.gz:incorrect data check" "kind.z80:a Z80 snapshot of a kind this machine cannot load"; do
    file=$work/${s%%:*}
    out=$(cd "$root" && unset DISPLAY && timeout 20 "$build/quoril" --no-config "$file" 2>&1 </dev/null)
    status=$?
    [ $status = 2 ] || fail "quoril ${s%%:*}: status $status, expected 2 ($out)"
    grep -qF "cannot load $file: ${s#*:}" <<<"$out" || fail "quoril ${s%%:*}: message '$out'"
    echo "quoril ${s%%:*}: status $status"
done

# quoril with no data/ anywhere (a copy of the program in bare/build, started in run/) says where it looked, and how
# to make it; the same copy finds data/ beside the working directory, beside itself, or one level up (the source
# tree's, for a program in its build directory).
mkdir -p "$work/bare/build" "$work/run"
cp "$build/quoril" "$work/bare/build/"
out=$(cd "$work/run" && unset DISPLAY && timeout 20 "$work/bare/build/quoril" --no-config 2>&1 </dev/null)
status=$?
[ $status = 1 ] || fail "quoril without data/: status $status, expected 1"
grep -qF "data/ is missing: looked in $work/run/data, $work/bare/build/data and $work/bare/build/../data; make it with 'make data' in the source tree, or scripts/prepare-data BUILD_DIR" <<<"$out" ||
    fail "quoril without data/: message '$out'"
for place in run/data bare/build/data bare/data; do
    mkdir "$work/$place"
    out=$(cd "$work/run" && unset DISPLAY && timeout 20 "$work/bare/build/quoril" 2>&1 </dev/null)
    grep -q "data/ is missing" <<<"$out" && fail "quoril with $place: message '$out'"
    rmdir "$work/$place"
done

[ $failures = 0 ] || exit 1
echo "hostile_input: every hostile file refused"
