// The tape panel with the program's own pictures and font on SDL's dummy driver: the block the tape is at is
// written beside the deck, and Up and Down ask to move a stopped tape between data blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/machine.h"
#include "core/memory.h"
#include "core/rom.h"
#include "tape/tape.h"
#include "tests/tape_images.h"
#include "ui/overlay.h"
#include "video/video.h"

namespace {

class TapePanel : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(video_set_mode(320, 240, 16, 0), nullptr);
        std::string data = std::string(QUORIL_SOURCE_DIR) + "/data";
        data_set_directory(data.c_str());
        ASSERT_EQ(tape_overlay_load(), 0);
        ASSERT_NE(tape_overlay.font.surface, nullptr);
    }
    static void TearDownTestSuite() {
        tape_close();
        overlay_release();
        video_shutdown();
        SDL_Quit();
    }
    // The pixels of the strip beside the deck after a panel step on a cleared screen.
    static std::vector<uint16_t> strip() {
        SDL_FillRect(display.target, nullptr, 0);
        tape_overlay_frame();
        std::vector<uint16_t> out;
        SDL_Surface* s = display.target;
        for (int y = OVERLAY_Y - 4; y < OVERLAY_Y + 8; y++)
            for (int x = OVERLAY_X + 58; x < s->w; x++)
                out.push_back(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x]);
        return out;
    }
};

TEST_F(TapePanel, ShowsTheBlockAndAsksToMove) {
    const char* path = "tape_panel_test.tap";
    ASSERT_TRUE(write_tape_file(path, tap_image(loader_blocks(test_code(100), 30000, true))));
    tape_close();
    EXPECT_EQ(strip(), std::vector<uint16_t>(strip().size(), 0));  // no tape, no text
    ASSERT_EQ(tape_open(path), 1);
    std::vector<uint16_t> first = strip();
    EXPECT_NE(first, std::vector<uint16_t>(first.size(), 0));  // "1/4 Program: loader"
    ASSERT_TRUE(tape_seek_data_block(1));
    std::vector<uint16_t> second = strip();
    EXPECT_NE(second, first);
    ASSERT_TRUE(tape_seek_data_block(-1));
    EXPECT_EQ(strip(), first);
    // Up and Down on the panel ask for the previous and next data block.
    for (auto nav :
         {std::make_pair(NAV_UP, int(TAPE_PANEL_PREVIOUS)), std::make_pair(NAV_DOWN, int(TAPE_PANEL_NEXT))}) {
        tape_nav = nav.first;
        tape_overlay_visible = 1;
        overlay_navigation = OverlayNavigation();
        overlay_navigate();
        overlay_navigate();  // held: no second move
        EXPECT_EQ(tape_overlay_frame(), nav.second);
        EXPECT_EQ(tape_overlay_frame(), 0);  // one move a press, however long it is held
    }
    tape_nav = 0;
    tape_overlay_visible = 0;
    tape_close();
    std::remove(path);
}

}  // namespace
