// Tape recording of the MIC output: edges in T-states, decoded back into the firmware's standard blocks (pilot,
// sync, two pulses per bit, checksum) where they fit, sampled as a direct recording where they do not.
#include "tape/recorder.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/safe_file.h"

RecorderState recorder;

namespace {

// Half-pulse windows around the firmware's timings (pilot 2168, sync 667 and 735, bits 855 and 1710), wide enough
// for the few T-states an edge's timing varies by.
enum {
    PILOT_MIN = 1800,
    PILOT_MAX = 2600,
    PILOT_PULSES_MIN = 256,
    SYNC1_MIN = 400,
    SYNC1_MAX = 1000,
    SYNC2_MIN = 450,
    SYNC2_MAX = 1100,
    ZERO_MIN = 550,
    ZERO_MAX = 1250,
    ONE_MIN = 1300,
    ONE_MAX = 2300,
    JUNK_PULSES = 8,  // stray edges before a pilot or after a block that do not make a block of their own
    BLOCK_PAUSE_MS = 1000,
    HEADER_SIZE = 19,
};

int bit_of(uint32_t pulse) {
    if (pulse >= ZERO_MIN && pulse <= ZERO_MAX) return 0;
    if (pulse >= ONE_MIN && pulse <= ONE_MAX) return 1;
    return -1;
}

// A standard block from pulses[at...]: pilot, sync, whole bytes with a good checksum. Returns the pulse index
// after it, or 0 when the pulses there are not one.
size_t standard_block(const std::vector<uint32_t>& p, size_t at, size_t end, std::vector<uint8_t>* bytes) {
    size_t i = at;
    size_t skipped = 0;
    while (i < end && !(p[i] >= PILOT_MIN && p[i] <= PILOT_MAX) && skipped < JUNK_PULSES) i++, skipped++;
    size_t pilot = 0;
    while (i < end && p[i] >= PILOT_MIN && p[i] <= PILOT_MAX) i++, pilot++;
    if (pilot < PILOT_PULSES_MIN || i + 2 > end) return 0;
    if (p[i] < SYNC1_MIN || p[i] > SYNC1_MAX || p[i + 1] < SYNC2_MIN || p[i + 1] > SYNC2_MAX) return 0;
    i += 2;
    bytes->clear();
    uint8_t byte = 0;
    int bits = 0;
    while (i + 1 < end) {
        int a = bit_of(p[i]), b = bit_of(p[i + 1]);
        if (a < 0 || a != b) break;
        byte = static_cast<uint8_t>(byte << 1 | a);
        if (++bits == 8) {
            bytes->push_back(byte);
            bits = 0;
        }
        i += 2;
    }
    // The firmware's last edges after the checksum can pass for a bit or two: whole bytes only.
    i -= static_cast<size_t>(2 * bits);
    if (bytes->size() < 2) return 0;
    uint8_t check = 0;
    for (uint8_t b : *bytes) check ^= b;
    return check == 0 ? i : 0;
}

// The pulses[at..end) sampled every RECORDER_DIRECT_TSTATES, first at the given level.
RecordedBlock direct_block(const std::vector<uint32_t>& p, size_t at, size_t end, int level) {
    RecordedBlock b;
    b.standard = false;
    uint64_t t = 0, edge = 0;
    uint32_t samples = 0;
    uint8_t byte = 0;
    for (size_t i = at; i < end; i++) {
        edge += p[i];
        for (; t < edge; t += RECORDER_DIRECT_TSTATES) {
            byte = static_cast<uint8_t>(byte << 1 | level);
            if (++samples % 8 == 0) {
                b.bytes.push_back(byte);
                byte = 0;
            }
        }
        level ^= 1;
    }
    if (samples % 8) b.bytes.push_back(static_cast<uint8_t>(byte << (8 - samples % 8)));
    b.samples = samples;
    return b;
}

// One stretch of signal (no gap inside) into blocks: standard ones while they decode, the rest sampled.
void decode_stretch(const std::vector<uint32_t>& p, size_t at, size_t end, int level, std::vector<RecordedBlock>* out) {
    while (end - at >= RECORDER_MIN_EDGES) {
        RecordedBlock b;
        b.standard = true;
        size_t next = standard_block(p, at, end, &b.bytes);
        if (next == 0) {
            out->push_back(direct_block(p, at, end, level));
            return;
        }
        out->push_back(b);
        level ^= static_cast<int>((next - at) & 1);
        at = next;
        if (end - at <= JUNK_PULSES) return;
    }
}

void put16(std::vector<uint8_t>& v, unsigned x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

bool is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

}  // namespace

void recorder_start(int level, uint64_t tstate) {
    recorder.active = true;
    recorder.level = static_cast<uint8_t>(level ? 1 : 0);
    recorder.first_level = recorder.level;
    recorder.last_edge = tstate;
    recorder.pulses.clear();
}

void recorder_mic(int level, uint64_t tstate) {
    RecorderState& r = recorder;
    uint8_t l = level ? 1 : 0;
    if (!r.active || l == r.level || r.pulses.size() >= RECORDER_MAX_EDGES) return;
    uint64_t d = tstate > r.last_edge ? tstate - r.last_edge : 0;
    r.pulses.push_back(d > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(d));
    r.last_edge = tstate;
    r.level = l;
}

std::vector<RecordedBlock> recorder_stop() {
    recorder.active = false;
    std::vector<RecordedBlock> blocks = recorder_decode(recorder.pulses, recorder.first_level);
    recorder.pulses.clear();
    recorder.pulses.shrink_to_fit();
    return blocks;
}

std::vector<RecordedBlock> recorder_decode(const std::vector<uint32_t>& p, int first_level) {
    std::vector<RecordedBlock> out;
    size_t start = 0;
    int level = first_level ? 1 : 0;
    int start_level = level;
    for (size_t i = 0; i <= p.size(); i++) {
        // A level held past the gap (or the end of the recording) closes the stretch before it.
        if (i == p.size() || p[i] > RECORDER_GAP_TSTATES) {
            if (i > start) decode_stretch(p, start, i, start_level, &out);
            start = i + 1;
            start_level = level ^ 1;
        }
        level ^= 1;
    }
    return out;
}

std::vector<uint8_t> recorder_image(const std::vector<RecordedBlock>& blocks, bool* is_tzx) {
    bool tzx = false;
    for (const RecordedBlock& b : blocks) tzx = tzx || !b.standard || b.bytes.size() > 0xFFFF;
    std::vector<uint8_t> v;
    if (tzx) {
        static const uint8_t header[10] = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
        for (uint8_t c : header) v.push_back(c);
    }
    for (const RecordedBlock& b : blocks) {
        size_t n = b.bytes.size();
        if (!tzx) {
            put16(v, static_cast<unsigned>(n));
        } else if (b.standard && n <= 0xFFFF) {
            v.push_back(0x10);
            put16(v, BLOCK_PAUSE_MS);
            put16(v, static_cast<unsigned>(n));
        } else if (b.standard) {
            continue;  // longer than a standard block can say: the firmware never writes one
        } else {
            v.push_back(0x15);
            put16(v, RECORDER_DIRECT_TSTATES);
            put16(v, BLOCK_PAUSE_MS);
            v.push_back(static_cast<uint8_t>(b.samples % 8 ? b.samples % 8 : 8));
            v.push_back(static_cast<uint8_t>(n));
            v.push_back(static_cast<uint8_t>(n >> 8));
            v.push_back(static_cast<uint8_t>(n >> 16));
        }
        v.insert(v.end(), b.bytes.begin(), b.bytes.end());
    }
    if (is_tzx) *is_tzx = tzx;
    return v;
}

void recorder_name(const std::vector<RecordedBlock>& blocks, char* out, size_t size) {
    snprintf(out, size, "recording");
    for (const RecordedBlock& b : blocks) {
        // A header: flag 0, type, ten name characters, three words, checksum.
        if (!b.standard || b.bytes.size() != HEADER_SIZE || b.bytes[0] != 0) continue;
        char name[11];
        int n = 0;
        for (int k = 0; k < 10; k++) {
            unsigned char c = b.bytes[2 + k];
            name[n++] = (c >= 32 && c < 127 && c != '/' && c != '\\') ? static_cast<char>(c) : '_';
        }
        while (n > 0 && name[n - 1] == ' ') n--;
        name[n] = 0;
        // A name of dots alone would point at a directory.
        bool dots = true;
        for (int k = 0; k < n; k++) dots = dots && name[k] == '.';
        if (n > 0 && !dots && name[0] != ' ') snprintf(out, size, "%s", name);
        return;
    }
}

bool recorder_write(const std::vector<RecordedBlock>& blocks, const char* path, char* out, size_t size) {
    if (blocks.empty()) {
        safe_file_set_error(path, "nothing was recorded");
        return false;
    }
    bool tzx = false;
    std::vector<uint8_t> image = recorder_image(blocks, &tzx);
    if (is_directory(path)) {
        char stem[64];
        recorder_name(blocks, stem, sizeof stem);
        const char* ext = tzx ? "tzx" : "tap";
        const char* sep = path[0] && path[strlen(path) - 1] == '/' ? "" : "/";
        for (int n = 1;; n++) {
            int k = n == 1 ? snprintf(out, size, "%s%s%s.%s", path, sep, stem, ext)
                           : snprintf(out, size, "%s%s%s-%d.%s", path, sep, stem, n, ext);
            if (k < 0 || static_cast<size_t>(k) >= size || n > 9999) {
                safe_file_set_error(path, "no free name for the recording");
                return false;
            }
            if (!exists(out)) break;
        }
    } else {
        snprintf(out, size, "%s", path);
    }
    return safe_write_file(out, image.data(), image.size());
}
