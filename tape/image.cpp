// Image files into memory: gzip through zlib, ZIP archives through libzip, kinds by signature and by name.
#include "tape/image.h"

#include <zip.h>
#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/safe_file.h"
#include "tape/tape.h"

namespace {

// READ_CHUNK is both the size of one gzread and the smallest block reserve allocates.
// SIGNATURE_BYTES covers the longest signature compared, the 23 bytes of CSW.
enum { READ_CHUNK = 1 << 16, SIGNATURE_BYTES = 32 };

// The strict comparison means a name that is nothing but the extension, such as ".tap", does not
// match.
bool ends_with(const std::string& s, const char* ext) {
    size_t n = strlen(ext);
    return s.size() > n && s.compare(s.size() - n, n, ext) == 0;
}

}  // namespace

ImageBytes::~ImageBytes() { clear(); }

void ImageBytes::clear() {
    free(data);
    data = nullptr;
    size = capacity = 0;
}

// Capacity doubles from 64 KiB, so a request for 65537 bytes gives 131072. The size is left alone:
// callers write past it and then raise it themselves.
bool ImageBytes::reserve(size_t n) {
    if (n <= capacity) return true;
    size_t want = capacity ? capacity : size_t(READ_CHUNK);
    while (want < n) want *= 2;
    void* p = realloc(data, want);
    // A failed realloc leaves the old block valid, so data still owns it and clear can free it.
    if (!p) return false;
    data = static_cast<uint8_t*>(p);
    capacity = want;
    return true;
}

void ImageBytes::swap(ImageBytes& other) {
    std::swap(data, other.data);
    std::swap(size, other.size);
    std::swap(capacity, other.capacity);
}

// Plain files take the same path, since gzread passes data without a gzip header through
// unchanged.
bool image_read_file(const char* path, size_t max, ImageBytes* out) {
    out->clear();
    gzFile f = safe_gzopen_read(path);
    if (!f) return false;
    bool ok = true;
    for (;;) {
        if (!out->reserve(out->size + READ_CHUNK)) {
            safe_file_set_error(path, "out of memory");
            ok = false;
            break;
        }
        int got = gzread(f, out->data + out->size, READ_CHUNK);
        if (got < 0) {
            int code = 0;
            safe_file_set_error(path, "damaged gzip data (%s)", gzerror(f, &code));
            ok = false;
            break;
        }
        out->size += size_t(got);
        // Checked after each chunk, so an oversized file is given up at most one chunk past max;
        // exactly max bytes still pass.
        if (out->size > max) {
            safe_file_set_error(path, "larger than %zu MiB unpacked", max >> 20);
            ok = false;
            break;
        }
        // gzread returns less than asked only at the end of the data. A file of exactly 65536
        // bytes takes a second read, which returns 0.
        if (got < READ_CHUNK) break;
    }
    // A gzip stream cut short reads as a short file; zlib tells it only at the close.
    int closed = gzclose(f);
    // Testing ok first keeps the message of an earlier failure from being replaced.
    if (ok && closed != Z_OK) {
        safe_file_set_error(path, "damaged gzip data (cut short)");
        ok = false;
    }
    if (!ok) out->clear();
    return ok;
}

// The second form, PK 5 6, begins an archive without entries; accepting it gets such a file
// reported as an empty ZIP instead of judged by its name.
bool image_is_zip(const uint8_t* data, size_t size) {
    return size >= 4 && data[0] == 'P' && data[1] == 'K' &&
           ((data[2] == 3 && data[3] == 4) || (data[2] == 5 && data[3] == 6));
}

int image_tape_signature(const uint8_t* data, size_t size) {
    if (size >= 10 && memcmp(data, "ZXTape!\x1A", 8) == 0 && data[8] == 1) return TAPE_FORMAT_TZX;
    if (size >= 23 && memcmp(data, "Compressed Square Wave\x1A", 23) == 0) return TAPE_FORMAT_CSW;
    if (size >= 4 && memcmp(data, "PZXT", 4) == 0) return TAPE_FORMAT_PZX;
    return -1;
}

