// Virtual keyboard and tape panel on SDL's dummy driver: loading, navigation, latches, blink, animation, results.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/memory.h"
#include "core/rom.h"
#include "front/emulator.h"
#include "front/input.h"
#include "tape/tape.h"
#include "tests/tape_images.h"
#include "ui/overlay.h"
#include "video/video.h"

namespace {

// Solid colours of the fixture pictures, exact in 5-6-5.
uint32_t key_colour(int i) { return 0xFF000000u | uint32_t(8 * i) | (0x80u << 8) | (0x40u << 16); }
const uint32_t KEYBOARD = 0xFF203040, TAPE[3] = {0xFF0000F8, 0xFF00FC00, 0xFFF80000};
uint32_t button_colour(int i) { return 0xFF000000u | uint32_t(0x10 + 8 * i) << 16 | 0x0C00; }

// Writes a solid w x h RGBA picture (0xAABBGGRR) into the data directory.
void write_png(const std::string& dir, const char* name, int w, int h, uint32_t abgr) {
    std::vector<uint32_t> px(size_t(w) * h, abgr);
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    std::string path = dir + "/" + name;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), w * 4, nullptr)) << path;
    png_image_free(&image);
}

}  // namespace

class Overlay : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(video_set_mode(320, 240, 16, 0), nullptr);
    }
    static void TearDownTestSuite() {
        overlay_release();
        video_shutdown();
        SDL_Quit();
    }
    void SetUp() override {
        char tmpl[] = "/tmp/quoril-overlay.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        data_set_directory(dir.c_str());
        overlay_release();
        settings_defaults();
        set_machine_defaults();
    }
    void TearDown() override {
        overlay_release();
        data_set_directory("");
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // Every picture, keys and buttons up to (not including) the given counts.
    void write_all(int keys = VKBD_KEYS, int buttons = TAPE_BUTTONS) {
        write_png(dir, "vkbd.png", 110, 40, KEYBOARD);
        for (int i = 0; i < keys; i++)
            write_png(dir, ("key" + std::to_string(i) + ".png").c_str(), 30, 20, key_colour(i));
        for (int i = 0; i < 3; i++) write_png(dir, ("vtape" + std::to_string(i) + ".png").c_str(), 48, 40, TAPE[i]);
        write_png(dir, "vnumbers.png", 60, 9, 0xFF000000);
        for (int i = 0; i < buttons; i++)
            write_png(dir, ("vtkey" + std::to_string(i) + ".png").c_str(), 40, 20, button_colour(i));
    }
    static uint16_t pixel(int x, int y) {
        SDL_Surface* s = display.target;
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
    }
    static uint16_t rgb565(uint32_t abgr) {
        uint32_t r = abgr & 0xFF, g = (abgr >> 8) & 0xFF, b = (abgr >> 16) & 0xFF;
        return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }
    // One frame's navigation of the shown overlay with a direction just pressed (or none).
    static void step_pressed() {
        overlay_navigation = OverlayNavigation();
        overlay_navigate();
    }
    // Pixel at the middle of a key's rectangle on the ScreenSurface.
    static uint16_t key_pixel(int key) {
        const VkbdKey& k = vkbd_keys[key];
        return pixel(OVERLAY_X + k.x + k.w / 2, VKBD_Y + k.y + k.h / 2);
    }
    std::string dir;
};

TEST_F(Overlay, MissingRequiredPictureReportsAndHidesTheOverlay) {
    const char* required[] = {"vkbd.png", "vtape0.png", "vtape2.png", "vnumbers.png"};
    for (const char* name : required) {
        SCOPED_TRACE(name);
        overlay_release();
        write_all();
        ASSERT_EQ(unlink((dir + "/" + name).c_str()), 0);
        testing::internal::CaptureStdout();
        int k = vkbd_load(), t = tape_overlay_load();
        std::string out = testing::internal::GetCapturedStdout();
        bool keyboard = strcmp(name, "vkbd.png") == 0;
        EXPECT_EQ(k, keyboard ? -1 : 0);
        EXPECT_EQ(t, keyboard ? 0 : -1);
        EXPECT_EQ(out.rfind("Virtual Keyboard Bitmap Error: ", 0), 0u) << out;
        EXPECT_NE(out.find(name), std::string::npos) << "the host library's text names the file: " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

        // The broken overlay draws nothing from a missing picture and stays hidden; the other still works.
        SDL_FillRect(display.target, nullptr, 0x1234);
        vkbd_visible = 1;
        EXPECT_EQ(vkbd_frame(), 0);
        EXPECT_EQ(vkbd_visible, keyboard ? 0 : 1);
        EXPECT_EQ(pixel(OVERLAY_X + 1, VKBD_Y + 1), keyboard ? 0x1234 : rgb565(KEYBOARD));
        SDL_FillRect(display.target, nullptr, 0x1234);
        tape_overlay_visible = 1;
        EXPECT_EQ(tape_overlay_frame(), 0);
        EXPECT_EQ(tape_overlay_visible, keyboard ? 1 : 0);
        EXPECT_EQ(pixel(OVERLAY_X + 1, OVERLAY_Y + 1) == 0x1234, !keyboard);
    }
}

