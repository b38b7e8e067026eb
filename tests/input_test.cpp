// Host events through poll_host_event into the keyboard matrix, joysticks, hot keys and overlays (SDL dummy driver).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/machine.h"
#include "core/memory.h"
#include "core/rom.h"
#include "core/ula.h"
#include "cpu/cpu.h"
#include "front/audio.h"
#include "front/emulator.h"
#include "front/input.h"
#include "sound/sound.h"
#include "tape/tape.h"
#include "tests/tape_images.h"
#include "ui/menu.h"
#include "ui/overlay.h"
#include "video/video.h"

namespace {

// Half-row index and bit of the emulated keys used below.
struct MatrixKey {
    int row, bit;
};
const MatrixKey CAPS = {0, 0}, SYMBOL = {7, 1}, KEY_A = {1, 0}, KEY_0 = {4, 0}, KEY_1 = {3, 0}, KEY_2 = {3, 1},
                KEY_3 = {3, 2}, KEY_4 = {3, 3}, KEY_5 = {3, 4}, KEY_6 = {4, 4}, KEY_7 = {4, 3}, KEY_8 = {4, 2},
                KEY_9 = {4, 1}, ENTER = {6, 0};

}  // namespace

class Input : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        settings_defaults();
        set_machine_defaults();
        apply_settings();
        input = InputState();
        vkbd_visible = tape_overlay_visible = vkbd_nav = tape_nav = vkbd_result = 0;
        machine_started = 0;
        machine.quit_requested = 0;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
    }
    static void push_key(int sym, bool down) {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = SDLKey(sym);
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    // Pushes one event and runs one end of frame to take it.
    static void key(int sym, bool down) {
        push_key(sym, down);
        emulator_carry_out(poll_host_event());
    }
    static void frames(int n) {
        for (int i = 0; i < n; i++) emulator_carry_out(poll_host_event());
    }
    static bool pressed(MatrixKey k) { return !(machine.keyboard.half_rows[k.row] & (1 << k.bit)); }
    static int keys_down() {
        int n = 0;
        for (uint8_t r : machine.keyboard.half_rows) n += __builtin_popcount(~r & 0x1F);
        return n;
    }
};

TEST_F(Input, LettersDigitsAndEnterPressAndRelease) {
    key('a', true);
    key(SDLK_RETURN, true);
    EXPECT_TRUE(pressed(KEY_A));
    EXPECT_TRUE(pressed(ENTER));
    EXPECT_EQ(keys_down(), 2);
    key('a', false);
    key(SDLK_RETURN, false);
    EXPECT_EQ(keys_down(), 0);
    for (uint8_t r : machine.keyboard.half_rows) EXPECT_EQ(r, 0xFF);
}

TEST_F(Input, BackspaceIsCapsShiftWithZero) {
    key(SDLK_BACKSPACE, true);
    EXPECT_TRUE(pressed(CAPS));
    EXPECT_TRUE(pressed(KEY_0));
    EXPECT_EQ(keys_down(), 2);
    key(SDLK_BACKSPACE, false);
    EXPECT_EQ(keys_down(), 0);
}

TEST_F(Input, ReleasingEitherShiftReleasesCapsShift) {
    key(SDLK_LSHIFT, true);
    key(SDLK_RSHIFT, true);
    EXPECT_TRUE(pressed(CAPS));
    key(SDLK_RSHIFT, false);
    EXPECT_FALSE(pressed(CAPS));
}

TEST_F(Input, OneHostEventPerFrame) {
    push_key('a', true);
    push_key('a', false);
    emulator_carry_out(poll_host_event());
    EXPECT_TRUE(pressed(KEY_A));
    emulator_carry_out(poll_host_event());
    EXPECT_FALSE(pressed(KEY_A));
}

// A burst of pointer motion, button and joystick events ahead of a key does not delay it: they change nothing, so
// they do not use up the frame's event.
TEST_F(Input, EventsThatChangeNothingDoNotUseUpTheFrame) {
    for (int i = 0; i < 120; i++) {
        SDL_Event e = {};
        switch (i % 4) {
            case 0: e.type = SDL_MOUSEMOTION; break;
            case 1: e.type = SDL_JOYAXISMOTION; break;
            case 2: e.type = SDL_MOUSEBUTTONDOWN; break;
            default: e.type = SDL_JOYBUTTONDOWN; break;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 0) << i;
    }
    push_key('a', true);
    push_key('a', false);
    emulator_carry_out(poll_host_event());
    EXPECT_TRUE(pressed(KEY_A));
    emulator_carry_out(poll_host_event());
    EXPECT_FALSE(pressed(KEY_A));
    EXPECT_EQ(machine.quit_requested, 0);
}

