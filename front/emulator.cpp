// The windowed program: start-up, the main loop, menu entry, the window's identity and shutdown.
#include "front/emulator.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "core/memory.h"
#include "core/pacing.h"
#include "core/rewind.h"
#include "core/rom.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "core/szx.h"
#include "core/ula.h"
#include "front/audio.h"
#include "front/config.h"
#include "front/gamepad.h"
#include "front/input.h"
#include "front/quit.h"
#include "front/script.h"
#include "front/slots.h"
#include "front/tape_recording.h"
#include "sound/sound.h"
#include "tape/tape.h"
#include "ui/filemgr.h"
#include "ui/gui.h"
#include "ui/menu.h"
#include "ui/notice.h"
#include "ui/overlay.h"
#include "video/video.h"

SDL_Surface* emulator_surface;
RenderTarget emulator_target;

namespace {

bool surface_locked;      // start-up locked the ScreenSurface for the whole run
bool window_initialised;  // init_window ran once (exit handler registered, overlays loaded)
bool cursor_hidden;       // the mouse cursor is hidden while the emulation runs
bool gui_started;         // the theme is loaded (and the splash played)

}  // namespace
bool emulator_skip_menu;
char emulator_program[PATH_SIZE] = "quoril";
char emulator_last_notice[128];
namespace {

// The file name of the running program (the snapshot or tape loaded last) that the window's title shows; empty
// before the first.
char title_name[PATH_SIZE];

// Loads the theme and plays the splash once, at start-up or, when start-up skipped the menu, at the first visit.
void gui_start() {
    if (gui_started) return;
    gui_started = true;
    gui_init();
}

// The window icon: a 32x32 8-bit BMP composed in memory, a white Q on a black tile with four colour stripes.
SDL_Surface* make_icon() {
    enum { N = 32, PALETTE = 8, HEADER = 14 + 40 + PALETTE * 4, SIZE = HEADER + N * N };
    static const uint8_t colours[PALETTE][3] = {
        {255, 0, 255}, {0, 0, 0}, {255, 255, 255}, {220, 0, 0}, {240, 220, 0}, {0, 200, 0}, {0, 200, 220}, {40, 40, 40},
    };
    static uint8_t bmp[SIZE];
    auto put16 = [](uint8_t* p, uint32_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    };
    auto put32 = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
    };
    memset(bmp, 0, sizeof bmp);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp + 2, SIZE);
    put32(bmp + 10, HEADER);
    put32(bmp + 14, 40);
    put32(bmp + 18, N);
    put32(bmp + 22, N);
    put16(bmp + 26, 1);
    put16(bmp + 28, 8);
    put32(bmp + 34, N * N);
    put32(bmp + 46, PALETTE);
    for (int i = 0; i < PALETTE; i++) {
        bmp[54 + 4 * i] = colours[i][2];
        bmp[55 + 4 * i] = colours[i][1];
        bmp[56 + 4 * i] = colours[i][0];
    }
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            int c = 1;  // black tile with clipped corners
            if ((x < 2 || x > 29) && (y < 2 || y > 29)) c = 0;
            int dx = x - 14, dy = y - 14, r2 = dx * dx + dy * dy;
            if (r2 >= 49 && r2 <= 100) c = 2;                                // the ring of the Q
            if (x >= 16 && x <= 24 && (x - y) >= -2 && (x - y) <= 0) c = 2;  // its tail
            int d = x + y;                                                   // stripes across the lower right corner
            if (x > 16 && y > 16 && c == 1 && d >= 44 && d < 56) c = 3 + (d - 44) / 3;
            if (c == 1 && (x == 0 || y == 0 || x == 31 || y == 31)) c = 7;
            bmp[HEADER + (N - 1 - y) * N + x] = uint8_t(c);
        }
    SDL_Surface* icon = SDL_LoadBMP_RW(SDL_RWFromConstMem(bmp, sizeof bmp), 1);
    if (icon) SDL_SetColorKey(icon, SDL_SRCCOLORKEY, 0);
    return icon;
}