TEST_F(Overlay, OptionalPicturesStopAtTheFirstMissing) {
    write_all(5, 2);
    write_png(dir, "key6.png", 30, 20, key_colour(6));  // after the gap: not loaded
    write_png(dir, "vtkey3.png", 40, 20, button_colour(3));
    testing::internal::CaptureStdout();
    ASSERT_EQ(vkbd_load(), 0);
    ASSERT_EQ(tape_overlay_load(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(vkbd.keys[4], nullptr);
    EXPECT_EQ(vkbd.keys[5], nullptr);
    EXPECT_EQ(vkbd.keys[6], nullptr);
    EXPECT_NE(tape_overlay.buttons[1], nullptr);
    EXPECT_EQ(tape_overlay.buttons[3], nullptr);

    // The key picture beside the keyboard: drawn for key 4, nothing for key 6.
    const int kx = 110 + 22 + 2, ky = VKBD_Y + 2 + 2;
    SDL_FillRect(display.target, nullptr, 0x1234);
    vkbd.selection = 4;
    vkbd_frame();
    EXPECT_EQ(pixel(kx, ky), rgb565(key_colour(4)));
    SDL_FillRect(display.target, nullptr, 0x1234);
    vkbd.selection = 6;
    vkbd_frame();
    EXPECT_EQ(pixel(kx, ky), 0x1234);
}

TEST_F(Overlay, TransparentPixelsAreNotDrawn) {
    write_all();
    write_png(dir, "vkbd.png", 110, 40, 0x00FFFFFF);  // fully clear
    ASSERT_EQ(vkbd_load(), 0);
    SDL_FillRect(display.target, nullptr, 0x1234);
    vkbd.selection = 0;
    vkbd_frame();
    EXPECT_EQ(pixel(OVERLAY_X + 60, OVERLAY_Y + 20), 0x1234);
}

TEST_F(Overlay, KeyboardNavigationWrapsOnTheGrid) {
    write_all();
    ASSERT_EQ(vkbd_load(), 0);
    struct Case {
        int from, nav, to;
    } cases[] = {
        {0, NAV_UP, 30},               // up from 1: CAPS SHIFT
        {0, NAV_LEFT, 9},              // left from 1: 0
        {39, NAV_DOWN, 9},             // down from SPACE: 0
        {9, NAV_RIGHT, 0},             // right from 0: 1
        {29, NAV_RIGHT, 20},           // right from ENTER: A
        {15, NAV_DOWN, 25},            // Y down to H
        {0, NAV_LEFT | NAV_UP, 39},    // left first (to 0), then up from there (SPACE)
        {5, NAV_LEFT | NAV_RIGHT, 4},  // left wins over right
        {5, NAV_UP | NAV_DOWN, 35},    // up wins over down
    };
    vkbd_visible = 1;
    for (const Case& c : cases) {
        vkbd.selection = c.from;
        vkbd_nav = c.nav;
        step_pressed();
        EXPECT_EQ(vkbd_frame(), 0);
        EXPECT_EQ(vkbd.selection, c.to) << c.from << " nav " << c.nav;
        // Held on: the next frames keep the selection until the repeat's delay is over.
        overlay_navigate();
        EXPECT_EQ(vkbd_frame(), 0);
        EXPECT_EQ(vkbd.selection, c.to) << c.from << " nav " << c.nav << " held a frame";
    }
    // The key picture follows the new selection on the frame it moves.
    vkbd.selection = 0;
    vkbd_nav = NAV_DOWN;
    step_pressed();
    vkbd_frame();
    EXPECT_EQ(pixel(110 + 22 + 2, VKBD_Y + 2 + 2), rgb565(key_colour(10)));
}

// A tap moves one key, however many frames it lasts below the delay and whether the frames are shown or not;
// held on, the highlight repeats after the delay, then every few frames; a new direction steps at once.
TEST_F(Overlay, NavigationStepsOncePerTapAndRepeatsInFrames) {
    write_all();
    ASSERT_EQ(vkbd_load(), 0);
    vkbd_visible = 1;
    overlay_navigation = OverlayNavigation();
    for (int held : {1, 2, 5, int(NAV_REPEAT_DELAY)}) {
        vkbd.selection = 20;  // A
        vkbd_nav = NAV_RIGHT;
        for (int f = 0; f < held; f++) overlay_navigate();
        vkbd_nav = 0;
        overlay_navigate();
        EXPECT_EQ(vkbd.selection, 21) << "a tap of " << held << " frames";
    }
    // Held for 40 frames: steps at frames 0, 13, 18, 23, 28, 33 and 38.
    vkbd.selection = 0;
    vkbd_nav = NAV_RIGHT;
    std::vector<int> moved_at;
    for (int f = 0; f < 40; f++) {
        const int before = vkbd.selection;
        overlay_navigate();
        if (vkbd.selection != before) moved_at.push_back(f);
    }
    EXPECT_EQ(moved_at, (std::vector<int>{0, 13, 18, 23, 28, 33, 38}));
    vkbd_nav = NAV_DOWN;  // another direction, still held: a step at once
    overlay_navigate();
    EXPECT_EQ(vkbd.selection, 17);
    // The tape panel steps alike.
    vkbd_visible = 0;
    vkbd_nav = 0;
    tape_overlay_visible = 1;
    ASSERT_EQ(tape_overlay_load(), 0);
    tape_overlay.selection = 0;
    tape_nav = NAV_RIGHT;
    for (int f = 0; f < NAV_REPEAT_DELAY; f++) overlay_navigate();
    EXPECT_EQ(tape_overlay.selection, 1);
    overlay_navigate();
    EXPECT_EQ(tape_overlay.selection, 2);
}

TEST_F(Overlay, SelectReturnsTheKeyOnceAndShiftsLatch) {
    write_all();
    ASSERT_EQ(vkbd_load(), 0);
    struct Case {
        int key, code;
    } cases[] = {
        {20, 'a'},        {0, '1'},         {9, '0'},          {19, 'p'},         {29, SDLK_RETURN},
        {39, SDLK_SPACE}, {37, 'm'},        {30, SDLK_LSHIFT}, {30, SDLK_RSHIFT},  // CAPS SHIFT on, then off
        {38, SDLK_RCTRL}, {38, SDLK_LCTRL},                                        // SYMBOL SHIFT on, then off
    };
    for (const Case& c : cases) {
        vkbd.selection = c.key;
        vkbd_nav = NAV_SELECT;
        EXPECT_EQ(vkbd_frame(), c.code) << c.key;
        EXPECT_EQ(vkbd_nav, 0);
        EXPECT_EQ(vkbd.selection, c.key);
        EXPECT_EQ(vkbd_frame(), 0) << "Left Ctrl still held gives nothing more";
    }
}

TEST_F(Overlay, HighlightBlinksAndLatchedShiftsFlashDim) {
    write_all();
    ASSERT_EQ(vkbd_load(), 0);
    vkbd.selection = VKBD_CAPS_SHIFT;
    vkbd_nav = NAV_SELECT;
    ASSERT_EQ(vkbd_frame(), SDLK_LSHIFT);
    vkbd.selection = VKBD_SYMBOL_SHIFT;
    vkbd_nav = NAV_SELECT;
    ASSERT_EQ(vkbd_frame(), SDLK_RCTRL);

    vkbd.selection = 12;
    vkbd.blink = 0;
    const uint16_t blink[4] = {0x0000, 0xFFFF, 0x0000, 0xFFFF};
    for (int f = 0; f < 4; f++) {
        vkbd_frame();
        EXPECT_EQ(key_pixel(12), blink[f]) << f;
        EXPECT_EQ(key_pixel(VKBD_CAPS_SHIFT), blink[f] & 0x6666) << f;
        EXPECT_EQ(key_pixel(VKBD_SYMBOL_SHIFT), blink[f] & 0x6666) << f;
        EXPECT_EQ(key_pixel(13), rgb565(KEYBOARD)) << f;
    }
    // The selected latched key shows the plain highlight; the other latch keeps flashing.
    vkbd.selection = VKBD_CAPS_SHIFT;
    vkbd.blink = 0xFFFF;
    vkbd_frame();
    EXPECT_EQ(key_pixel(VKBD_CAPS_SHIFT), 0xFFFF);
    EXPECT_EQ(key_pixel(VKBD_SYMBOL_SHIFT), 0x6666);
}

TEST_F(Overlay, TapePictureAlternatesEveryFourthStep) {
    write_all();
    ASSERT_EQ(tape_overlay_load(), 0);
    // Steps 1..12 from the initial picture 1: 1 1 1 2 2 2 2 1 1 1 1 2.
    const int expected[12] = {1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2};
    for (int step = 0; step < 12; step++) {
        tape_overlay_frame();
        EXPECT_EQ(tape_overlay.frame, expected[step]) << "step " << step + 1;
        EXPECT_EQ(pixel(OVERLAY_X + 2, OVERLAY_Y + 2), rgb565(TAPE[expected[step]])) << "step " << step + 1;
    }
}

TEST_F(Overlay, TapeButtonsWrapAndReturnTheirCodeWhileHeld) {
    write_all();
    ASSERT_EQ(tape_overlay_load(), 0);
    struct Move {
        int from, nav, to;
    } moves[] = {{0, NAV_LEFT, 5}, {5, NAV_RIGHT, 0}, {2, NAV_RIGHT, 3}, {2, NAV_UP, 2}, {3, NAV_DOWN, 3}};
    tape_overlay_visible = 1;
    for (const Move& m : moves) {
        tape_overlay.selection = m.from;
        tape_nav = m.nav;
        step_pressed();
        // Up and Down leave the selection and ask to move the tape by a data block.
        int asked = m.nav == NAV_UP ? TAPE_PANEL_PREVIOUS : m.nav == NAV_DOWN ? TAPE_PANEL_NEXT : 0;
        EXPECT_EQ(tape_overlay_frame(), asked);
        EXPECT_EQ(tape_overlay.selection, m.to) << m.from << " nav " << m.nav;
    }
    // Record, play, rewind, fast forward, pause, stop.
    const int codes[TAPE_BUTTONS] = {TAPE_PANEL_RECORD, TAPE_PANEL_PLAY, TAPE_PANEL_REWIND, 2, 5, TAPE_PANEL_STOP};
    for (int b = 0; b < TAPE_BUTTONS; b++) {
        tape_overlay.selection = b;
        tape_nav = NAV_SELECT;
        for (int f = 0; f < 3; f++) EXPECT_EQ(tape_overlay_frame(), codes[b]) << "button " << b << " frame " << f;
        EXPECT_EQ(tape_nav, NAV_SELECT);
        // The highlight and the button's picture beside the panel.
        const TapeButton& r = tape_buttons[b];
        uint16_t h = pixel(OVERLAY_X + r.x + r.w / 2, OVERLAY_Y + r.y + 2);
        EXPECT_TRUE(h == 0 || h == 0xFFFF) << b;
        EXPECT_EQ(pixel(48 + 30 + 2, 210 + 2), rgb565(button_colour(b))) << b;
    }
    tape_nav = 0;
    EXPECT_EQ(tape_overlay_frame(), 0);
}

// The pictures data/ is prepared with have their keys and buttons exactly where the highlight falls: every pixel
// of each rectangle is key or button, none is the case around it.
TEST_F(Overlay, PreparedPicturesMatchTheRectangles) {
    data_set_directory(QUORIL_SOURCE_DIR "/data");
    testing::internal::CaptureStdout();
    int k = vkbd_load(), t = tape_overlay_load();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(k, 0) << out << " (prepare data/ with scripts/prepare-data)";
    ASSERT_EQ(t, 0) << out;
    EXPECT_NE(vkbd.keys[VKBD_KEYS - 1], nullptr);
    EXPECT_NE(tape_overlay.buttons[TAPE_BUTTONS - 1], nullptr);
    auto at = [](SDL_Surface* s, int x, int y) {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
    };
    struct Rect {
        int x, y, w, h;
    };
    auto check = [&](SDL_Surface* picture, uint16_t around, const Rect& r, int index) {
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++)
                ASSERT_NE(at(picture, x, y), around) << index << " at " << x << "," << y;
        // The column left of the rectangle is not part of it.
        ASSERT_NE(at(picture, r.x, r.y + 1), at(picture, r.x - 1, r.y + 1)) << index << " starts at " << r.x;
    };
    uint16_t keyboard_case = at(vkbd.image, 3, 2);
    for (int i = 0; i < VKBD_KEYS; i++) {
        const VkbdKey& c = vkbd_keys[i];
        check(vkbd.image, keyboard_case, {c.x, c.y, c.w, c.h}, i);
    }
    for (int f = 0; f < 3; f++) {
        SDL_Surface* deck = tape_overlay.tape[f];
        uint16_t below = at(deck, 8, 33);  // the strip the buttons sit in
        for (int i = 0; i < TAPE_BUTTONS; i++) {
            const TapeButton& b = tape_buttons[i];
            check(deck, below, {b.x, b.y, b.w, b.h}, i);
        }
    }
}

namespace {

// Left mouse button events through the host event step, at picture coordinates (the 2D window is 320 x 240).
void click(int x, int y, bool down) {
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = Uint16(x);
    e.button.y = Uint16(y);
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    poll_host_event();
}

}  // namespace

TEST_F(Overlay, MouseChoosesKeysAndButtons) {
    write_all();
    ASSERT_EQ(vkbd_load(), 0);
    ASSERT_EQ(tape_overlay_load(), 0);
    input = InputState();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}

    vkbd_visible = 1;
    const VkbdKey& a = vkbd_keys[20];
    click(OVERLAY_X + a.x + 3, VKBD_Y + a.y + 2, true);
    EXPECT_EQ(vkbd.selection, 20);
    EXPECT_EQ(vkbd_frame(), 'a');
    click(OVERLAY_X + a.x + 3, VKBD_Y + a.y + 2, false);
    EXPECT_EQ(vkbd_frame(), 0);
    click(OVERLAY_X + a.x + 3, OVERLAY_Y + a.y + 2, true);  // where the keyboard was: no key
    EXPECT_EQ(vkbd_nav, 0);
    click(OVERLAY_X + 2, VKBD_Y + 1, true);  // the case, no key
    EXPECT_EQ(vkbd.selection, 20);
    EXPECT_EQ(vkbd_nav, 0);

    vkbd_visible = 0;
    tape_overlay_visible = 1;
    const TapeButton& stop = tape_buttons[5];
    click(OVERLAY_X + stop.x + 2, OVERLAY_Y + stop.y + 2, true);
    EXPECT_EQ(tape_overlay.selection, 5);
    EXPECT_EQ(tape_overlay_frame(), TAPE_PANEL_STOP);
    EXPECT_EQ(tape_overlay_frame(), TAPE_PANEL_STOP) << "held";
    click(OVERLAY_X + stop.x + 2, OVERLAY_Y + stop.y + 2, false);
    EXPECT_EQ(tape_overlay_frame(), 0);
    for (uint8_t row : machine.keyboard.half_rows) EXPECT_EQ(row & 0x1F, 0x1F) << "no key of the machine pressed";
}

