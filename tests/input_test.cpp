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
#include "front/gamepad.h"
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
        gamepad = GamepadState();
        vkbd_visible = tape_overlay_visible = vkbd_nav = tape_nav = vkbd_result = 0;
        machine_started = 0;
        machine.quit_requested = 0;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
    }
    static void push_key(int sym, bool down, int unicode = 0) {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = SDLKey(sym);
        e.key.keysym.unicode = Uint16(unicode);
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    // A key press that typed a character, as SDL's translation gives it (the release carries none).
    static void typed(int sym, int unicode) {
        push_key(sym, true, unicode);
        emulator_carry_out(poll_host_event());
    }
    // Pushes one joystick event of pad 0 and runs one end of frame.
    static void pad(int type, int index, int value) {
        SDL_Event e = {};
        e.type = Uint8(type);
        if (type == SDL_JOYAXISMOTION) {
            e.jaxis.axis = Uint8(index);
            e.jaxis.value = Sint16(value);
        } else if (type == SDL_JOYHATMOTION) {
            e.jhat.value = Uint8(value);
        } else {
            e.jbutton.button = Uint8(index);
            e.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 0);
        emulator_carry_out(poll_host_event());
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

// A burst of pointer motion, mouse buttons and pad events that move nothing (an axis inside its dead zone, the
// hat at rest, a button let go that was not held) ahead of a key does not delay it: they change nothing, so they
// do not use up the frame's event.
TEST_F(Input, EventsThatChangeNothingDoNotUseUpTheFrame) {
    for (int i = 0; i < 120; i++) {
        SDL_Event e = {};
        switch (i % 5) {
            case 0: e.type = SDL_MOUSEMOTION; break;
            case 1:
                e.type = SDL_JOYAXISMOTION;
                e.jaxis.value = Sint16(i % 2 ? GAMEPAD_DEAD_ZONE - 1 : 1 - GAMEPAD_DEAD_ZONE);
                break;
            case 2: e.type = SDL_MOUSEBUTTONDOWN; break;
            case 3: e.type = SDL_JOYHATMOTION; break;
            default: e.type = SDL_JOYBUTTONUP; break;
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
// Characters the host typed that the Spectrum has on SYMBOL SHIFT are typed so, by whatever host key typed them
// and with the host's Shift lifted from CAPS SHIFT meanwhile; letters and digits stay as their keys give them.
TEST_F(Input, TypedSymbolsPressSymbolShiftCombinations) {
    const MatrixKey P = {5, 0}, O = {5, 1}, B = {7, 4}, Z = {0, 1}, M = {7, 2}, L = {6, 1}, R = {2, 3}, J = {6, 3};
    struct Case {
        const char* what;
        bool shift;  // the host's Shift held round the key
        int sym, unicode;
        MatrixKey key;
    } cases[] = {
        {"Shift+' types \"", true, SDLK_QUOTE, '"', P},
        {"; unshifted", false, SDLK_SEMICOLON, ';', O},
        {"Shift+8 types *, not 8", true, '8', '*', B},
        {"the keypad's *", false, SDLK_KP_MULTIPLY, '*', B},
        {"Shift+; types :", true, SDLK_SEMICOLON, ':', Z},
        {". unshifted", false, SDLK_PERIOD, '.', M},
        {"=", false, SDLK_EQUALS, '=', L},
        {"Shift+, types <", true, SDLK_COMMA, '<', R},
        {"-", false, SDLK_MINUS, '-', J},
        {"Shift+7 types & on SYMBOL SHIFT + 6", true, '7', '&', KEY_6},
        {"Shift+9 types (", true, '9', '(', KEY_8},
        {"another layout's shifted 1 types 1, without CAPS SHIFT", true, SDLK_AMPERSAND, '1', KEY_1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool with_symbol = !(c.key.row == KEY_1.row && c.key.bit == KEY_1.bit);
        if (c.shift) key(SDLK_LSHIFT, true);
        typed(c.sym, c.unicode);
        EXPECT_TRUE(pressed(c.key));
        EXPECT_EQ(pressed(SYMBOL), with_symbol);
        EXPECT_FALSE(pressed(CAPS));
        EXPECT_EQ(keys_down(), with_symbol ? 2 : 1);
        key(c.sym, false);
        EXPECT_EQ(pressed(CAPS), c.shift) << "the host's Shift still held is CAPS SHIFT again";
        EXPECT_EQ(keys_down(), c.shift ? 1 : 0);
        if (c.shift) key(SDLK_LSHIFT, false);
        EXPECT_EQ(keys_down(), 0);
    }
    // Letters keep the key table: Shift+A is CAPS SHIFT with A; Ctrl+P (a control character) is SYMBOL SHIFT with P.
    key(SDLK_LSHIFT, true);
    typed('a', 'A');
    EXPECT_TRUE(pressed(CAPS));
    EXPECT_TRUE(pressed(KEY_A));
    key('a', false);
    key(SDLK_LSHIFT, false);
    key(SDLK_RCTRL, true);
    typed('p', 0x10);
    EXPECT_TRUE(pressed(SYMBOL));
    EXPECT_TRUE(pressed(P));
    key('p', false);
    EXPECT_TRUE(pressed(SYMBOL)) << "the host's Ctrl still held";
    key(SDLK_RCTRL, false);
    EXPECT_EQ(keys_down(), 0);
}

// The arrow keys as the Spectrum's cursor keys (CAPS SHIFT + 5..8) when the settings say so; fire stays fire.
TEST_F(Input, ArrowKeysAsCursorKeys) {
    settings.arrows = ARROWS_CURSOR_KEYS;
    machine.joystick_type = JOY_KEMPSTON;
    const struct {
        int sym;
        MatrixKey key;
    } cases[] = {{SDLK_LEFT, KEY_5}, {SDLK_DOWN, KEY_6}, {SDLK_UP, KEY_7}, {SDLK_RIGHT, KEY_8}};
    for (const auto& c : cases) {
        key(c.sym, true);
        EXPECT_TRUE(pressed(CAPS)) << c.sym;
        EXPECT_TRUE(pressed(c.key)) << c.sym;
        EXPECT_EQ(keys_down(), 2);
        EXPECT_EQ(machine.kempston, 0);
        key(c.sym, false);
        EXPECT_EQ(keys_down(), 0);
    }
    key(SDLK_RALT, true);
    EXPECT_EQ(machine.kempston, 0x10);
    key(SDLK_RALT, false);
    EXPECT_EQ(machine.kempston, 0);
}

// A pad drives the chosen joystick: its first two axes past the dead zone and its hat are the directions, any
// button but its last is fire, and the last one held opens the menu as Escape does.
TEST_F(Input, GamepadDrivesTheJoystickAndOpensTheMenu) {
    machine.joystick_type = JOY_KEMPSTON;
    gamepad.menu_button[0] = 9;
    pad(SDL_JOYAXISMOTION, 0, GAMEPAD_DEAD_ZONE - 1);
    EXPECT_EQ(machine.kempston, 0) << "inside the dead zone";
    pad(SDL_JOYAXISMOTION, 0, 32767);
    EXPECT_EQ(machine.kempston, 0x01);
    pad(SDL_JOYAXISMOTION, 1, -32768);
    EXPECT_EQ(machine.kempston, 0x09) << "right and up";
    pad(SDL_JOYAXISMOTION, 0, 0);
    pad(SDL_JOYAXISMOTION, 1, 0);
    EXPECT_EQ(machine.kempston, 0);
    pad(SDL_JOYHATMOTION, 0, SDL_HAT_LEFTDOWN);
    EXPECT_EQ(machine.kempston, 0x06);
    pad(SDL_JOYBUTTONDOWN, 0, 0);
    pad(SDL_JOYBUTTONDOWN, 3, 0);
    EXPECT_EQ(machine.kempston, 0x16);
    pad(SDL_JOYBUTTONUP, 0, 0);
    EXPECT_EQ(machine.kempston, 0x16) << "fire while another button is held";
    pad(SDL_JOYBUTTONUP, 3, 0);
    pad(SDL_JOYHATMOTION, 0, SDL_HAT_CENTERED);
    EXPECT_EQ(machine.kempston, 0);
    // Sinclair 1 takes the digit keys.
    machine.joystick_type = JOY_SINCLAIR1;
    pad(SDL_JOYHATMOTION, 0, SDL_HAT_UP);
    EXPECT_TRUE(pressed(KEY_4));
    pad(SDL_JOYHATMOTION, 0, SDL_HAT_CENTERED);
    EXPECT_EQ(keys_down(), 0);
    // The menu button held for 11 frames opens the menu, which finds Tab waiting.
    pad(SDL_JOYBUTTONDOWN, 9, 0);
    frames(10);
    EXPECT_EQ(machine_started, 0);
    push_key(SDLK_TAB, true);
    frames(1);
    EXPECT_EQ(machine_started, 1);
    pad(SDL_JOYBUTTONUP, 9, 0);
    EXPECT_EQ(machine.kempston, 0);
    EXPECT_EQ(keys_down(), 0);
}

// With an overlay shown the pad moves its highlight and fire chooses, pressing nothing in the machine; in the menus
// a pad event reads as the menus' own keys.
TEST_F(Input, GamepadNavigatesOverlaysAndMenus) {
    gamepad.menu_button[0] = 9;
    vkbd_visible = 1;
    pad(SDL_JOYAXISMOTION, 0, -20000);
    EXPECT_EQ(vkbd_nav, NAV_LEFT);
    pad(SDL_JOYAXISMOTION, 0, 0);
    EXPECT_EQ(vkbd_nav, 0);
    pad(SDL_JOYBUTTONDOWN, 1, 0);
    EXPECT_EQ(vkbd_nav, NAV_SELECT);
    pad(SDL_JOYBUTTONUP, 1, 0);
    EXPECT_EQ(vkbd_nav, 0);
    EXPECT_EQ(machine.kempston, 0);
    EXPECT_EQ(keys_down(), 0);
    vkbd_visible = 0;
    tape_overlay_visible = 1;
    pad(SDL_JOYHATMOTION, 0, SDL_HAT_RIGHT);
    EXPECT_EQ(tape_nav, NAV_RIGHT);
    pad(SDL_JOYHATMOTION, 0, SDL_HAT_CENTERED);
    tape_overlay_visible = 0;

    struct Case {
        int type, index, value, want_type, want_key;
    } cases[] = {
        {SDL_JOYAXISMOTION, 1, 30000, SDL_KEYDOWN, SDLK_DOWN},
        {SDL_JOYAXISMOTION, 1, 100, SDL_KEYUP, SDLK_DOWN},
        {SDL_JOYHATMOTION, 0, SDL_HAT_UP, SDL_KEYDOWN, SDLK_UP},
        {SDL_JOYHATMOTION, 0, SDL_HAT_CENTERED, SDL_KEYUP, SDLK_UP},
        {SDL_JOYAXISMOTION, 0, -30000, SDL_KEYDOWN, SDLK_LEFT},
        {SDL_JOYAXISMOTION, 0, 0, SDL_KEYUP, SDLK_LEFT},
        {SDL_JOYBUTTONDOWN, 2, 0, SDL_KEYDOWN, SDLK_RETURN},
        {SDL_JOYBUTTONUP, 2, 0, SDL_KEYUP, SDLK_RETURN},
        {SDL_JOYBUTTONDOWN, 9, 0, SDL_KEYDOWN, 'q'},  // the menu button goes back
        {SDL_JOYBUTTONUP, 9, 0, SDL_KEYUP, 'q'},
        {SDL_JOYAXISMOTION, 2, 30000, 0, 0},  // a third axis moves nothing
    };
    for (const Case& c : cases) {
        SDL_Event e = {};
        e.type = Uint8(c.type);
        e.jaxis.axis = Uint8(c.index);
        e.jaxis.value = Sint16(c.value);
        if (c.type == SDL_JOYHATMOTION) e.jhat.value = Uint8(c.value);
        if (c.type == SDL_JOYBUTTONDOWN || c.type == SDL_JOYBUTTONUP) e.jbutton.button = Uint8(c.index);
        const bool taken = gamepad_as_menu_key(&e);
        EXPECT_EQ(taken, c.want_type != 0) << c.type << " " << c.index << " " << c.value;
        if (!taken) continue;
        EXPECT_EQ(e.type, c.want_type);
        EXPECT_EQ(e.key.keysym.sym, c.want_key);
    }
}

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
    EXPECT_STREQ(emulator_last_notice, "Speed-up on");
    key(SDLK_PAGEUP, true);  // already on: the saved copies stay
    key(SDLK_PAGEDOWN, true);
    EXPECT_EQ(settings.frameskip, 3);
    EXPECT_EQ(sound_off, 0);
    EXPECT_STREQ(emulator_last_notice, "Speed-up off");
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
