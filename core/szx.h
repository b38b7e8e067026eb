// SZX (zx-state) snapshots: the whole machine in tagged blocks, RAM pages through zlib.
#pragma once

#include <cstddef>
#include <cstdint>

// Bound of a file read: the blocks of the four models with raw pages, and room for blocks a loader skips.
enum { SZX_MAX_SIZE = 4 * 1024 * 1024 };

// Writes the running machine as an SZX file through the safe writer; SNAPSHOT_OK or SNAPSHOT_CANT_OPEN
// (safe_file_error() then names the file).
int szx_save(const char* path);
// Encodes the running machine into out (capacity bytes); returns the size, or 0 when it does not fit.
size_t szx_encode(uint8_t* out, size_t capacity);
// Checks and parses an SZX image held in memory; SNAPSHOT_OK, or SNAPSHOT_REFUSED with the reason in *why.
// Nothing of the machine changes.
int szx_parse(const uint8_t* data, size_t size, const char** why);
// Rebuilds the machine from the last image szx_parse accepted (hardware, memory, registers, beam, settings).
void szx_apply();
// Reads and checks an SZX file (plain or gzip) without touching the machine, for szx_apply; status as
// load_snapshot, a refusal's reason in safe_file_error().
int szx_read(const char* path);
// Reads, checks and applies an SZX file (plain or gzip); status as load_snapshot, a refusal's reason in
// safe_file_error().
int szx_load(const char* path);

// The running program's name for file names: the base name of a snapshot or tape path without its directories and
// extensions (".gz" included), or "quoril" when the path is empty or leaves nothing.
void szx_program_name(const char* path, char* out, size_t size);
// The first "<program>-<n>.szx" (n from 1) that does not exist in a directory, as a path in out; false when none
// fits (out too small, or 9999 taken).
bool szx_free_path(const char* directory, const char* program, char* out, size_t size);
