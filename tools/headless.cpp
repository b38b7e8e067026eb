// quoril-headless: runs the emulated machine with no window and no audio device, unthrottled, for batch runs.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/clock.h"
#include "core/machine.h"
#include "core/memory.h"
#include "core/rom.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "core/szx.h"
#include "core/ula.h"
#include "sound/wav.h"
#include "tape/recorder.h"
#include "tape/tape.h"
#include "tools/headless_machine.h"
#include "tools/keyboard_text.h"
#include "tools/png_file.h"

namespace {

// A command-line option: its parser and the hooks it needs at fixed points of the run.
// Adding an option is one table row plus its functions; hooks left null do nothing.
struct HeadlessOption {
    const char* name;                  // "--frames"
    const char* value;                 // value placeholder for the usage text, null for a flag
    const char* help;                  // one line of usage text
    bool (*parse)(const char* value);  // records the option; false rejects its value
    void (*after_build)();             // after the machine is built, before the first slice
    void (*each_frame)(int frame);     // at every end of frame, frame = frames completed so far
    bool (*at_end)();                  // after the last frame; false makes the exit status 1
};

// What the options chose.
struct HeadlessRun {
    int frames = 250;
    int type_at = 100;
    std::string type_text;
    const char* screenshot = nullptr;
    const char* ram_dump = nullptr;
    const char* snapshot = nullptr;
    const char* save_z80 = nullptr;
    const char* save_szx = nullptr;
    const char* audio = nullptr;
    const char* tape = nullptr;
    const char* record = nullptr;
    int play_at = -1;
};
HeadlessRun run;

// Parses a non-negative decimal integer.
bool parse_count(const char* v, int* out) {
    char* end;
    long n = strtol(v, &end, 10);
    if (!*v || *end || n < 0 || n > 100000000) return false;
    *out = static_cast<int>(n);
    return true;
}

bool parse_data(const char* v) {
    if (!*v) return false;
    data_set_directory(v);
    return true;
}

bool parse_model(const char* v) {
    int m = machine_model_by_name(v);
    if (m < 0) return false;
    settings.model = m;
    return true;
}

bool parse_frames(const char* v) { return parse_count(v, &run.frames); }
bool parse_type(const char* v) { return typer_parse(v, &run.type_text); }
bool parse_type_at(const char* v) { return parse_count(v, &run.type_at); }
bool parse_screenshot(const char* v) {
    run.screenshot = v;
    return *v != 0;
}
bool parse_ram_dump(const char* v) {
    run.ram_dump = v;
    return *v != 0;
}
bool parse_snapshot(const char* v) { return *v && (run.snapshot = v); }
bool parse_save_z80(const char* v) { return *v && (run.save_z80 = v); }
bool parse_save_szx(const char* v) { return *v && (run.save_szx = v); }

void load_snapshot_file() {
    if (!run.snapshot) return;
    int status = load_snapshot(run.snapshot);
    if (status == SNAPSHOT_OK) return;
    fprintf(stderr, "quoril-headless: cannot load %s (status %d)\n", safe_file_error(), status);
    exit(1);
}

// Reports an output that could not be written; the old file, if any, is still in place.
bool write_failed() {
    fprintf(stderr, "quoril-headless: cannot write %s\n", safe_file_error());
    return false;
}

bool write_z80() {
    if (!run.save_z80 || snapshot_save_z80(run.save_z80) == SNAPSHOT_OK) return true;
    return write_failed();
}

bool write_szx() {
    if (!run.save_szx || szx_save(run.save_szx) == SNAPSHOT_OK) return true;
    return write_failed();
}

bool parse_audio(const char* v) { return *v && (run.audio = v); }

void start_audio() {
    if (!run.audio) return;
    settings.sound = -1;  // samples are generated, and recorded instead of played
    if (wav_record_start(run.audio) == 0) return;
    write_failed();
    exit(1);
}

bool stop_audio() {
    if (!run.audio) return true;
    if (wav_record_stop() != 0) return write_failed();
    if (!wav_was_cut()) return true;
    fprintf(stderr, "quoril-headless: %s: a WAV file holds at most %u bytes of sound; the recording stops there\n",
            run.audio, WAV_DATA_MAX);
    return false;
}

bool parse_tape(const char* v) { return *v && (run.tape = v); }
bool parse_no_fast_load(const char*) {
    settings.fast_load = 0;
    return true;
}
bool parse_play_at(const char* v) { return parse_count(v, &run.play_at); }

// As if chosen in the start-up menu: with Fast Load the machine restarts from its boot snapshot and plays at once.
void insert_tape_file() {
    if (!run.tape) return;
    insert_tape(run.tape);
    if (tape_is_open()) return;
    fprintf(stderr, "quoril-headless: %s\n", safe_file_error());
    exit(1);
}

bool parse_record(const char* v) { return *v && (run.record = v); }

void start_recording() {
    if (run.record) recorder_start((machine.last_fe_out >> 3) & 1, machine.tstates);
}

// The recording decoded and written: FILE itself, or a file named after the first header inside a directory.
bool stop_recording() {
    if (!run.record) return true;
    char written[PATH_SIZE];
    if (!recorder_write(recorder_stop(), run.record, written, sizeof written)) return write_failed();
    printf("recorded %s\n", written);
    return true;
}

// Prints the blocks of a tape image and exits; the listing needs no machine.
bool parse_list_tape(const char* v) {
    if (!*v) return false;
    if (tape_open(v) != 1) {
        fprintf(stderr, "quoril-headless: %s\n", safe_file_error());
        exit(1);
    }
    tape_list(stdout);
    exit(0);
}

// F2 at a chosen frame.
void play_tape_frame(int frame) {
    if (frame == run.play_at) machine_play_tape();
}

void start_typing() { typer_start(run.type_text, run.type_at); }

bool write_screenshot() {
    if (!run.screenshot) return true;
    if (png_write_target(run.screenshot, headless_target)) return true;
    return write_failed();
}

bool write_ram_dump() {
    if (!run.ram_dump || safe_write_file(run.ram_dump, memory_ram_bank(0), 8 * PAGE_SIZE_16K)) return true;
    return write_failed();
}

// A ROM image that cannot be read, at the start or at any reset, ends the run with the program's message and
// status 1.
void require_roms() {
    if (machine.rom_status == ROM_OK) return;
    printf("%s", rom_status_message(machine.rom_status));
    fflush(stdout);
    exit(1);
}

const HeadlessOption options[] = {
    {"--data", "DIR", "data directory (default ./data)", parse_data, nullptr, nullptr, nullptr},
    {"--model", "MODEL", "48k, 64k, 128k, plus2 or plus3 (default 128k)", parse_model, nullptr, nullptr, nullptr},
    {"--frames", "N", "emulated frames to run (default 250)", parse_frames, nullptr, nullptr, nullptr},
    {"--no-fast-load", nullptr, "Fast Load off: a tape is inserted stopped", parse_no_fast_load, nullptr, nullptr,
     nullptr},
    {"--tape", "FILE", "insert a TAP, TZX, CSW or PZX image (plain, gzip or in a ZIP) as the start-up menu does",
     parse_tape, insert_tape_file, nullptr, nullptr},
    {"--list-tape", "FILE", "print the blocks of a tape image (number, kind, name, bytes, T-states) and exit",
     parse_list_tape, nullptr, nullptr, nullptr},
    {"--play-at", "F", "start the tape at frame F, as F2 does", parse_play_at, nullptr, play_tape_frame, nullptr},
    {"--snapshot", "FILE", "load an SNA, Z80 or SZX snapshot (plain, gzip or in a ZIP) before the first frame",
     parse_snapshot, load_snapshot_file, nullptr, nullptr},
    {"--type", "TEXT", "type TEXT on the emulated keyboard (\\n is ENTER)", parse_type, start_typing, nullptr, nullptr},
    {"--type-at", "F", "frame at which typing starts (default 100)", parse_type_at, nullptr, nullptr, nullptr},
    {"--screenshot", "FILE.png", "write the final 320x240 picture", parse_screenshot, nullptr, nullptr,
     write_screenshot},
    {"--ram-dump", "FILE", "write the eight RAM banks, 128 KiB in bank order", parse_ram_dump, nullptr, nullptr,
     write_ram_dump},
    {"--save-z80", "FILE", "write the final machine as a Z80 snapshot (gzip when FILE ends in .gz)", parse_save_z80,
     nullptr, nullptr, write_z80},
    {"--save-szx", "FILE", "write the final machine as an SZX snapshot", parse_save_szx, nullptr, nullptr, write_szx},
    {"--record", "FILE", "record the MIC output as a TAP (TZX when not all standard) in FILE, or in a directory",
     parse_record, start_recording, nullptr, stop_recording},
    {"--audio", "FILE.wav", "write the emulated sound as a mono 16-bit 44100 Hz WAV", parse_audio, start_audio, nullptr,
     stop_audio},
};

void usage(FILE* to) {
    fprintf(to, "usage: quoril-headless [options]\n");
    for (const HeadlessOption& o : options) {
        std::string left = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        fprintf(to, "  %-22s %s\n", left.c_str(), o.help);
    }
}

// End of every emulated frame (after the typer): the options' frame hooks.
void frame_end(int frame) {
    for (const HeadlessOption& o : options)
        if (o.each_frame) o.each_frame(frame);
}

}  // namespace

