#!/bin/bash
# The boot snapshot generator of scripts/data.d: one snapshot per hardware with a record of its ROM image; kept
# while the image is unchanged, remade when it changes, never written over when the user put it there, and not
# made (with a message) for firmware without a recognisable tape loader.
# Usage: boot_snapshot_data.sh BUILD_DIR SOURCE_DIR (data/ prepared in SOURCE_DIR)
set -u
build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
gen=$root/scripts/data.d/30-boot-snapshots
work=$(mktemp -d /tmp/quoril-boot.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "boot_snapshot_data: $*"; exit 1; }
d=$work/data
mkdir "$d"
cp "$root"/data/*.rom.gz "$d/"

"$gen" "$d" "$build" || fail "generator failed"
for s in spectrum 128 plus2 plus3; do
    [ -s "$d/$s.z80.gz" ] || fail "no $s.z80.gz"
    grep -q "^$s.rom.gz sha256 [0-9a-f]\{64\}$" "$d/$s.z80.gz.from" || fail "no record for $s.z80.gz"
done
touch -d '2001-01-01' "$d"/*.z80.gz
"$gen" "$d" "$build" || fail "second run failed"
[ -z "$(find "$d" -name '*.z80.gz' -newer "$d/if1-v2.rom.gz")" ] || fail "unchanged images remade snapshots"

# Firmware that only halts: no loader wait, so no snapshot, a message, and set-up goes on.
halt_rom() { head -c "$1" /dev/zero | tr '\000' '\166' | gzip -n >"$d/$2"; }
cp "$d/128.rom.gz" "$work/128.rom.gz"
halt_rom 32768 128.rom.gz
# The user's own 48K snapshot (no record) stays, even when its ROM image changes.
rm "$d/spectrum.z80.gz.from"
echo user >"$d/spectrum.z80.gz"
halt_rom 16384 spectrum.rom.gz
"$gen" "$d" "$build" 2>"$work/err" || fail "generator failed on other firmware"
[ ! -e "$d/128.z80.gz" ] && [ ! -e "$d/128.z80.gz.from" ] || fail "a snapshot of the old ROM was kept"
grep -q "128.rom.gz shows no tape loader wait" "$work/err" || fail "no message: $(cat "$work/err")"
[ "$(cat "$d/spectrum.z80.gz")" = user ] || fail "the user's snapshot was written over"
# Back to the default firmware: made again.
cp "$work/128.rom.gz" "$d/128.rom.gz"
"$gen" "$d" "$build" || fail "generator failed"
[ -s "$d/128.z80.gz" ] && [ -s "$d/128.z80.gz.from" ] || fail "not remade for the default firmware"
echo "boot_snapshot_data: made, kept, remade and left alone as expected"
