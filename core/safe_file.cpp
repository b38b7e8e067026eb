// Safe outputs (temporary file, sync, rename) and bounded reads of regular files only.
#include "core/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// Temporary files are named TEMP_PREFIX, the writing process's id, "-" and six characters of mkstemp.
const char TEMP_PREFIX[] = ".quoril-part-";

// Outputs being written, whose temporary files a termination signal removes.
enum { WATCHED_MAX = 8 };
SafeOutput* volatile watched[WATCHED_MAX];

// Removes the temporary files of the outputs being written, then ends the process by the signal as it would have
// ended without this handler.
void remove_temporaries_and_die(int sig) {
    for (SafeOutput* volatile& w : watched) {
        SafeOutput* out = w;
        if (out && out->temp[0]) unlink(out->temp);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Catches the termination signals, where nothing else does, so that they leave no temporary file behind.
void catch_termination() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction action = {};
        action.sa_handler = remove_temporaries_and_die;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

void watch_temporary(SafeOutput* out) {
    catch_termination();
    for (SafeOutput* volatile& w : watched)
        if (!w) {
            w = out;
            return;
        }
}

void unwatch_temporary(SafeOutput* out) {
    for (SafeOutput* volatile& w : watched)
        if (w == out) w = nullptr;
}

// Whether a process runs: it exists and has not ended (an ended one nobody waited for stays as a zombie).
bool process_runs(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return false;
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/stat", long(pid));
    FILE* f = fopen(path, "r");
    if (!f) return true;
    // "pid (name) state ...": the state follows the last parenthesis, as the name may hold any character.
    char text[512];
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    const char* close = strrchr(text, ')');
    return !(close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'));
}

// Removes the temporary files in target's directory (its first dir_length characters) that a process no longer
// running left behind.
void remove_stale_temporaries(const char* target, int dir_length) {
    char dir[SAFE_PATH_SIZE];
    snprintf(dir, sizeof dir, "%.*s", dir_length, dir_length ? target : "./");
    DIR* d = opendir(dir);
    if (!d) return;
    const size_t prefix = sizeof TEMP_PREFIX - 1;
    while (const dirent* e = readdir(d)) {
        if (strncmp(e->d_name, TEMP_PREFIX, prefix) != 0) continue;
        char* end = nullptr;
        const long pid = strtol(e->d_name + prefix, &end, 10);
        if (pid <= 0 || end == e->d_name + prefix || strncmp(end, "-", 1) != 0 || strlen(end + 1) != 6) continue;
        if (process_runs(pid_t(pid))) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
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

// Reads a regular file as it is, as read_stream does (the first size bytes into buffer, at most limit counted).
long read_plain(const char* path, uint8_t* buffer, size_t size, size_t limit) {
    int fd = open_regular(path);
    if (fd < 0) return -1;
    size_t total = 0;
    static uint8_t spare[4096];
    while (total < limit) {
        size_t want = total < size ? size - total : sizeof spare;
        if (want > limit - total) want = limit - total;
        ssize_t got = read(fd, total < size ? buffer + total : spare, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            safe_file_set_error(path, "%s", strerror(errno));
            close(fd);
            return -1;
        }
        if (got == 0) break;
        total += size_t(got);
    }
    close(fd);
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
        // A file the user may not write, or made read-only, is refused as cp refuses it (root included).
        if (access(path, W_OK) != 0 || !(st.st_mode & 0222)) {
            safe_file_set_error(path, "%s", strerror(EACCES));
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
        const int err = errno;
        struct stat link;
        if (err != ENOENT || lstat(path, &link) == 0) {
            // A link to nothing would be replaced by a file of its own; anything else is the system's reason.
            safe_file_set_error(path, "%s", err == ENOENT ? "a symbolic link to nothing" : strerror(err));
            return false;
        }
        mode_t mask = umask(0);
        umask(mask);
        out->mode = unsigned(0666 & ~mask);
        if (!copy_text(out->target, sizeof out->target, path)) {
            safe_file_set_error(path, "name too long");
            return false;
        }
    }
    // The temporary file has a short name of its own in the target's directory (a target's name may take all the
    // room a name has), which tells the process that writes it: one left by a killed process is removed here.
    const char* slash = strrchr(out->target, '/');
    const int dir_length = slash ? int(slash - out->target) + 1 : 0;
    remove_stale_temporaries(out->target, dir_length);
    int n =
        snprintf(out->temp, sizeof out->temp, "%.*s%s%ld-XXXXXX", dir_length, out->target, TEMP_PREFIX, long(getpid()));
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
    watch_temporary(out);
    fchmod(fd, mode_t(out->mode));
    out->file = fdopen(fd, "wb");
    if (!out->file) {
        int err = errno;
        close(fd);
        unwatch_temporary(out);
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
    unwatch_temporary(out);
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

namespace {

// The result of a read of at most max + 1 bytes: a failure, a file larger than max (said), or its size.
long within_bound(const char* path, long total, size_t max) {
    if (total < 0) return SAFE_READ_FAILED;
    if (static_cast<size_t>(total) > max) {
        safe_file_set_error(path, "larger than %zu bytes", max);
        return SAFE_READ_TOO_LARGE;
    }
    return total;
}

}  // namespace

long safe_read_file(const char* path, uint8_t* buffer, size_t max) {
    gzFile gz = safe_gzopen_read(path);
    if (!gz) return SAFE_READ_FAILED;
    // One byte past the bound tells an oversized file from one that fills it exactly.
    long total = read_stream(gz, path, buffer, max, max + 1);
    gzclose(gz);
    return within_bound(path, total, max);
}

long safe_read_plain_file(const char* path, uint8_t* buffer, size_t max) {
    return within_bound(path, read_plain(path, buffer, max, max + 1), max);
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
