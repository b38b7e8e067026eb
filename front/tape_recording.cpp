// Tape recording from the window: starting, the panel's state line, and writing and inserting the image.
#include "front/tape_recording.h"

#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/machine.h"
#include "core/rewind.h"
#include "core/safe_file.h"
#include "core/szx.h"
#include "front/emulator.h"
#include "tape/recorder.h"
#include "ui/filemgr.h"
#include "ui/notice.h"
#include "ui/overlay.h"

namespace {

// Read only while the recorder is active; each new recording overwrites it.
uint64_t started;  // machine.tstates when the recording began

}  // namespace

void recording_start() {
    if (recorder_active()) return;
    started = machine.tstates;
    // Bit 3 of the last port write is the MIC level, so the recorder starts from the level the
    // line already has: 0x08 gives 1, 0x17 gives 0.
    recorder_start((machine.last_fe_out >> 3) & 1, machine.tstates);
    notice_show("Recording the tape output");
}

bool recording_stop(bool insert) {
    if (!recorder_active()) return false;
    // The recorder is stopped before anything can fail, so on an empty or unwritable recording the
    // blocks are dropped on return and the chosen tape stays as it was.
    std::vector<RecordedBlock> blocks = recorder_stop();
    const char* dir = filemgr.slots[BROWSE_TAPE].directory;
    if (!dir[0]) dir = base_directory;
    char path[PATH_SIZE];
    if (blocks.empty()) {
        notice_show("Nothing was recorded");
        return false;
    }
    if (!recorder_write(blocks, dir, path, sizeof path)) {
        notice_show("Cannot write the recording: %s", safe_file_error());
        return false;
    }
    const char* name = strrchr(path, '/');
    notice_show("Recorded %s", name ? name + 1 : path);
    snprintf(tape_path, PATH_SIZE, "%s", path);
    // Needs the new tape_path; the quick slots' directory follows emulator_program, so they now
    // belong to this recording.
    szx_program_name(tape_path, emulator_program, PATH_SIZE);
    if (insert) {
        rewind_clear();  // the copies' tape positions belong to the image they were taken with
        insert_tape(tape_path);
        emulator_rearm();
    }
    return true;
}

void recording_frame() {
    if (!recorder_active()) {
        tape_overlay_status[0] = 0;
        return;
    }
    // Emulated time, not host time, cut to whole seconds: 75.9 s shows as "REC 1:15".
    unsigned seconds = static_cast<unsigned>((machine.tstates - started) / MACHINE_CLOCK_HZ);
    snprintf(tape_overlay_status, sizeof tape_overlay_status, "REC %u:%02u", seconds / 60, seconds % 60);
}
