// Tape player: opening and rewinding images, the half-pulse engine shared by both formats, and the TAP player.
#include "tape/tape.h"

#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "core/safe_file.h"

int tape_phase = TAPE_BETWEEN_BLOCKS;
TapeState tape;

// TAP timing in T-states: pilot half-pulse, pilot pairs of headers and data, sync, bits, silence after a block.
enum {
    TAP_PILOT = 2168,
    TAP_HEADER_PAIRS = 3228,
    TAP_DATA_PAIRS = 1614,
    TAP_SYNC1 = 667,
    TAP_SYNC2 = 735,
    TAP_ZERO1 = 851,
    TAP_ZERO2 = 852,
    TAP_ONE = 1710,
    TAP_GAP = 3500000,
    TZX_HEADER_SIZE = 10,
};

int tape_read_byte() { return tape.file ? gzgetc(tape.file) : -1; }

bool tape_read_field(int n, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        int b = tape_read_byte();
        if (b < 0) return false;
        v |= uint32_t(b) << (8 * i);
    }
    *out = v;
    return true;
}

void tape_output(int level) { machine.tape_ear_level = level ? 1 : 0; }

uint32_t tape_first_after(uint32_t len, uint32_t t) {
    if (len > t) return len - t;
    tape.owed += t - len;  // the half-pulse is over already: the following ones are shortened instead
    return 0;
}

void tape_restart_file() {
    if (tape.file) {
        gzrewind(tape.file);
        if (tape.is_tzx)
            for (int i = 0; i < TZX_HEADER_SIZE; i++) tape_read_byte();
    }
    tape_phase = TAPE_BETWEEN_BLOCKS;
    tape.pulse_first = tape.pulse_second = 0;
    tape.owed = 0;
    tape.loop_count = 0;
    tzx_forget();
}

bool tape_is_open() { return tape.file != nullptr; }

const char* tape_name() { return tape.name; }

bool tape_phase_plays(int phase) {
    switch (phase) {
        case TAPE_PILOT:
        case TAPE_DATA:
        case TAPE_PAUSE:
        case TAPE_PAUSE_STOP:
        case TAPE_PURE_TONE:
        case TAPE_PULSES:
        case TAPE_CLOSING_EDGE:
        case TAPE_DIRECT:
        case TAPE_CSW:
        case TAPE_GENERALIZED: return true;
        default: return false;
    }
}

void tape_close() {
    if (tape.file) gzclose(tape.file);
    tape.file = nullptr;
    tape.name[0] = 0;
    tzx_forget();
    tape_phase = TAPE_END;
}

int tape_open(const char* path) {
    if (!path || !path[0]) return 0;
    if (tape.file && strncmp(path, tape.name, sizeof tape.name) == 0) return 1;
    tape.level = 0;
    tape_phase = TAPE_BETWEEN_BLOCKS;
    if (tape.file) {
        machine.tape_stopped = 1;
        gzclose(tape.file);
        tape.file = nullptr;
    }
    tzx_forget();
    // A regular file only: a FIFO or a device would block or never end.
    tape.file = safe_gzopen_read(path);
    if (!tape.file) {
        tape.name[0] = 0;  // no tape is open: the old name must not make the same-file rule claim one
        machine.tape_stopped = 1;
        return 0;
    }
    snprintf(tape.name, sizeof tape.name, "%s", path);
    uint8_t h[TZX_HEADER_SIZE];
    int got = gzread(tape.file, h, sizeof h);
    tape.is_tzx = got == TZX_HEADER_SIZE && memcmp(h, "ZXTape!\x1A", 8) == 0 && h[8] == 1;
    tape_restart_file();
    machine.tape_stopped = 1;
    machine.fast_load_active = 0;
    return 1;
}

void tape_rewind(bool stop) {
    tape_restart_file();
    machine.tape_stopped = stop || !tape.file;
}