int media_kind_of_name(const char* name) {
    std::string n = name;
    // The cast matters because tolower is undefined for negative values, which bytes above 127 can
    // be as plain char.
    for (char& c : n) c = char(tolower(static_cast<unsigned char>(c)));
    // "GAME.TAP.GZ" is by now "game.tap.gz" and becomes "game.tap", a tape.
    if (ends_with(n, ".gz")) n.resize(n.size() - 3);
    for (const char* ext : {".tap", ".tzx", ".csw", ".pzx"})
        if (ends_with(n, ext)) return MEDIA_TAPE;
    for (const char* ext : {".sna", ".z80", ".szx", ".zx-state"})
        if (ends_with(n, ext)) return MEDIA_SNAPSHOT;
    return MEDIA_UNKNOWN;
}

bool image_unzip(const uint8_t* data, size_t size, int kind, size_t max, const char* path, ImageBytes* out,
                 std::string* entry) {
    if (out) out->clear();
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves data with the caller, so it must stay valid until the archive is discarded.
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (!za) {
        safe_file_set_error(path, "damaged ZIP archive (%s)", zip_error_strerror(&err));
        // Only a successful open takes over the source, so it is freed here.
        if (src) zip_source_free(src);
        zip_error_fini(&err);
        return false;
    }
    zip_error_fini(&err);
    bool found = false, ok = false;
    zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n && !found; i++) {
        const char* name = zip_get_name(za, zip_uint64_t(i), 0);
        // A packed entry inside the archive is not looked into.
        int k = name && !ends_with(name, ".gz") && !ends_with(name, ".GZ") ? media_kind_of_name(name) : MEDIA_UNKNOWN;
        if (k == MEDIA_UNKNOWN || (kind != MEDIA_UNKNOWN && k != kind)) continue;
        // Set before the entry is read: a failure below then ends the search and keeps its own
        // message.
        found = true;
        *entry = name;
        // With no output only the name is wanted, so max is not consulted; media_kind passes 0 for
        // it.
        if (!out) {
            ok = true;
            break;
        }
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            safe_file_set_error(path, "damaged ZIP archive (%s)", zip_strerror(za));
            break;
        }
        if (st.size > max) {
            safe_file_set_error(path, "%s is larger than %zu MiB", name, max >> 20);
            break;
        }
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf) {
            safe_file_set_error(path, "cannot read %s (%s)", name, zip_strerror(za));
            break;
        }
        // One byte more than the directory says, so that an entry longer than declared is found out.
        zip_int64_t got = out->reserve(size_t(st.size) + 1) ? zip_fread(zf, out->data, st.size + 1) : -1;
        if (got < 0 || zip_uint64_t(got) != st.size) {
            safe_file_set_error(path, "damaged entry %s (%s)", name, zip_file_strerror(zf));
            out->clear();
        } else {
            out->size = size_t(got);
            ok = true;
        }
        zip_fclose(zf);
    }
    if (!found) safe_file_set_error(path, "the ZIP archive holds no tape or snapshot");
    zip_discard(za);
    return ok;
}

namespace {

// The first bytes of a file, for its signature; their count (0 when it cannot be read).
int read_head(const char* path, uint8_t (&head)[SIGNATURE_BYTES]) {
    gzFile f = safe_gzopen_read(path);
    if (!f) return 0;
    int got = gzread(f, head, sizeof head);
    gzclose(f);
    return got > 0 ? got : 0;
}

}  // namespace

int image_unzip_file(const char* path, int kind, size_t max, ImageBytes* out, std::string* entry) {
    uint8_t head[SIGNATURE_BYTES];
    // An unreadable or very short file gives too few bytes for the signature and counts as no ZIP
    // archive.
    if (!image_is_zip(head, size_t(read_head(path, head)))) return -1;
    ImageBytes zipped;
    // The archive itself is held to IMAGE_MAX_BYTES, while max applies to the unpacked entry.
    if (!image_read_file(path, IMAGE_MAX_BYTES, &zipped)) return 0;
    return image_unzip(zipped.data, zipped.size, kind, max, path, out, entry) ? 1 : 0;
}

int media_kind(const char* path) {
    uint8_t head[SIGNATURE_BYTES];
    int got = read_head(path, head);
    if (image_tape_signature(head, size_t(got)) >= 0) return MEDIA_TAPE;
    std::string entry;
    int zipped = image_unzip_file(path, MEDIA_UNKNOWN, 0, nullptr, &entry);
    // A damaged archive, or one without a known entry, is unknown whatever its own name says; only
    // -1 falls through to the name.
    if (zipped >= 0) return zipped ? media_kind_of_name(entry.c_str()) : MEDIA_UNKNOWN;
    return media_kind_of_name(path);
}
