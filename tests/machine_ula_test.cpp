// ULA renderer driven by hand: border placement by slice, carried T-states, flash phase, 128K line timing,
// fixed frameskip and target changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/ports.h"
#include "cpu/cpu_state.h"
#include "sound/sound.h"
#include "tests/machine_support.h"

namespace {

uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }
const uint16_t WHITE = rgb565(192, 192, 192), BLUE = rgb565(0, 0, 192), RED = rgb565(192, 0, 0);

// Builds a machine whose beam stands at the top of a frame, without running the processor.
void fresh_beam(int model, int frameskip = 0) {
    test_build_machine(model, frameskip);
    build_render_tables(ula_target);  // beam back to line 0, x 0
}

int frame_tstates() { return memory.tstates_per_line * memory.lines_per_frame; }

// A pixel of the picture with the beam's line drawn up to the beam (the renderer finishes a line when it leaves it).
uint16_t pixel_now(int x, int y) {
    ula_catch_up();
    return test_pixel(x, y);
}

// Marks the top left pixel as another drawer would, and tells the renderer so: a frame drawn repaints it.
void mark_corner() {
    test_screen.pixels[0] = 0x1234;
    ula_redraw();
}

}  // namespace

TEST(MachineUla, BorderWriteColoursEveryCellOfItsSlice) {
    fresh_beam(MODEL_48K);
    port_out(0x00FE, 0x01);                // blue
    test_render_slice(50 * 224 + 30 * 4);  // line 50 (top border), cells 0..29
    port_out(0x00FE, 0x02);                // red from the next slice on
    test_render_slice(26 * 4);             // rest of line 50
    int y = 50 - 40;
    for (int x = 0; x < 320; x++) EXPECT_EQ(test_pixel(x, y), x < (30 - 2) * 8 ? BLUE : RED) << "x " << x;
    EXPECT_EQ(machine.bus_latch, 0xFF);
}

TEST(MachineUla, SlicesShorterThanACellCarryOver) {
    fresh_beam(MODEL_48K);
    machine.border_index = 0x12;
    test_render_slice(45 * 224 + 2 * 4);  // up to the first visible cell of line 45
    test_render_slice(3);
    EXPECT_NE(pixel_now(0, 5), RED);
    test_render_slice(1);
    EXPECT_EQ(pixel_now(0, 5), RED);
    EXPECT_NE(pixel_now(8, 5), RED);
}

TEST(MachineUla, FlashInvertsEverySixteenFramesAndOnlyFlashingCells) {
    fresh_beam(MODEL_48K);
    uint8_t* screen = memory_ram_bank(5);
    memset(screen, 0, 6144);       // all paper
    screen[0x1800] = 0x80 | 0x38;  // flashing: paper white, ink black
    screen[0x1801] = 0x38;         // steady
    for (int frame = 0; frame < 48; frame++) {
        test_render_slice(frame_tstates());
        bool inverted = (frame / 16) % 2 == 1;
        EXPECT_EQ(test_pixel(32, 24), inverted ? 0 : WHITE) << "frame " << frame;
        EXPECT_EQ(test_pixel(40, 24), WHITE) << "frame " << frame;
    }
}

TEST(MachineUla, FrameLengthAndPaperStartPerHardware) {
    struct Case {
        int model;
        int line_tstates, lines;
    } cases[] = {{MODEL_48K, 224, 312}, {MODEL_128K, 228, 311}, {MODEL_PLUS3, 228, 311}};
    for (const Case& c : cases) {
        fresh_beam(c.model);
        EXPECT_EQ(memory.tstates_per_line, c.line_tstates);
        EXPECT_EQ(memory.lines_per_frame, c.lines);
        uint8_t* screen = memory_ram_bank(5);
        screen[0] = 0xFF;
        screen[0x1800] = 0x38;  // ink black on white
        for (auto& p : test_screen.pixels) p = 0x1234;
        // The first paper cell is cell 6 of line 64 on every hardware.
        test_render_slice(64 * c.line_tstates + 6 * 4);
        EXPECT_EQ(pixel_now(32, 24), 0x1234);
        EXPECT_EQ(pixel_now(31, 24), 0);  // border, black
        test_render_slice(4);
        EXPECT_EQ(pixel_now(32, 24), 0);
        EXPECT_EQ(pixel_now(40, 24), 0x1234);
        EXPECT_EQ(machine.bus_latch, 0x38);
        int frames = test_screen.frames;
        test_render_slice(c.line_tstates * c.lines - (64 * c.line_tstates + 7 * 4) - 4);
        EXPECT_EQ(test_screen.frames, frames);
        test_render_slice(4);
        EXPECT_EQ(test_screen.frames, frames + 1) << "model " << c.model;
    }
}