// Escape pressed, then n frames without events, then released. The menu, when it opens, finds Tab (its run key)
// waiting and resumes at once.
TEST_F(Input, EscapeOpensMenuOnTheEleventhFrame) {
    for (int quiet : {9, 10}) {
        machine_started = 0;
        key(SDLK_ESCAPE, true);
        frames(quiet);
        EXPECT_EQ(machine_started, 0) << quiet;
        if (quiet == 10) push_key(SDLK_TAB, true);
        key(SDLK_ESCAPE, false);
        EXPECT_EQ(machine_started, quiet == 10 ? 1 : 0) << "release on frame " << quiet + 1 << " after the press";
        EXPECT_EQ(input.escape_hold, 0);
    }
}

TEST_F(Input, OtherKeyCancelsEscapeHold) {
    key(SDLK_ESCAPE, true);
    frames(3);
    key('a', true);
    frames(20);
    EXPECT_EQ(machine_started, 0);
}

TEST_F(Input, JoystickEmulations) {
    struct Case {
        int type, sym;
        MatrixKey key;
    } cases[] = {
        {JOY_CURSOR, SDLK_UP, KEY_7},
        {JOY_CURSOR, SDLK_DOWN, KEY_6},
        {JOY_CURSOR, SDLK_RIGHT, KEY_8},
        {JOY_CURSOR, SDLK_LEFT, KEY_5},
        {JOY_CURSOR, SDLK_LALT, KEY_0},
        // Interface 2: 1 left, 2 right, 3 down, 4 up, 5 fire; 6 left, 7 right, 8 down, 9 up, 0 fire.
        {JOY_SINCLAIR1, SDLK_LEFT, KEY_1},
        {JOY_SINCLAIR1, SDLK_RIGHT, KEY_2},
        {JOY_SINCLAIR1, SDLK_DOWN, KEY_3},
        {JOY_SINCLAIR1, SDLK_UP, KEY_4},
        {JOY_SINCLAIR1, SDLK_MENU, KEY_5},
        {JOY_SINCLAIR2, SDLK_LEFT, KEY_6},
        {JOY_SINCLAIR2, SDLK_RIGHT, KEY_7},
        {JOY_SINCLAIR2, SDLK_DOWN, KEY_8},
        {JOY_SINCLAIR2, SDLK_UP, KEY_9},
        {JOY_SINCLAIR2, SDLK_RSUPER, KEY_0},
    };
    for (const Case& c : cases) {
        machine.joystick_type = uint8_t(c.type);
        key(c.sym, true);
        EXPECT_TRUE(pressed(c.key)) << c.type << " " << c.sym;
        EXPECT_EQ(keys_down(), 1) << c.type << " " << c.sym;
        EXPECT_EQ(machine.kempston, 0);
        key(c.sym, false);
        EXPECT_EQ(keys_down(), 0);
    }
}

TEST_F(Input, KempstonBitsAndNoKeys) {
    machine.joystick_type = JOY_KEMPSTON;
    struct Case {
        int sym;
        uint8_t bit;
    } cases[] = {{SDLK_RIGHT, 0x01}, {SDLK_LEFT, 0x02}, {SDLK_DOWN, 0x04}, {SDLK_UP, 0x08}, {SDLK_RALT, 0x10}};
    for (const Case& c : cases) {
        key(c.sym, true);
        frames(3);
        EXPECT_EQ(machine.kempston, c.bit) << c.sym;
        EXPECT_EQ(keys_down(), 0);
        key(c.sym, false);
        EXPECT_EQ(machine.kempston, 0);
    }
    key(SDLK_UP, true);
    key(SDLK_LEFT, true);
    key(SDLK_UP, false);
    EXPECT_EQ(machine.kempston, 0x02);
}

