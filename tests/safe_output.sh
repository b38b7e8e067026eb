#!/bin/bash
# A full disk: every output of quoril-headless (--save-z80 plain and gzip, --ram-dump, --audio, --screenshot)
# fails with status 1 and a message naming the file, keeps the old file as it was and leaves no temporary file.
# With room again the outputs replace the old files and keep their permissions; a FIFO as an output is refused
# at once and stays a FIFO. The disk is a small tmpfs in a private mount namespace; where none can be made, a file
# size limit stands in for it. Legal names up to 255 bytes are written, a link to nothing and a read-only file are
# refused, a long path keeps the reason in its message, and SIGTERM or an earlier SIGKILL leaves no temporary file.
# Usage: safe_output.sh BUILD_DIR SOURCE_DIR (data/ prepared in SOURCE_DIR).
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

# Edge cases, on the ordinary disk. headless OUTPUT [OPTIONS...]: a RAM dump to OUTPUT; status in $?, text in $err.
edge=$work/edge
mkdir -p "$edge"
headless() {
    local out=$1
    shift
    err=$(timeout 60 "$build/quoril-headless" --data "$root/data" --frames 2 "$@" --ram-dump "$out" 2>&1 >/dev/null)
}
temporaries() { ls -A "$edge" | grep '^\.quoril-part-' | tr '\n' ' '; }

# Names of 248 to 255 bytes are legal, and the temporary file beside them must be too.
for n in 248 255; do
    name=$(printf 'n%.0s' $(seq $n))
    headless "$edge/$name" || fail "a $n-byte name: status $?, '$err'"
    [ "$(stat -c %s "$edge/$name")" = 131072 ] || fail "a $n-byte name: not written"
    rm -f "$edge/$name"
done
# A symbolic link to nothing is refused and stays a link; a link to a file writes that file.
ln -s "$edge/nowhere.bin" "$edge/dangling.bin"
headless "$edge/dangling.bin"
status=$?
[ $status = 1 ] || fail "a dangling link: status $status"
grep -q "cannot write $edge/dangling.bin: a symbolic link to nothing" <<<"$err" || fail "a dangling link: '$err'"
[ -L "$edge/dangling.bin" ] && [ ! -e "$edge/nowhere.bin" ] || fail "the dangling link was replaced"
echo old >"$edge/real.bin"
ln -s real.bin "$edge/link.bin"
headless "$edge/link.bin" || fail "a link to a file: status $?, '$err'"
[ -L "$edge/link.bin" ] && [ "$(stat -c %s "$edge/real.bin")" = 131072 ] || fail "a link to a file: not written through"
# A read-only file is refused as cp refuses it, even for root, and kept.
echo old >"$edge/readonly.bin"
chmod 444 "$edge/readonly.bin"
headless "$edge/readonly.bin"
status=$?
[ $status = 1 ] || fail "a read-only file: status $status"
grep -q "cannot write $edge/readonly.bin: Permission denied" <<<"$err" || fail "a read-only file: '$err'"
[ "$(cat "$edge/readonly.bin")" = old ] || fail "the read-only file was replaced"
# The reason stays in the message of a very long path, the system's or the writer's own.
long=$edge/$(printf 'd%.0s' $(seq 200))
for n in 18 21; do
    path=$long
    for _ in $(seq $n); do path=$path/$(printf 'd%.0s' $(seq 200)); done
    headless "$path/x.bin"
    reason="No such file or directory"
    [ ${#path} -ge 4096 ] && reason="name too long"
    grep -q ": $reason\$" <<<"$err" || fail "a ${#path}-byte path: not '$reason' in '$err'"
done
[ -z "$(temporaries)" ] || fail "temporary files left: $(temporaries)"

# SIGTERM while a long recording is written removes its temporary file; SIGKILL leaves one, which the next run
# removes as stale (its process is gone).
echo old >"$edge/long.wav"
for sig in TERM KILL; do
    "$build/quoril-headless" --data "$root/data" --frames 100000 --audio "$edge/long.wav" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do [ -n "$(temporaries)" ] && break; sleep 0.05; done
    [ -n "$(temporaries)" ] || fail "no temporary file while recording"
    sleep 0.3
    kill -$sig $pid
    wait $pid 2>/dev/null
    [ "$(cat "$edge/long.wav")" = old ] || fail "SIG$sig: the old recording changed"
    if [ $sig = TERM ]; then
        [ -z "$(temporaries)" ] || fail "SIGTERM left $(temporaries)"
    else
        [ -n "$(temporaries)" ] || fail "SIGKILL left no temporary file (the check below would prove nothing)"
    fi
done
headless "$edge/after.bin" || fail "the run after SIGKILL: status $?, '$err'"
[ -z "$(temporaries)" ] || fail "a stale temporary file was not removed: $(temporaries)"
echo "edge cases: 248/255-byte names, links, a read-only file, a long path, SIGTERM and SIGKILL"

[ $failures = 0 ] || exit 1
echo "safe_output: all outputs safe"
