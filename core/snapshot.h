// Snapshot loading (SNA and Z80, plain or gzip) and saving of Z80 files for the tools.
#pragma once

#include <cstddef>
#include <cstdint>

// Status codes of load_snapshot and snapshot_save_z80.
enum { SNAPSHOT_OK = 0, SNAPSHOT_CANT_OPEN = -1, SNAPSHOT_REFUSED = -3, SNAPSHOT_NO_PATH = -1234 };

// Reader chosen by a file name.
enum SnapshotKind { SNAPSHOT_KIND_SNA = 0, SNAPSHOT_KIND_Z80 = 1, SNAPSHOT_KIND_SZX = 2 };

// Machine state read from a snapshot; persists between loads (fields a format lacks keep their value).
struct SnapshotRecord {
    uint8_t a, f, b, c, d, e, h, l;
    uint8_t a_alt, f_alt, b_alt, c_alt, d_alt, e_alt, h_alt, l_alt;
    uint8_t r;           // refresh register; bit 7 is not restored
    uint8_t i;           // interrupt vector register
    uint8_t iff1, iff2;  // 0 or 1
    uint8_t im;          // interrupt mode 0..2
    uint8_t issue;       // keyboard issue, 2 or 3
    uint16_t pc, ix, iy, sp;
    uint8_t is_128k;    // 0 = 48K snapshot, 1 = 128K snapshot
    uint8_t border;     // border colour 0..7
    uint8_t port_7ffd;  // last value written to 0x7FFD (128K snapshots)
};

// AY chip state of a snapshot: register file and selected register.
struct SnapshotAy {
    uint8_t registers[16];
    uint8_t selected;
};

// The RAM image: twelve 16 KiB slots (48K: 0-2 = 0x4000, 0x8000, 0xC000; 128K: 0-7 = banks; 11 = pages not fitted).
enum { SNAPSHOT_SLOT_COUNT = 12, SNAPSHOT_SLOT_SIZE = 0x4000, SNAPSHOT_SPARE_SLOT = 11 };

// Bounds of a read. An SNA holds at most 147,487 bytes: the 128K header and nine 16 KiB parts (a paged-in bank 2
// or 5 is stored twice). A Z80 file holds at most its headers and one block of the longest length for each of the
// twelve pages the format numbers.
enum {
    SNAPSHOT_SNA_MAX_SIZE = 27 + 3 * 0x4000 + 4 + 6 * 0x4000,
    SNAPSHOT_Z80_MAX_BLOCKS = 12,
    SNAPSHOT_Z80_MAX_SIZE = 32 + 64 + SNAPSHOT_Z80_MAX_BLOCKS * (3 + 0xFFFF),
};

extern SnapshotRecord snapshot_record;
extern SnapshotAy snapshot_ay;
extern uint8_t snapshot_ram[SNAPSHOT_SLOT_COUNT][SNAPSHOT_SLOT_SIZE];

// Loads a snapshot by file name (SZX files through their own reader); 0, -1 (cannot open), -3 (refused Z80 kind) or
// -1234 (no path).
int load_snapshot(const char* path);
// Reader a file name selects: SNA for ".sna" in any case and ".sna.gz"/".SNA.GZ" spellings, SZX for ".szx"
// and ".zx-state" in any case (".gz" after them too), else Z80.
SnapshotKind snapshot_kind(const char* path);
// Reads a snapshot file into the record and the RAM image without touching the machine; status as load_snapshot.
// Only regular files are read, and no more than their format can hold; on failure safe_file_error() names the file.
// An SZX file is checked and held by its own reader (szx_read), for load_snapshot to apply.
int snapshot_read(const char* path);
// Parses a snapshot held in memory into the record and the RAM image; a failed parse leaves both as they were.
int snapshot_parse(const uint8_t* data, size_t size, SnapshotKind kind);
// Rebuilds the machine from the record and the RAM image (reset, registers, memory, settings).
void snapshot_apply();
// Writes the running machine as a version 3 Z80 file (gzip when the name ends in ".gz"); 0 or -1.
int snapshot_save_z80(const char* path);
