// Snapshot loading (placeholder until the SNA and Z80 readers land).
#include "core/snapshot.h"

int load_snapshot(const char* path) { return path ? SNAPSHOT_CANT_OPEN : SNAPSHOT_NO_PATH; }