TEST_F(Input, VirtualKeyHeldElevenFramesWhileHostEventsWait) {
    vkbd_result = 'a';
    push_key('b', true);
    for (int frame = 1; frame <= 11; frame++) {
        emulator_carry_out(poll_host_event());
        EXPECT_TRUE(pressed(KEY_A)) << frame;
    }
    EXPECT_EQ(keys_down(), 1);  // 'b' still waits in the queue
    emulator_carry_out(poll_host_event());
    EXPECT_FALSE(pressed(KEY_A));
    EXPECT_EQ(keys_down(), 0);
    emulator_carry_out(poll_host_event());
    EXPECT_EQ(keys_down(), 1);  // now 'b'
}

TEST_F(Input, VirtualShiftsStayDownUntilTheirReleaseCodes) {
    vkbd_result = SDLK_LSHIFT;
    emulator_carry_out(poll_host_event());
    vkbd_result = SDLK_RCTRL;
    emulator_carry_out(poll_host_event());
    frames(30);
    EXPECT_TRUE(pressed(CAPS));
    EXPECT_TRUE(pressed(SYMBOL));
    vkbd_result = SDLK_RSHIFT;  // CAPS SHIFT off
    emulator_carry_out(poll_host_event());
    EXPECT_FALSE(pressed(CAPS));
    vkbd_result = SDLK_LCTRL;  // SYMBOL SHIFT off
    emulator_carry_out(poll_host_event());
    EXPECT_FALSE(pressed(SYMBOL));
}

TEST_F(Input, VirtualKeyboardTakesNavigationKeys) {
    machine.joystick_type = JOY_CURSOR;
    key(SDLK_F12, true);
    ASSERT_EQ(vkbd_visible, 1);
    const struct {
        int sym, nav;
    } cases[] = {{SDLK_UP, 4}, {SDLK_DOWN, 8}, {SDLK_RIGHT, 2}, {SDLK_LEFT, 1}, {SDLK_LCTRL, 16}};
    for (auto c : cases) {
        key(c.sym, true);
        EXPECT_EQ(vkbd_nav, c.nav);
        key(c.sym, false);
        EXPECT_EQ(vkbd_nav, 0);
    }
    EXPECT_EQ(keys_down(), 0);
    key(SDLK_RCTRL, true);  // SYMBOL SHIFT still reaches the machine
    EXPECT_TRUE(pressed(SYMBOL));
    key(SDLK_F11, true);
    EXPECT_EQ(vkbd_visible, 0);
    EXPECT_EQ(tape_overlay_visible, 0);
}

TEST_F(Input, TapePanelNavigationAndOverlaySwitching) {
    key(SDLK_F11, true);
    ASSERT_EQ(tape_overlay_visible, 1);
    key(SDLK_DOWN, true);
    EXPECT_EQ(tape_nav, 8);
    EXPECT_EQ(machine.kempston, 0);
    key('a', true);  // another key clears the navigation and still types
    EXPECT_EQ(tape_nav, 0);
    EXPECT_TRUE(pressed(KEY_A));
    key(SDLK_F12, true);
    EXPECT_EQ(tape_overlay_visible, 0);
    EXPECT_EQ(vkbd_visible, 0);
}

TEST_F(Input, SpeedUpSavesAndRestoresFrameskipAndSound) {
    settings.frameskip = 3;
    sound_off = 0;
    key(SDLK_PAGEUP, true);
    EXPECT_EQ(settings.frameskip, 260);
    EXPECT_EQ(sound_off, 1);
    EXPECT_EQ(audio_silent.load(), AUDIO_SILENT);
    key(SDLK_PAGEUP, true);  // already on: the saved copies stay
    key(SDLK_PAGEDOWN, true);
    EXPECT_EQ(settings.frameskip, 3);
    EXPECT_EQ(sound_off, 0);
    key(SDLK_F10, true);
    EXPECT_EQ(settings.frameskip, 260);
    key(SDLK_ESCAPE, true);  // the menu switches it off
    frames(10);
    push_key(SDLK_TAB, true);  // and resumes with its run key
    frames(1);
    EXPECT_EQ(machine_started, 1);
    EXPECT_EQ(input.speed_up_mode, 0);
    EXPECT_EQ(settings.frameskip, 3);
}