// TAP block set-up in phase 3; false when the call ends without signal.
static bool tap_next_block() {
    do {
        int lo = tape_read_byte(), hi = tape_read_byte();
        if (lo < 0 || hi < 0) {
            tape_rewind(true);
            return false;
        }
        tape.bytes_left = uint32_t(lo | hi << 8);
    } while (tape.bytes_left == 0);  // an empty block holds nothing to play, not even a flag
    int b = tape_read_byte();
    if (b >= 0) tape.data_byte = uint8_t(b);
    tape.bit_mask = 0x80;
    tape_phase = TAPE_PILOT;
    tape.pulse_first = tape.pulse_second = TAP_PILOT;
    tape.counter = tape.data_byte < 0x80 ? TAP_HEADER_PAIRS : TAP_DATA_PAIRS;
    return true;
}

void tap_step(uint32_t t, int edge) {
    switch (tape_phase) {
        case TAPE_PILOT:
            tape_output(edge);
            if (tape.counter > 0) {
                tape.counter--;
                tape.pulse_first = tape_first_after(TAP_PILOT, t);
                tape.pulse_second = TAP_PILOT;
            } else {
                tape.bit_mask = 0x80;
                tape.pulse_first = tape_first_after(TAP_SYNC1, t);
                tape.pulse_second = TAP_SYNC2;
                tape_phase = TAPE_DATA;
            }
            break;
        case TAPE_DATA:
            if (tape.data_byte & tape.bit_mask) {
                tape.pulse_first = tape_first_after(TAP_ONE, t);
                tape.pulse_second = TAP_ONE;
            } else {
                tape.pulse_first = tape_first_after(TAP_ZERO1, t);
                tape.pulse_second = TAP_ZERO2;
            }
            tape.bit_mask >>= 1;
            if (tape.bit_mask) {
                tape_output(edge);
                break;
            }
            tape.bytes_left--;
            if (tape.bytes_left > 0) {
                tape_output(edge);
                tape.bit_mask = 0x80;
                int b = tape_read_byte();
                if (b < 0) {
                    gzrewind(tape.file);
                    tape_phase = TAPE_END;
                } else {
                    tape.data_byte = uint8_t(b);
                }
            } else {
                tape.bit_mask = 0;
                tape_phase = TAPE_PAUSE;
                tape_output(0);
                tape.counter = TAP_GAP;
            }
            break;
        case TAPE_PAUSE:
            tape_output(0);
            if (tape.counter > t) {
                tape.counter -= t;
            } else {
                tape.counter = 0;
                tape_phase = TAPE_BETWEEN_BLOCKS;
            }
            break;
        case TAPE_END:
            tape_output(edge);
            machine.tape_stopped = 1;
            tape_phase = TAPE_BETWEEN_BLOCKS;
            break;
        default: tape_output(edge); break;
    }
}

void tape_step(int tstates) {
    if (!tape.file) {
        machine.tape_stopped = 1;  // nothing to play: the speaker and EAR stay with the machine
        return;
    }
    if (machine.tape_stopped) return;
    uint32_t t = uint32_t(tstates > 0 ? tstates : 0) + tape.owed;
    tape.owed = 0;
    if (tape_phase == TAPE_BETWEEN_BLOCKS && !(tape.is_tzx ? tzx_next_block() : tap_next_block())) return;

    int first = tape.is_tzx ? tape.level : 0;
    int second = 1 - first;
    int edge = second;
    if (tape.pulse_first > 0) {
        if (tape.pulse_first > t) {
            tape_output(first);
            tape.pulse_first -= t;
            return;
        }
        t -= tape.pulse_first;
        tape.pulse_first = 0;
    }
    if (tape.pulse_second > 0) {
        if (tape.pulse_second > t) {
            tape_output(second);
            tape.pulse_second -= t;
            return;
        }
        t -= tape.pulse_second;
        tape.pulse_second = 0;
        edge = first;
    }
    if (tape.is_tzx)
        tzx_step(t, edge);
    else
        tap_step(t, edge);
}