// The picture is drawn behind the beam, a line at a time: whatever changes mid-line (a byte written through the
// processor's pages, the border, the shown bank) leaves the cells the beam passed as the ULA read them.
TEST(MachineUla, ChangesMidLineKeepThePassedCells) {
    const uint16_t BLACK = 0;
    struct Case {
        const char* what;
        int model;
        void (*change)();
        uint16_t passed, ahead;  // colour of a paper cell the beam passed, and of one ahead of it
    } cases[] = {
        {"bitmap byte", MODEL_48K, [] { cpu_write_byte(0x4000 + 5, 0xFF), cpu_write_byte(0x4000 + 20, 0xFF); }, WHITE,
         BLACK},
        {"attribute", MODEL_48K, [] { cpu_write_byte(0x5800 + 5, 0x08), cpu_write_byte(0x5800 + 20, 0x08); }, WHITE,
         BLUE},
        {"shown bank", MODEL_128K, [] { port_out(0x7FFD, 0x08); }, WHITE, RED},
        {"bank 7 while bank 5 is shown", MODEL_128K, [] { memory_ram_bank(7)[0x1800 + 20] = 0x38; }, WHITE, WHITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_beam(c.model);
        memset(memory_ram_bank(5), 0, 0x1800);
        memset(memory_ram_bank(5) + 0x1800, 0x38, 0x300);  // white paper
        memset(memory_ram_bank(7), 0, 0x1800);
        memset(memory_ram_bank(7) + 0x1800, 0x10, 0x300);  // red paper
        port_out(0x00FE, 0x01);
        const int line = memory.tstates_per_line;
        test_render_slice(64 * line + (6 + 10) * 4);  // line 64 up to paper column 10
        c.change();
        port_out(0x00FE, 0x02);
        test_render_slice(line - (6 + 10) * 4);  // the rest of the line
        EXPECT_EQ(test_pixel(72, 24), c.passed);
        EXPECT_EQ(test_pixel(192, 24), c.ahead);
        EXPECT_EQ(test_pixel(0, 24), BLUE);   // left border, passed
        EXPECT_EQ(test_pixel(319, 24), RED);  // right border, ahead
        EXPECT_EQ(test_pixel(72, 25), 0);     // the next line is not drawn yet (white when it is)
        port_out(0x7FFD, 0x00);
    }
}

// A line drawn whole from the same bytes, border and flash phase as in the last frame is left as it is; a change
// of any of them, or a redraw request, draws it again.
TEST(MachineUla, UnchangedLinesAreLeftAndChangedOnesRedrawn) {
    fresh_beam(MODEL_48K);
    uint8_t* screen = memory_ram_bank(5);
    memset(screen, 0, 0x1800);
    memset(screen + 0x1800, 0x38, 0x300);
    test_render_slice(frame_tstates());
    int first = -1, end = -1;
    EXPECT_TRUE(ula_take_drawn_rows(&first, &end));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 240);
    auto paint = [] { std::fill(std::begin(test_screen.pixels), std::end(test_screen.pixels), uint16_t(0x1234)); };
    paint();
    screen[256 + 3] = 0xFF;          // paper line 1
    screen[0x1800 + 32 * 4] = 0x08;  // paper lines 32-39
    test_render_slice(frame_tstates());
    for (int y = 0; y < 240; y++) {
        int paper = y - 24;
        bool changed = paper == 1 || (paper >= 32 && paper < 40);
        EXPECT_EQ(test_pixel(100, y) != 0x1234, changed) << "line " << y;
    }
    EXPECT_EQ(test_pixel(7 * 8, 25), 0);             // the new ink of column 3
    EXPECT_TRUE(ula_take_drawn_rows(&first, &end));  // the rows the presentation sends again
    EXPECT_EQ(first, 25);
    EXPECT_EQ(end, 24 + 40);
    test_render_slice(frame_tstates());
    EXPECT_FALSE(ula_take_drawn_rows(&first, &end));
    paint();
    port_out(0x00FE, 0x01);  // a new border: every line
    test_render_slice(frame_tstates());
    for (int y = 0; y < 240; y++) EXPECT_EQ(test_pixel(0, y), BLUE) << "line " << y;
    paint();
    ula_redraw();
    test_render_slice(frame_tstates());
    for (int y = 0; y < 240; y++) EXPECT_NE(test_pixel(160, y), 0x1234) << "line " << y;
}

