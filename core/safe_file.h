// Files read and written without harm: inputs must be regular files and are read to a bound; outputs are written
// beside their target and replace it only when complete.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum { SAFE_PATH_SIZE = 4096 };

// An output being written: a temporary file in the target's directory, renamed over the target on success.
struct SafeOutput {
    FILE* file;                   // the temporary file, open for writing; null when none
    char name[SAFE_PATH_SIZE];    // the name the caller gave, for messages
    char target[SAFE_PATH_SIZE];  // the file it replaces (a symbolic link is followed)
    char temp[SAFE_PATH_SIZE];    // the temporary file's name
    unsigned mode;                // permission bits the result receives
};

// Text of the last failure of a safe_ function, naming the file ("state.z80: No space left on device").
const char* safe_file_error();
// The reason part of that text alone ("No space left on device").
const char* safe_file_reason();
// Records a failure text for path (printf-style reason); the loaders use it for their own refusals.
void safe_file_set_error(const char* path, const char* reason, ...);

// Opens a temporary file beside path; false when it cannot be created or path exists and is not a regular file.
bool safe_output_open(SafeOutput* out, const char* path);
// Opens a gzip stream over the temporary file (mode "wb9", or "wbT" for plain); gzclose it before the commit.
gzFile safe_output_gzip(SafeOutput* out, const char* mode);
// Finishes an output: when ok and every byte reached the disk, renames it over the target; otherwise removes the
// temporary file and leaves the target as it was. True when the target now holds the new file.
bool safe_output_commit(SafeOutput* out, bool ok);
// Writes size bytes as the whole new content of path, in the same safe way.
bool safe_write_file(const char* path, const void* data, size_t size);

// Opens path (plain or gzip) for reading; null when it is not a regular file or cannot be opened. Never blocks on
// a FIFO or a device.
gzFile safe_gzopen_read(const char* path);
// Kind of a file by its name (".gz" looked through) or, failing that, the TZX signature of its start: 't' a tape
// (.tap, .tzx), 's' a snapshot (.sna, .z80), 0 neither.
char safe_file_kind(const char* path);
// Opens a regular file for reading as text or bytes (no gzip); null (text set) when it is not one or cannot be
// opened. Never blocks on a FIFO or a device.
FILE* safe_fopen_read(const char* path);
// Reads a whole regular file (no gzip) of at most max bytes into memory the caller frees; null (text set) when it is
// not a regular file, is larger or cannot be read.
uint8_t* safe_load_file(const char* path, size_t max, size_t* size);
// Failures of safe_read_file.
enum { SAFE_READ_FAILED = -1, SAFE_READ_TOO_LARGE = -2 };
// Reads path (plain or gzip) into buffer; returns the byte count, SAFE_READ_FAILED when it cannot be opened or read
// (a corrupt or cut gzip stream included), SAFE_READ_TOO_LARGE when it holds more than max bytes (reading stops
// there).
long safe_read_file(const char* path, uint8_t* buffer, size_t max);
// Reads path as it is, without looking for gzip; results as safe_read_file.
long safe_read_plain_file(const char* path, uint8_t* buffer, size_t max);
// Bytes an image may hold past the size read from it (they are read, to check the stream, and dropped).
enum { IMAGE_EXCESS_MAX = 1 << 20 };
// Reads the first size bytes of an image of fixed size (plain or gzip) into buffer; false (text set) when the file
// cannot be opened, holds fewer bytes or far more, or its gzip stream is corrupt or cut short.
bool safe_read_image(const char* path, uint8_t* buffer, size_t size);