// The frame code acts on the panel's result and hands the keyboard's key to the input step.
TEST_F(Overlay, FrameCodeActsOnTheResults) {
    write_all();
    ASSERT_EQ(vkbd_load(), 0);
    ASSERT_EQ(tape_overlay_load(), 0);
    struct Case {
        int button, stopped_before, stopped_after;
    } cases[] = {
        {1, 1, 0},                                   // play
        {5, 0, 1},                                   // stop
        {0, 1, 1}, {3, 0, 0}, {4, 1, 1}, {4, 0, 0},  // no effect
    };
    // Play acts only on an open tape.
    const std::string tape = "overlay_test.tap";
    ASSERT_TRUE(write_tape_file(tape, tap_image({saved_block(0xFF, Bytes(16, 0xAA))})));
    ASSERT_EQ(tape_open(tape.c_str()), 1);
    tape_overlay_visible = 1;
    for (const Case& c : cases) {
        machine.tape_stopped = uint8_t(c.stopped_before);
        tape_overlay.selection = c.button;
        tape_nav = NAV_SELECT;
        emulator_present_frame();
        EXPECT_EQ(machine.tape_stopped, c.stopped_after) << "button " << c.button;
    }
    tape_overlay_visible = 0;
    tape_nav = 0;
    tape_close();
    std::remove(tape.c_str());

    // The keyboard takes precedence; its key reaches the matrix at the next host event step.
    input = InputState();
    vkbd_visible = tape_overlay_visible = 1;
    vkbd.selection = 20;
    vkbd_nav = NAV_SELECT;
    machine.tape_stopped = 1;
    emulator_present_frame();
    EXPECT_EQ(vkbd_result, 'a');
    EXPECT_EQ(machine.tape_stopped, 1);
    poll_host_event();
    EXPECT_EQ(machine.keyboard.half_rows[1] & 1, 0) << "A pressed";
}

