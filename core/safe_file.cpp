// Safe outputs (temporary file, sync, rename) and bounded reads of regular files only.
#include "core/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

char reason_text[256];
char error_text[SAFE_PATH_SIZE + 128];

// Opens path read-only without blocking (a FIFO without a writer would wait in open for ever) and accepts it only
// when it is a regular file; the descriptor is then switched back to blocking reads. -1 on failure, text set.
int open_regular(const char* path) {
    if (!path || !path[0]) {
        safe_file_set_error("", "no file name");
        return -1;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        safe_file_set_error(path, "%s", strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        safe_file_set_error(path, "not a regular file");
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Copies text into out (size bytes); false when it does not fit.
bool copy_text(char* out, size_t size, const char* text) {
    size_t n = strlen(text);
    if (n >= size) return false;
    memcpy(out, text, n + 1);
    return true;
}

// Failure text of a gzip stream that could not be read: the system's reason, or zlib's (a stream cut short before
// its end is an error too, which gzread itself does not report).
void set_stream_error(gzFile gz, const char* path) {
    int code = Z_OK;
    const char* why = gzerror(gz, &code);
    if (code == Z_ERRNO)
        safe_file_set_error(path, "%s", strerror(errno));
    else if (code == Z_BUF_ERROR)
        safe_file_set_error(path, "gzip stream cut short");
    else if (why && why[0])
        safe_file_set_error(path, "%s", strstr(why, ": ") ? strstr(why, ": ") + 2 : why);  // past zlib's "<fd:3>: "
    else
        safe_file_set_error(path, "read error");
}

// Reads a stream to its end, or until limit bytes have arrived: the first size of them into buffer, the rest only
// counted. Returns the count, or -1 (text set) when the stream is corrupt or cut short, or reading fails.
long read_stream(gzFile gz, const char* path, uint8_t* buffer, size_t size, size_t limit) {
    size_t total = 0;
    static uint8_t spare[4096];
    while (total < limit) {
        size_t want = total < size ? size - total : sizeof spare;
        if (want > limit - total) want = limit - total;
        if (want > INT_MAX / 2) want = INT_MAX / 2;
        uint8_t* into = total < size ? buffer + total : spare;
        int got = gzread(gz, into, unsigned(want));
        if (got < 0) {
            set_stream_error(gz, path);
            return -1;
        }
        if (got == 0) break;
        total += size_t(got);
    }
    int code = Z_OK;
    gzerror(gz, &code);
    if (total < limit && code != Z_OK) {
        set_stream_error(gz, path);
        return -1;
    }
    return long(total);
}

}  // namespace

const char* safe_file_error() { return error_text; }

const char* safe_file_reason() { return reason_text; }

void safe_file_set_error(const char* path, const char* reason, ...) {
    va_list args;
    va_start(args, reason);
    vsnprintf(reason_text, sizeof reason_text, reason, args);
    va_end(args);
    // A path too long for the text is shown by its end, so that the reason always fits.
    const size_t reason_length = strlen(reason_text);
    const size_t room = sizeof error_text - reason_length - 3;  // ": " and the NUL
    size_t length = strlen(path);
    char* p = error_text;
    if (length >= room) {
        memcpy(p, "...", 3);
        p += 3;
        path += length - (room - 4);
        length = room - 4;
    }
    memcpy(p, path, length);
    p += length;
    memcpy(p, ": ", 2);
    memcpy(p + 2, reason_text, reason_length + 1);
}

bool safe_output_open(SafeOutput* out, const char* path) {
    out->file = nullptr;
    out->temp[0] = 0;
    if (!path || !path[0]) {
        safe_file_set_error("", "no file name");
        return false;
    }
    if (!copy_text(out->name, sizeof out->name, path)) {
        safe_file_set_error(path, "name too long");
        return false;
    }
    struct stat st;
    if (stat(path, &st) == 0) {
        // Renaming over a device node or a FIFO would replace it by a plain file.
        if (!S_ISREG(st.st_mode)) {
            safe_file_set_error(path, "not a regular file");
            return false;
        }
        out->mode = unsigned(st.st_mode & 07777);
        // The file a symbolic link names is replaced, not the link.
        char resolved[PATH_MAX];
        if (!realpath(path, resolved) || !copy_text(out->target, sizeof out->target, resolved)) {
            safe_file_set_error(path, "%s", strerror(errno ? errno : ENAMETOOLONG));
            return false;
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        out->mode = unsigned(0666 & ~mask);
        if (!copy_text(out->target, sizeof out->target, path)) {
            safe_file_set_error(path, "name too long");
            return false;
        }
    }
    const char* slash = strrchr(out->target, '/');
    size_t dir_length = slash ? size_t(slash - out->target) + 1 : 0;
    int n = snprintf(out->temp, sizeof out->temp, "%.*s.%s.XXXXXX", int(dir_length), out->target,
                     slash ? slash + 1 : out->target);
    if (n < 0 || size_t(n) >= sizeof out->temp) {
        out->temp[0] = 0;
        safe_file_set_error(path, "name too long");
        return false;
    }
    int fd = mkstemp(out->temp);
    if (fd < 0) {
        safe_file_set_error(path, "%s", strerror(errno));
        out->temp[0] = 0;
        return false;
    }
    fchmod(fd, mode_t(out->mode));
    out->file = fdopen(fd, "wb");
    if (!out->file) {
        int err = errno;
        close(fd);
        unlink(out->temp);
        out->temp[0] = 0;
        safe_file_set_error(path, "%s", strerror(err));
        return false;
    }
    return true;
}

gzFile safe_output_gzip(SafeOutput* out, const char* mode) {
    if (!out->file) return nullptr;
    int fd = dup(fileno(out->file));
    if (fd < 0) return nullptr;
    gzFile gz = gzdopen(fd, mode);
    if (!gz) close(fd);
    return gz;
}

bool safe_output_commit(SafeOutput* out, bool ok) {
    if (!out->file) return false;
    int err = ok ? 0 : (errno ? errno : EIO);
    if (ok && (fflush(out->file) != 0 || ferror(out->file) || fsync(fileno(out->file)) != 0)) {
        ok = false;
        err = errno ? errno : EIO;
    }
    if (fclose(out->file) != 0 && ok) {
        ok = false;
        err = errno ? errno : EIO;
    }
    out->file = nullptr;
    if (ok && rename(out->temp, out->target) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(out->temp);
        safe_file_set_error(out->name, "%s", strerror(err));
    }
    out->temp[0] = 0;
    return ok;
}

bool safe_write_file(const char* path, const void* data, size_t size) {
    SafeOutput out;
    if (!safe_output_open(&out, path)) return false;
    errno = 0;
    bool ok = size == 0 || fwrite(data, 1, size, out.file) == size;
    return safe_output_commit(&out, ok);
}

gzFile safe_gzopen_read(const char* path) {
    int fd = open_regular(path);
    if (fd < 0) return nullptr;
    gzFile gz = gzdopen(fd, "rb");
    if (!gz) {
        close(fd);
        safe_file_set_error(path, "cannot be read");
    }
    return gz;
}

FILE* safe_fopen_read(const char* path) {
    int fd = open_regular(path);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "r");
    if (!f) {
        safe_file_set_error(path, "%s", strerror(errno));
        close(fd);
    }
    return f;
}

uint8_t* safe_load_file(const char* path, size_t max, size_t* size) {
    *size = 0;
    int fd = open_regular(path);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) > max) {
        close(fd);
        safe_file_set_error(path, "larger than %zu bytes", max);
        return nullptr;
    }
    // One byte of room past the size tells a file that grew since; the extra byte also keeps an empty file's
    // buffer apart from a failure.
    size_t room = size_t(st.st_size) + 1;
    uint8_t* data = static_cast<uint8_t*>(malloc(room));
    if (!data) {
        close(fd);
        safe_file_set_error(path, "out of memory");
        return nullptr;
    }
    size_t total = 0;
    while (total < room) {
        ssize_t got = read(fd, data + total, room - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            safe_file_set_error(path, "%s", strerror(errno));
            free(data);
            data = nullptr;
            break;
        }
        if (got == 0) break;
        total += size_t(got);
    }
    close(fd);
    if (!data) return nullptr;
    if (total > size_t(st.st_size)) {
        free(data);
        safe_file_set_error(path, "changed while read");
        return nullptr;
    }
    *size = total;
    return data;
}