// Caption (naming the running program), icon title and icon of the window.
void set_identity() {
    char caption[PATH_SIZE + 16];
    // An em dash where the desktop's character set has it; the host library passes the title on in that set.
    const char* dash = strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? "\xE2\x80\x94" : "-";
    if (title_name[0])
        snprintf(caption, sizeof caption, "QUORIL %s %s", dash, title_name);
    else
        snprintf(caption, sizeof caption, "QUORIL");
    SDL_WM_SetCaption(caption, "QUORIL");
    static SDL_Surface* icon = make_icon();
    if (icon) SDL_WM_SetIcon(icon, nullptr);
}

}  // namespace

void emulator_set_program(const char* path) {
    const char* slash = path ? strrchr(path, '/') : nullptr;
    snprintf(title_name, sizeof title_name, "%s", slash ? slash + 1 : path ? path : "");
    szx_program_name(path, emulator_program, sizeof emulator_program);
    set_identity();
}

void emulator_notice(const char* text) {
    snprintf(emulator_last_notice, sizeof emulator_last_notice, "%s", text);
    notice_show("%s", text);
}

namespace {

// A tape was inserted: the window names it, and a notice says whether it loads now or waits for F2.
void tape_inserted() {
    if (!tape_is_open()) return;
    emulator_set_program(tape_path);
    emulator_notice(machine.tape_stopped ? "Tape inserted: F2 plays it" : "Fast Load: loading the tape");
}

}  // namespace

void emulator_sync_target() {
    SDL_Surface* s = emulator_surface ? emulator_surface : display.target;
    if (!s) return;
    emulator_target.pixels = static_cast<uint16_t*>(s->pixels);
    emulator_target.pitch = s->pitch;
    emulator_target.width = s->w;
    emulator_target.height = s->h;
    emulator_target.rmask = s->format->Rmask;
    emulator_target.gmask = s->format->Gmask;
    emulator_target.bmask = s->format->Bmask;
}

namespace {

// Every mode set restarts SDL's video subsystem: refresh the renderer's view and the window's identity.
void mode_listener() {
    emulator_sync_target();
    set_identity();
    SDL_EnableUNICODE(1);
    SDL_ShowCursor(cursor_hidden ? SDL_DISABLE : SDL_ENABLE);
}

}  // namespace