int main(int argc, char** argv) {
    if (!getcwd(base_directory, PATH_SIZE - 2)) base_directory[0] = 0;
    strcat(base_directory, "/");
    settings_defaults();
    settings.frameskip = 0;  // every frame drawn, nothing waits
    settings.sound = 0;      // no audio device

    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help")) {
            usage(stdout);
            return 0;
        }
        const HeadlessOption* opt = nullptr;
        for (const HeadlessOption& o : options)
            if (!strcmp(argv[i], o.name)) opt = &o;
        if (!opt || (opt->value && i + 1 >= argc)) {
            fprintf(stderr, "quoril-headless: bad argument '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
        const char* value = opt->value ? argv[++i] : "";
        if (!opt->parse(value)) {
            fprintf(stderr, "quoril-headless: bad value '%s' for %s\n", value, opt->name);
            usage(stderr);
            return 2;
        }
    }

    headless_frame_hook = frame_end;
    headless_machine_build(settings.model);
    require_roms();
    for (const HeadlessOption& o : options)
        if (o.after_build) o.after_build();
    require_roms();

    uint64_t start_tstates = machine.tstates;
    auto start = std::chrono::steady_clock::now();
    headless_run_until(run.frames);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t tstates = machine.tstates - start_tstates;

    bool ok = true;
    for (const HeadlessOption& o : options)
        if (o.at_end && !o.at_end()) ok = false;

    double emulated = static_cast<double>(tstates) / MACHINE_CLOCK_HZ;
    printf("frames=%d tstates=%llu wall=%.3f speed=%.1f\n", headless_frames, static_cast<unsigned long long>(tstates),
           wall, wall > 0 ? emulated / wall : 0.0);
    return ok ? 0 : 1;
}