// Rewind needs a tape player that can open a tape.
TEST_F(Overlay, RewindButtonRewindsAndStops) {
    write_all();
    ASSERT_EQ(tape_overlay_load(), 0);
    // One standard header block of a BASIC program called "t".
    uint8_t tap[2 + 19] = {19, 0, 0x00, 0x00, 't', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 4, 0, 0, 0x80, 4, 0, 0};
    uint8_t sum = 0;
    for (int i = 2; i < 20; i++) sum ^= tap[i];
    tap[20] = sum;
    std::string path = dir + "/t.tap";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(tap, 1, sizeof tap, f);
    fclose(f);
    if (!tape_open(path.c_str())) GTEST_SKIP() << "no tape player";
    machine.tape_stopped = 0;
    for (int i = 0; i < 200; i++) tape_step(224);
    tape_overlay_visible = 1;
    tape_overlay.selection = 2;
    tape_nav = NAV_SELECT;
    emulator_present_frame();
    EXPECT_EQ(machine.tape_stopped, 1);
    tape_close();
}

// The panel names the inserted tape beside it, in the machine's own characters (the 48 BASIC ROM's glyphs).
TEST_F(Overlay, TapePanelNamesTheTape) {
    write_all();
    ASSERT_EQ(tape_overlay_load(), 0);
    const std::string path = dir + "/ab.tap";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const uint8_t block[] = {2, 0, 0xFF, 0xFF};
    fwrite(block, 1, sizeof block, f);
    fclose(f);
    if (!tape_open(path.c_str())) GTEST_SKIP() << "no tape player";
    machine.hardware = HW_48K;
    uint8_t* glyphs = rom_page(0) + 0x3D00;
    uint8_t saved[16];
    memcpy(saved, glyphs + 8 * ('a' - 32), 8);
    memcpy(saved + 8, glyphs + 8 * ('b' - 32), 8);
    memset(glyphs + 8 * ('a' - 32), 0x80, 8);  // 'a': its left column lit
    memset(glyphs + 8 * ('b' - 32), 0x00, 8);  // 'b': blank
    SDL_FillRect(display.target, nullptr, 0x1234);
    tape_overlay_visible = 1;
    tape_overlay_frame();
    const int x = 48 + 30;  // beside the panel, under the button's label
    EXPECT_EQ(pixel(x, TAPE_NAME_Y + 3), 0xFFFF) << "the lit column of 'a'";
    EXPECT_EQ(pixel(x + 1, TAPE_NAME_Y + 3), 0x0000) << "the paper of 'a'";
    EXPECT_EQ(pixel(x + 8, TAPE_NAME_Y + 3), 0x0000) << "'b'";
    EXPECT_NE(pixel(x + 6 * 8 - 1, TAPE_NAME_Y + 3), 0x1234) << "the whole name, \".tap\" included";
    EXPECT_EQ(pixel(x + 6 * 8 + 1, TAPE_NAME_Y + 3), 0x1234) << "nothing after the name";
    memcpy(glyphs + 8 * ('a' - 32), saved, 8);
    memcpy(glyphs + 8 * ('b' - 32), saved + 8, 8);
    tape_close();
}