void emulator_show_cursor(bool shown) {
    cursor_hidden = !shown;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void emulator_present_frame() {
    // The overlays draw over the machine's picture: every line of the next frame is drawn again under them, and
    // the window shows every frame while one is up.
    // A notice counts as one: the frame after its last is drawn whole, which takes the notice away.
    bool overlays = vkbd_visible || tape_overlay_visible || notice_text();
    if (overlays) ula_redraw();
    if (vkbd_visible) {
        vkbd_result = vkbd_frame();
    } else if (tape_overlay_visible) {
        recording_frame();
        switch (tape_overlay_frame()) {
            case TAPE_PANEL_STOP:
                machine_stop_tape();
                recording_stop(true);
                break;
            case TAPE_PANEL_RECORD: recording_start(); break;
            case TAPE_PANEL_PLAY: machine_play_tape(); break;
            case TAPE_PANEL_REWIND: tape_rewind(true); break;
            case TAPE_PANEL_PREVIOUS: tape_seek_data_block(-1); break;
            case TAPE_PANEL_NEXT: tape_seek_data_block(1); break;
            default: break;
        }
    }
    notice_draw(emulator_surface);
    int first = 0, end = 0;
    ula_take_drawn_rows(&first, &end);
    if (overlays)
        video_present(emulator_surface);
    else
        video_present_changes(emulator_surface, first, end);
}

void init_window() {
    if (!window_initialised) atexit(shutdown_handler);
    SDL_JoystickEventState(SDL_ENABLE);
    gamepad_open();
    SDL_EnableUNICODE(1);  // typed characters, for the symbols the Spectrum types with SYMBOL SHIFT
    set_identity();
    // Shown for the start-up menu; a later call (after a resize) keeps it hidden while the emulation runs.
    emulator_show_cursor(!window_initialised || !cursor_hidden);
    if (!window_initialised) {
        vkbd_load();
        tape_overlay_load();
    }
    window_initialised = true;
}

void shutdown_handler() {
    recording_stop(false);
    config_save();
    // The window goes first: closing the audio device may wait while the device plays out what it still holds,
    // and the user must not look at a dead window meanwhile.
    if (surface_locked && emulator_surface) SDL_UnlockSurface(emulator_surface);
    surface_locked = false;
    video_shutdown();
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    audio_close();
    tape_close();
    SDL_Quit();
}

namespace {

// A ROM image that cannot be read, at start-up or at any later reset, ends the program with status 1.
void require_roms() {
    if (machine.rom_status == ROM_OK) return;
    printf("%s", rom_status_message(machine.rom_status));
    fflush(stdout);
    exit(1);
}

}  // namespace

void emulator_rearm() {
    ula_redraw();  // a menu may have drawn over the picture
    pacing_rearm();
    audio_wait_count = 0;
}

namespace {

// Loads the snapshot chosen in snapshot_path (then forgotten), stopped tape; a refusal is told, the machine kept.
void load_chosen_snapshot() {
    if (load_snapshot(snapshot_path) == SNAPSHOT_OK)
        emulator_set_program(snapshot_path);
    else
        notice_show("Cannot load %s", safe_file_error());
    snapshot_path[0] = 0;
    machine_stop_tape();
}

}  // namespace

void emulator_save_snapshot() {
    // Beside the snapshots the file manager last browsed, else in the start-up directory.
    const char* dir = filemgr.slots[BROWSE_SNAPSHOT].directory;
    if (!dir[0]) dir = base_directory;
    char path[PATH_SIZE];
    if (!szx_free_path(dir, emulator_program, path, sizeof path)) {
        notice_show("No free snapshot name in %s", dir);
        return;
    }
    if (szx_save(path) != SNAPSHOT_OK) {
        notice_show("Cannot write %s", safe_file_error());
        return;
    }
    const char* name = strrchr(path, '/');
    notice_show("Saved %s", name ? name + 1 : path);
}

void enter_main_menu() {
    emulator_show_cursor(true);
    machine_started = 1;
    input_set_speed_up(false);
    audio_to_menu_music();
    if (emulator_skip_menu) gui_start();  // start-up skipped the menu, so the theme loads at this first visit
    char tape_before[PATH_SIZE];
    snprintf(tape_before, sizeof tape_before, "%s", tape_path);
    // A recording ends here: its tape becomes the chosen one, opened when the menu returns.
    recording_stop(false);
    int r = main_menu_run();
    if (r == MENU_RESULT_EXIT) exit(0);
    // The machine as it was when the menu opened, before any setting changes it.
    if (r == MENU_RESULT_SAVE) emulator_save_snapshot();
    if (strcmp(tape_path, tape_before) != 0) {
        // The copies' tape positions belong to the image they were taken with.
        rewind_clear();
        if (tape_path[0]) emulator_set_program(tape_path);
    }
    apply_settings();
    sound_set_stereo(settings.stereo);
    require_roms();
    if (r == MENU_RESULT_RESET) {
        machine_reset();
        insert_tape(tape_path);
        require_roms();
        tape_inserted();
    } else if (tape_path[0]) {
        // Fast Load stays as set, or the next menu exit would start the tape by itself.
        machine_open_tape(tape_path);
        if (strcmp(tape_before, tape_path) != 0) tape_inserted();
    }
    if (snapshot_path[0]) {
        load_chosen_snapshot();
        require_roms();
    }
    config_save();
    emulator_show_cursor(vkbd_visible || tape_overlay_visible);  // overlays take mouse clicks
    audio_to_emulation();
    emulator_rearm();
}

void emulator_carry_out(int request) {
    switch (request) {
        case INPUT_MENU: enter_main_menu(); break;
        case INPUT_RESET:
            machine_reset();
            insert_tape(tape_path);
            require_roms();
            tape_inserted();
            emulator_rearm();
            break;
        case INPUT_SLOT_SAVE: slots_save(); break;
        case INPUT_SLOT_LOAD: slots_load(); break;
        case INPUT_SLOT_NEXT: slots_next(); break;
        default: break;
    }
}

void emulator_frame_end(int turbo_slices) {
    slots_frame_end(input.rewind_held);
    // Turbo slices ran without pacing: the frame's lateness means nothing.
    if (turbo_slices > 0) emulator_rearm();
    if (pacing_end_frame(audio_wait_count != 0)) emulator_present_frame();
    script_cycle();
    const int request = poll_host_event();
    overlay_navigate();  // on every frame, shown or not: the highlight's pace is the emulation's
    emulator_carry_out(request);
}

namespace {

// Every data file lives in data/: beside the working directory, else beside the program, or one level up from it
// (the program in build/ of the source tree). The first found becomes the data directory; without one nothing
// could start, and the message says where it looked and how to make it.
void find_data_directory() {
    char program[PATH_SIZE] = "";
    const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    program[n > 0 ? n : 0] = 0;
    char* slash = strrchr(program, '/');
    if (slash) *slash = 0;
    char places[3][PATH_SIZE + 16];
    snprintf(places[0], sizeof places[0], "%sdata", base_directory);
    snprintf(places[1], sizeof places[1], "%s/data", program);
    snprintf(places[2], sizeof places[2], "%s/../data", program);
    const int count = program[0] ? 3 : 1;
    for (int i = 0; i < count; i++) {
        struct stat st;
        char real[PATH_MAX];
        if (stat(places[i], &st) != 0 || !S_ISDIR(st.st_mode) || !realpath(places[i], real)) continue;
        if (strlen(real) + 32 >= PATH_SIZE) continue;  // room for the names of the files in it
        data_set_directory(real);
        return;
    }
    printf("data/ is missing: looked in %s", places[0]);
    for (int i = 1; i < count; i++) printf(i + 1 == count ? " and %s" : ", %s", places[i]);
    printf("; make it with 'make data' in the source tree, or scripts/prepare-data BUILD_DIR\n");
    fflush(stdout);
    exit(1);
}

}  // namespace

int emulator_main() {
    quit_catch_signals();
    setlocale(LC_CTYPE, "");  // the desktop's character set, for the window's title
    if (!getcwd(base_directory, PATH_SIZE - 1)) base_directory[0] = 0;
    strncat(base_directory, "/", PATH_SIZE - 1 - strlen(base_directory));
    if (!emulator_skip_menu) snapshot_path[0] = 0;  // a snapshot named on the command line stays chosen
    settings_defaults();
    find_data_directory();
    config_load();

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) < 0) {
        printf("Can't initialize SDL library. Exiting\n");
        exit(1);
    }

    video_mode_listener = mode_listener;
    emulator_surface = video_set_mode(320, 240, 16, SDL_DOUBLEBUF | SDL_HWSURFACE);
    if (!emulator_surface) {
        printf("Can't assign SDL Surface. Exiting\n");
        exit(1);
    }
    emulator_sync_target();
    config_apply_display();

    if (SDL_MUSTLOCK(emulator_surface)) {
        SDL_LockSurface(emulator_surface);
        surface_locked = true;
    }

    // The device opens with its two zero-filled sample buffers of (1024 + 65536) frames, for the rate and
    // channels it gave.
    if (audio_open(44100, 1024) != 0 && audio_open(44100, 1024) != 0) {
        // Without a device the program runs silent: the samples are still made, and nothing waits for them.
        printf("No sound: the audio device cannot be opened (%s); running without sound\n", SDL_GetError());
        fflush(stdout);
        sound_set_format(44100, 2, SOUND_S16LSB);
        if (sound_init(44100, 1024, 2) != 0) {
            printf("Out of memory for the sound buffers. Exiting\n");
            exit(1);
        }
        emulator_notice("No sound: no audio device");
    }
    beeper_set_volume(70);
    sound_reset_buffers();

    init_window();

    // With a file named on the command line the splash and menu are skipped; the theme loads at the first menu.
    if (!emulator_skip_menu) {
        gui_start();
        if (main_menu_run() == MENU_RESULT_EXIT) exit(0);
        config_save();
    }

    audio_pause();
    audio_to_emulation();

    pacing.real_time = true;
    ula_target = &emulator_target;
    machine_build();
    sound_set_stereo(settings.stereo);
    require_roms();

    if (tape_path[0]) {
        insert_tape(tape_path);
        tape_inserted();
    }
    if (snapshot_path[0]) load_chosen_snapshot();
    require_roms();

    emulator_show_cursor(false);
    emulator_rearm();
    // The front end owns the frame: the machine runs one, then the window paces, presents and takes an event.
    while (!machine.quit_requested && !quit_pending()) emulator_frame_end(machine_run_frame());
    return 0;
}