TEST(MachineUla, FixedFrameskipThreeDrawsAndPresentsOneFrameInThree) {
    fresh_beam(MODEL_48K, 3);
    machine.border_index = 0x12;
    std::vector<int> drawn;
    for (int frame = 0; frame < 9; frame++) {
        mark_corner();
        machine.bus_latch = 0x77;
        test_render_slice(frame_tstates());
        if (test_screen.pixels[0] != 0x1234) {
            drawn.push_back(frame);
        } else {
            EXPECT_EQ(machine.bus_latch, 0x77) << "frame " << frame;  // not latched while skipping
        }
    }
    EXPECT_EQ(drawn, (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(test_screen.presented, 3);
    EXPECT_EQ(test_screen.frames, 9);
}

TEST(MachineUla, NewTargetRestartsTheBeamAndKeepsTheGeometry) {
    fresh_beam(MODEL_128K);
    test_render_slice(30000);
    static uint16_t other[320 * 240];
    RenderTarget next = test_screen.target;
    next.pixels = other;
    ula_target = &next;
    port_out(0x00FE, 0x01);  // blue border
    int frames = test_screen.frames;
    test_render_slice(70908 - 4);  // rebuilt at the top of a frame: not yet a whole frame
    EXPECT_EQ(test_screen.frames, frames);
    EXPECT_EQ(other[0], BLUE);  // the rebuild keeps the border of the last port 0xFE write
    EXPECT_EQ(machine.border_index, 0x11);
    test_render_slice(4);
    EXPECT_EQ(test_screen.frames, frames + 1);
    EXPECT_EQ(memory.tstates_per_line, 228);
    ula_target = &test_screen.target;
}

namespace {

// A pacing clock the test moves by hand, and the sleeps asked of it.
uint32_t fake_now;
std::vector<uint32_t> fake_sleeps;
uint32_t fake_clock() { return fake_now; }
void fake_sleep(uint32_t ms) { fake_sleeps.push_back(ms); }

}  // namespace

TEST(MachineUla, AutomaticFrameskipCountsLatenessAndCatchesUp) {
    fresh_beam(MODEL_48K, -1);
    pacing_set_clock(fake_clock, fake_sleep);
    fake_now = 1000;
    fake_sleeps.clear();
    pacing_rearm();  // deadline 1020
    struct Step {
        uint32_t frame_end_at;  // clock when the frame ends
        int audio_waits;
        bool drawn, presented;
    } steps[] = {
        {1090, 0, true, false},   // 70 ms late: 4 frames owed, next frame not drawn
        {1090, 0, false, false},  // 50 ms late: 4 + 3 > 5, deadline moves to now, 2 owed
        {1095, 0, false, true},   // on time after skipping: no wait, drawn again next
        {1100, 0, true, true},    // on time: sleeps until 5 ms before the deadline (1130)
        {1200, 1, true, true},    // late, but the audio output waited: presented
    };
    int presented = test_screen.presented;
    for (const Step& s : steps) {
        mark_corner();
        fake_now = s.frame_end_at;
        test_screen.audio_waited = s.audio_waits != 0;
        test_render_slice(frame_tstates());
        EXPECT_EQ(test_screen.pixels[0] != 0x1234, s.drawn) << "frame ending at " << s.frame_end_at;
        EXPECT_EQ(test_screen.presented - presented, s.presented ? 1 : 0) << "frame ending at " << s.frame_end_at;
        presented = test_screen.presented;
    }
    EXPECT_EQ(fake_sleeps, (std::vector<uint32_t>{25}));
    pacing_set_clock(nullptr, nullptr);
    test_screen.audio_waited = false;
}

// A machine slower than real time is late at every frame end: it still draws and shows a fresh picture at least
// once in six frames, instead of freezing on the last one it showed.
TEST(MachineUla, AutomaticFrameskipOnASlowMachineStillShowsFrames) {
    fresh_beam(MODEL_48K, -1);
    pacing_set_clock(fake_clock, fake_sleep);
    fake_now = 1000;
    fake_sleeps.clear();
    pacing_rearm();
    int presented = test_screen.presented, shown = 0, unshown_run = 0, longest_unshown_run = 0;
    for (int frame = 0; frame < 60; frame++) {
        mark_corner();
        fake_now += 25;  // each frame takes 25 ms of host time
        test_render_slice(frame_tstates());
        bool drawn = test_screen.pixels[0] != 0x1234;
        if (test_screen.presented != presented) {
            EXPECT_TRUE(drawn) << "frame " << frame << " shows a picture it did not draw";
            shown++;
            unshown_run = 0;
        } else {
            longest_unshown_run = std::max(longest_unshown_run, ++unshown_run);
        }
        presented = test_screen.presented;
    }
    EXPECT_GE(shown, 60 / 6);
    EXPECT_LE(longest_unshown_run, 5);
    EXPECT_TRUE(fake_sleeps.empty());
    pacing_set_clock(nullptr, nullptr);
}

// A fixed frameskip with sound off has no audio output to hold it back: in the windowed program every frame waits
// for its 20 ms slot (skipped frames too). With sound on the audio output paces it, the fast-forward's frameskip
// runs flat out, and the headless runner (no real-time pacing) never waits.
TEST(MachineUla, FixedFrameskipWithoutSoundIsPacedToRealTime) {
    struct Case {
        const char* what;
        bool real_time;
        int frameskip;
        uint8_t sound_off;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {"frameskip 2, sound off", true, 2, 1, {15, 15, 15, 15}},
        {"frameskip 0, sound off", true, 0, 1, {15, 15, 15, 15}},
        {"sound on: the audio output paces", true, 2, 0, {}},
        {"fast-forward", true, 260, 1, {}},
        {"headless", false, 0, 1, {}},
    };
    pacing_set_clock(fake_clock, fake_sleep);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_beam(MODEL_48K, c.frameskip);
        pacing.real_time = c.real_time;
        sound_off = c.sound_off;
        fake_now = 1000;
        fake_sleeps.clear();
        pacing_rearm();  // deadline 1020
        // Each frame takes 5 ms of host time to emulate.
        for (int frame = 0; frame < 4; frame++) {
            fake_now += 5;
            size_t before = fake_sleeps.size();
            test_render_slice(frame_tstates());
            if (fake_sleeps.size() > before) fake_now += fake_sleeps.back();
        }
        EXPECT_EQ(fake_sleeps, c.sleeps);
    }
    // Far behind (a stall): no burst of catching up, the next slot is counted from now.
    fresh_beam(MODEL_48K, 1);
    pacing.real_time = true;
    sound_off = 1;
    fake_now = 1000;
    fake_sleeps.clear();
    pacing_rearm();
    fake_now = 1500;
    test_render_slice(frame_tstates());
    fake_now = 1505;
    test_render_slice(frame_tstates());
    EXPECT_EQ(fake_sleeps, (std::vector<uint32_t>{15}));
    pacing.real_time = false;
    sound_off = 0;
    pacing_set_clock(nullptr, nullptr);
}