long safe_read_file(const char* path, uint8_t* buffer, size_t max) {
    gzFile gz = safe_gzopen_read(path);
    if (!gz) return SAFE_READ_FAILED;
    // One byte past the bound tells an oversized file from one that fills it exactly.
    long total = read_stream(gz, path, buffer, max, max + 1);
    gzclose(gz);
    if (total < 0) return SAFE_READ_FAILED;
    if (size_t(total) > max) {
        safe_file_set_error(path, "larger than %zu bytes", max);
        return SAFE_READ_TOO_LARGE;
    }
    return total;
}

bool safe_read_image(const char* path, uint8_t* buffer, size_t size) {
    gzFile gz = safe_gzopen_read(path);
    if (!gz) return false;
    // Read to the end of the stream, a bounded way past the image, so that its checksum is checked.
    long total = read_stream(gz, path, buffer, size, size + IMAGE_EXCESS_MAX + 1);
    gzclose(gz);
    if (total < 0) return false;
    if (size_t(total) < size) {
        safe_file_set_error(path, "shorter than %zu bytes", size);
        return false;
    }
    if (size_t(total) > size + IMAGE_EXCESS_MAX) {
        safe_file_set_error(path, "larger than %zu bytes", size + IMAGE_EXCESS_MAX);
        return false;
    }
    return true;
}
