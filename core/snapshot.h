// Snapshot loading (SNA and Z80, plain or gzip) and saving of Z80 files for the tools.
#pragma once

// Status codes of load_snapshot.
enum { SNAPSHOT_OK = 0, SNAPSHOT_CANT_OPEN = -1, SNAPSHOT_REFUSED = -3, SNAPSHOT_NO_PATH = -1234 };

// Loads a snapshot by file name; 0, -1 (cannot open), -3 (refused Z80 kind) or -1234 (no path).
int load_snapshot(const char* path);
