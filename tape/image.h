// Image files read whole into memory (plain or gzip, or an entry of a ZIP archive), and the kind of a file: a tape
// or a snapshot, told by its signature first and by its name second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Most bytes a file may hold unpacked: larger images are refused.
enum { IMAGE_MAX_BYTES = 64 << 20 };

// Kinds of file the program runs.
enum MediaKind { MEDIA_UNKNOWN = 0, MEDIA_TAPE = 't', MEDIA_SNAPSHOT = 's' };

// Bytes read from a file, held in one block that grows in place (realloc moves a large block's pages instead of
// copying them, so a large image is never held twice while it grows).
struct ImageBytes {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    ImageBytes() = default;
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;
    ~ImageBytes();
    void clear();
    // Room for at least n bytes; false when memory runs out.
    bool reserve(size_t n);
    // Hands the bytes over to other, which gives its own back.
    void swap(ImageBytes& other);
};

// Reads a file whole (a gzip stream unpacked) into out, refusing more than max bytes; false with safe_file_error()
// naming the file and the reason.
bool image_read_file(const char* path, size_t max, ImageBytes* out);
// True when the bytes begin as a ZIP archive.
bool image_is_zip(const uint8_t* data, size_t size);
// Takes out of a ZIP archive in memory its first entry whose name has a known extension of the kind (MEDIA_TAPE,
// MEDIA_SNAPSHOT, or MEDIA_UNKNOWN for either): entry name into entry, bytes into out unless it is null. False, with
// the message set for path, when the archive is damaged, holds no such entry, or the entry is larger than max.
bool image_unzip(const uint8_t* data, size_t size, int kind, size_t max, const char* path, ImageBytes* out,
                 std::string* entry);
// Tape format (TapeFormat) told by the signature the bytes begin with; -1 when they carry none (TAP has none).
int image_tape_signature(const uint8_t* data, size_t size);
// The same for a file: 1 when it is a ZIP archive and the entry was found (and read, unless out is null), 0 when
// it is one but damaged or without such an entry (message set), -1 when it is no ZIP archive.
int image_unzip_file(const char* path, int kind, size_t max, ImageBytes* out, std::string* entry);
// Kind of a file name by its extension, ".gz" looked through (".tap", ".tzx", ".csw", ".pzx"; ".sna", ".z80").
int media_kind_of_name(const char* name);
// Kind of a file by its contents (a tape's signature, a ZIP archive's first known entry), then by its name.
int media_kind(const char* path);
