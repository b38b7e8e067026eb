// Quick slots and rewind in the window: SZX files with thumbnails per program, and the rewind ring's steps.
#include "front/slots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "core/rewind.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "core/szx.h"
#include "core/ula.h"
#include "front/config.h"
#include "front/emulator.h"
#include "sound/sound.h"
#include "tools/png_file.h"
#include "ui/notice.h"

SlotsState slots;

namespace {

enum { THUMB_W = 160, THUMB_H = 120 };

// The slot's file with an extension ("szx" or "png"); false when no directory is known or the name is too long.
bool slot_file(int slot, const char* extension, char* out, int size) {
    char dir[PATH_SIZE];
    if (!slots_directory(emulator_program, dir, sizeof dir)) return false;
    int n = snprintf(out, static_cast<size_t>(size), "%s/slot%d.%s", dir, slot, extension);
    return n > 0 && n < size;
}

// The picture at half size, every other pixel of every other row.
bool write_thumbnail(const char* path) {
    static uint16_t pixels[THUMB_W * THUMB_H];
    const RenderTarget& from = emulator_target;
    if (!from.pixels || from.width < 2 * THUMB_W || from.height < 2 * THUMB_H) return false;
    for (int y = 0; y < THUMB_H; y++) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(from.pixels) +
                                                                static_cast<size_t>(2 * y) * from.pitch);
        for (int x = 0; x < THUMB_W; x++) pixels[y * THUMB_W + x] = row[2 * x];
    }
    RenderTarget thumb = {pixels, 2 * THUMB_W, THUMB_W, THUMB_H, from.rmask, from.gmask, from.bmask};
    return png_write_target(path, thumb);
}

}  // namespace

bool slots_directory(const char* program, char* out, int size) {
    const char* data = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    int n;
    if (data && data[0] == '/')
        n = snprintf(out, static_cast<size_t>(size), "%s/quoril/slots/%s", data, program);
    else if (home && home[0])
        n = snprintf(out, static_cast<size_t>(size), "%s/.local/share/quoril/slots/%s", home, program);
    else
        return false;
    return n > 0 && n < size;
}

void slots_save() {
    char path[PATH_SIZE], thumb[PATH_SIZE];
    if (!slot_file(slots.slot, "szx", path, sizeof path) || !slot_file(slots.slot, "png", thumb, sizeof thumb)) {
        notice_show("No directory for the quick slots");
        return;
    }
    if (!config_make_directories(path) || szx_save(path) != SNAPSHOT_OK) {
        notice_show("Cannot save slot %d: %s", slots.slot, safe_file_error());
        return;
    }
    // The picture is a help for choosing, the snapshot is what counts: a thumbnail that fails is only told.
    if (!write_thumbnail(thumb)) {
        notice_show("Saved slot %d (no thumbnail)", slots.slot);
        return;
    }
    notice_show("Saved slot %d", slots.slot);
}

void slots_load() {
    char path[PATH_SIZE];
    if (!slot_file(slots.slot, "szx", path, sizeof path)) {
        notice_show("No directory for the quick slots");
        return;
    }
    FILE* f = fopen(path, "rb");
    if (!f) {
        notice_show("Slot %d is empty", slots.slot);
        return;
    }
    fclose(f);
    if (szx_load(path) != SNAPSHOT_OK) {
        notice_show("Cannot load slot %d: %s", slots.slot, safe_file_error());
        return;
    }
    machine_stop_tape();
    emulator_rearm();
    notice_show("Loaded slot %d", slots.slot);
}

void slots_next() {
    slots.slot = slots.slot % SLOT_COUNT + 1;
    notice_show("Slot %d", slots.slot);
}

void slots_frame_end(bool rewind_held) {
    SlotsState& s = slots;
    if (!rewind_held) {
        if (s.rewinding) {
            // Released: the machine runs on from the copy shown, the newer ones are gone.
            rewind_drop_newer(s.back);
            if (s.silence >= 0) sound_set_output_silence(s.silence);
            s.silence = -1;
            s.rewinding = false;
            emulator_rearm();
        }
        rewind_frame_end();
        return;
    }
    if (!s.rewinding) {
        if (rewind_ring.count == 0) return;
        s.rewinding = true;
        s.back = 0;
        s.held_frames = 0;
        s.start_frame = machine.frames;
        s.shown_seconds = -1;
        s.silence = sound_set_output_silence(AUDIO_SILENT);
    } else if (++s.held_frames % REWIND_STEP_FRAMES == 0 && s.back + 1 < rewind_ring.count) {
        s.back++;
    }
    // The copy is put back at every frame end, so the frame run from it is the picture shown. The keys held now
    // and a quit asked for now are the host's, not the copy's.
    KeyboardMatrix keys = machine.keyboard;
    uint8_t kempston = machine.kempston, quit = machine.quit_requested;
    if (!rewind_restore(s.back)) return;
    ula_redraw();
    machine.keyboard = keys;
    machine.kempston = kempston;
    machine.quit_requested = quit;
    int seconds = static_cast<int>((s.start_frame - machine.frames + 25) / 50);
    if (seconds != s.shown_seconds) {
        s.shown_seconds = seconds;
        notice_show("Rewind -%d s", seconds);
    }
}