TEST_F(Input, TapeKeys) {
    // With no tape F2 leaves the motor stopped: the beeper keeps the speaker.
    key(SDLK_F2, true);
    EXPECT_EQ(machine.tape_stopped, 1);
    ASSERT_TRUE(write_tape_file("input_test.tap", tap_image({{0xFF, 1}})));
    ASSERT_EQ(tape_open("input_test.tap"), 1);
    key(SDLK_F2, true);
    EXPECT_EQ(machine.tape_stopped, 0);
    key(SDLK_F1, true);
    EXPECT_EQ(machine.tape_stopped, 1);
    tape_close();
    std::remove("input_test.tap");
}

TEST_F(Input, F4ResetsAndReinsertsTheTape) {
    // The machine on the project's data: with Fast Load F4 restarts from the boot snapshot, waiting in the
    // firmware's loader, with the tape playing; without it F4 resets and leaves the tape stopped.
    snprintf(base_directory, PATH_SIZE, "%s/", QUORIL_SOURCE_DIR);
    data_set_directory("");
    static uint16_t pixels[320 * 240];
    static RenderTarget target = {pixels, 640, 320, 240, 0xF800, 0x07E0, 0x001F};
    ula_target = &target;
    settings.sound = 0;
    machine_build();
    ASSERT_TRUE(write_tape_file("input_test_f4.tap", tap_image({{0xFF, 1}})));
    snprintf(tape_path, PATH_SIZE, "%s", "input_test_f4.tap");
    key(SDLK_F4, true);
    EXPECT_TRUE(tape_is_open());
    EXPECT_EQ(machine.tape_stopped, 0);
    EXPECT_GT(cpu_get_reg(CPU_PC), 0u);
    EXPECT_LT(cpu_get_reg(CPU_PC), 0x4000u);
    settings.fast_load = 0;
    apply_settings();
    key(SDLK_F4, true);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0u);
    EXPECT_EQ(machine.tape_stopped, 1);
    EXPECT_EQ(tape_phase, TAPE_BETWEEN_BLOCKS);
    tape_close();
    tape_path[0] = 0;
    std::remove("input_test_f4.tap");
}

TEST_F(Input, MenuExitKeepsFastLoadAsSetAfterATapeIsChosen) {
    // Leaving the menu with "Run" opens the chosen tape stopped; Fast Load stays in force, so the next menu exit
    // neither starts the tape by itself nor loses the turbo loop.
    ASSERT_TRUE(write_tape_file("input_test_menu.tap", tap_image({{0xFF, 1}})));
    snprintf(tape_path, PATH_SIZE, "%s", "input_test_menu.tap");
    for (int visit = 0; visit < 2; visit++) {
        key(SDLK_ESCAPE, true);
        frames(10);
        push_key(SDLK_TAB, true);  // the menu's run key, waiting when it opens
        frames(1);
        key(SDLK_ESCAPE, false);
        EXPECT_EQ(machine_started, 1);
        EXPECT_TRUE(tape_is_open()) << visit;
        EXPECT_EQ(machine.fast_load_active, 1) << visit;
        EXPECT_EQ(machine.tape_stopped, 1) << visit;
    }
    tape_close();
    tape_path[0] = 0;
    std::remove("input_test_menu.tap");
}

TEST_F(Input, ResizeRecordsSizeAndRestartsCountdown) {
    SDL_Event e = {};
    e.type = SDL_VIDEORESIZE;
    e.resize.w = 900;
    e.resize.h = 700;
    SDL_PushEvent(&e);
    emulator_carry_out(poll_host_event());
    EXPECT_EQ(display.request_width, 900);
    EXPECT_EQ(display.request_height, 700);
    EXPECT_EQ(display.resize_countdown, 8);
    EXPECT_EQ(input.resize_countdown, 20);
    frames(19);
    EXPECT_EQ(input.resize_countdown, 1);
}

TEST_F(Input, QuitDrainsTheQueue) {
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    push_key('a', true);
    push_key('b', true);
    emulator_carry_out(poll_host_event());
    EXPECT_EQ(machine.quit_requested, 1);
    EXPECT_EQ(SDL_PollEvent(&e), 0);
    EXPECT_EQ(keys_down(), 0);
}
