#!/bin/bash
# A full disk: every output of quoril-headless (--save-z80 plain and gzip, --ram-dump, --audio, --screenshot)
# fails with status 1 and a message naming the file, keeps the old file as it was and leaves no temporary file.
# With room again the outputs replace the old files and keep their permissions; a FIFO as an output is refused
# at once and stays a FIFO. The disk is a small tmpfs in a private mount namespace; where none can be made, a file
# size limit stands in for it. Usage: safe_output.sh BUILD_DIR SOURCE_DIR (data/ prepared in SOURCE_DIR).
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)

if [ -z "${SAFE_OUTPUT_DISK:-}" ]; then
    work=$(mktemp -d /tmp/quoril-safe.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    if unshare -rm true 2>/dev/null; then
        SAFE_OUTPUT_DISK=tmpfs unshare -rm "$0" "$build" "$root" "$work"
    else
        SAFE_OUTPUT_DISK=limit "$0" "$build" "$root" "$work"
    fi
    exit $?
fi

work=$3
disk=$work/disk
mkdir -p "$disk"
[ "$SAFE_OUTPUT_DISK" = limit ] || mount -t tmpfs -o size=512k tmpfs "$disk" || exit 1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

outputs="--save-z80=state.z80 --save-z80=state.z80.gz --ram-dump=ram.bin --audio=sound.wav --screenshot=screen.png"
for o in $outputs; do echo "old ${o%%=*}" >"$disk/${o#*=}"; done
chmod 640 "$disk/state.z80"
expected_files=$(ls -A "$disk" | sort)

# run_output OPTION=NAME [limit]: quoril-headless writing one output; prints its status and sets $err.
run_output() {
    local opt=${1%%=*} name=${1#*=}
    err=$(
        [ "${2:-}" = limit ] && { trap '' XFSZ; ulimit -f 1; }
        timeout 60 "$build/quoril-headless" --data "$root/data" --frames 20 "$opt" "$disk/$name" 2>&1 >/dev/null
    )
}

# The full disk.
if [ "$SAFE_OUTPUT_DISK" = tmpfs ]; then
    dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
    expected_files=$(ls -A "$disk" | sort)
    limit=
else
    limit=limit
fi
for o in $outputs; do
    name=${o#*=}
    run_output "$o" $limit
    status=$?
    [ $status = 1 ] || fail "$o on a full disk: status $status"
    grep -q "cannot write $disk/$name: " <<<"$err" || fail "$o on a full disk: message '$err'"
    [ "$(cat "$disk/$name")" = "old ${o%%=*}" ] || fail "$o on a full disk: the old file changed"
done
[ "$(ls -A "$disk" | sort)" = "$expected_files" ] || fail "files left behind: $(ls -A "$disk" | tr '\n' ' ')"
echo "full disk ($SAFE_OUTPUT_DISK): $(wc -w <<<"$outputs") outputs kept their old files"

# Room again: every output replaces its file; an existing file keeps its permissions.
rm -f "$disk/filler"
for o in $outputs; do
    run_output "$o" || fail "$o with room: status $?, '$err'"
    [ "$(head -c 4 "$disk/${o#*=}" | tr -d "\\0")" != "old " ] || fail "$o with room: not replaced"
done
[ "$(stat -c %a "$disk/state.z80")" = 640 ] || fail "state.z80 lost its permissions"

# A FIFO as an output is refused without waiting for a reader, and stays.
mkfifo "$disk/pipe.bin"
run_output --ram-dump=pipe.bin
status=$?
[ $status = 1 ] || fail "FIFO output: status $status"
grep -q "cannot write $disk/pipe.bin: not a regular file" <<<"$err" || fail "FIFO output: message '$err'"
[ -p "$disk/pipe.bin" ] || fail "the FIFO was replaced"

[ "$SAFE_OUTPUT_DISK" = limit ] || umount "$disk"
[ $failures = 0 ] || exit 1
echo "safe_output: all outputs safe"
