// Video mode rules, mouse mapping, resize countdown and the stable ScreenSurface, on SDL's dummy driver (2D path).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "video/video.h"

TEST(VideoRules, AspectKeepsFourToThreeAndCentres) {
    struct Case {
        int sw, sh;
        double right, bottom;
        int offset_x, offset_y;
    } cases[] = {
        {1920, 1080, 426.667, 240, 53, 0},  // wide: bars left and right
        {1280, 1024, 320, 256, 0, 8},       // squarer than 4:3: bars above and below
        {640, 480, 320, 240, 0, 0},         // exact fit
        {480, 640, 320, 426.667, 0, 93},    // portrait, picture fills the width
        {300, 600, 320, 640, 0, 200},
    };
    for (const Case& c : cases) {
        VideoProjection p = video_aspect(320, 240, c.sw, c.sh);
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh);
        EXPECT_NEAR(p.right, c.right, 0.01);
        EXPECT_NEAR(p.bottom, c.bottom, 0.01);
        EXPECT_EQ(p.offset_x, c.offset_x);
        EXPECT_EQ(p.offset_y, c.offset_y);
    }
}

TEST(VideoRules, TextureSizeIsSmallestPowerOfTwoWithinBound) {
    struct Case {
        int size, screen, previous, expected;
    } cases[] = {
        {320, 640, 0, 512},    {240, 480, 0, 256}, {8, 100, 0, 8},
        {1000, 1920, 0, 1024}, {320, 32, 77, 77},  // candidates below 8 x 32 never reach 320: previous value kept
        {320, 0, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(video_texture_size(c.size, c.screen, c.previous), c.expected) << c.size << " in " << c.screen;
}

TEST(VideoRules, FirstWindowSize) {
    struct Case {
        int sw, sh, rw, rh;
    } cases[] = {
        {1920, 1080, 640, 480},  // two thirds is 1280x720: double size fits
        {800, 600, 320, 240},    // two thirds is 533x400: picture size
        {0, 0, 0, 0},            // no mode listed: the host library chooses
        {960, 720, 640, 480},    // exactly two thirds
        {300, 200, 300, 200},    // smaller than the picture: the mode itself
    };
    for (const Case& c : cases) {
        int rw = -1, rh = -1;
        video_first_request(320, 240, c.sw, c.sh, &rw, &rh);
        EXPECT_EQ(rw, c.rw) << c.sw << "x" << c.sh;
        EXPECT_EQ(rh, c.rh) << c.sw << "x" << c.sh;
    }
}

// Pointer positions map through the picture's rectangle: on a bar they fall outside 0..319 x 0..239.
TEST(VideoRules, MapThroughThePictureRectangle) {
    DisplayState saved = display;
    display.picture_width = 320;
    display.picture_height = 240;
    struct Case {
        bool opengl;
        int sw, sh, offset_x, offset_y;  // window and picture corner (projection units; window pixels in 2D)
        int x, y, px, py;
    } cases[] = {
        {true, 640, 480, 0, 0, 320, 240, 160, 120},      // exact fit: half size
        {true, 640, 480, 0, 0, 639, 479, 319, 239},      //
        {true, 1920, 1080, 53, 0, 960, 540, 160, 120},   // 16:9: bars left and right, the centre stays the centre
        {true, 1920, 1080, 53, 0, 240, 0, 0, 0},         // the picture's left edge is 240 window pixels in
        {true, 1920, 1080, 53, 0, 100, 1079, -31, 239},  // on the left bar
        {true, 1920, 1080, 53, 0, 1700, 0, 324, 0},      // on the right bar
        {true, 1280, 1024, 0, 8, 640, 128, 160, 24},     // bars above and below
        {true, 1280, 1024, 0, 8, 0, 10, 0, -6},
        {false, 400, 300, 40, 30, 40, 30, 0, 0},  // 2D window larger than the picture: centred, unscaled
        {false, 400, 300, 40, 30, 359, 269, 319, 239},
        {true, 0, 0, 0, 0, 100, 100, 0, 0},  // no window: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.opengl ? "gl " : "2d ") << c.sw << "x" << c.sh << " at " << c.x << ","
                                        << c.y);
        display.opengl = c.opengl;
        display.screen_width = c.sw;
        display.screen_height = c.sh;
        display.offset_x = c.offset_x;
        display.offset_y = c.offset_y;
        EXPECT_EQ(video_map_x(c.x), c.px);
        EXPECT_EQ(video_map_y(c.y), c.py);
    }
    display = saved;
}

namespace {

int listener_calls;

}  // namespace

class VideoDummy : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        video_mode_listener = [] { listener_calls++; };
        surface = video_set_mode(320, 240, 16, SDL_DOUBLEBUF | SDL_HWSURFACE);
        ASSERT_NE(surface, nullptr);
    }
    static void TearDownTestSuite() {
        video_shutdown();
        SDL_Quit();
    }
    static SDL_Surface* surface;
};
SDL_Surface* VideoDummy::surface;

// The 2D path must still hand out a 320x240, 5-6-5 drawing target whatever the window is.
TEST_F(VideoDummy, TwoDimensionalPathGivesPictureSizedSixteenBitSurface) {
    ASSERT_FALSE(display.opengl);
    EXPECT_EQ(surface->w, 320);
    EXPECT_EQ(surface->h, 240);
    EXPECT_EQ(surface->format->BitsPerPixel, 16);
    EXPECT_EQ(surface->format->Rmask, 0xF800u);
    EXPECT_EQ(surface->format->Gmask, 0x07E0u);
    EXPECT_EQ(surface->format->Bmask, 0x001Fu);
    EXPECT_EQ(surface->pixels, display.texture_pixels);
    EXPECT_EQ(surface->pitch, display.texture_width * 2);
    EXPECT_NE(display.screen, surface);
}

// Presenting on the 2D path copies the picture into the window surface.
TEST_F(VideoDummy, PresentShowsPictureInWindow) {
    uint16_t* px = static_cast<uint16_t*>(surface->pixels);
    int stride = surface->pitch / 2;
    px[0] = 0xF800;
    px[10 * stride + 300] = 0x07E0;
    video_present(surface);
    SDL_Surface* win = SDL_GetVideoSurface();
    ASSERT_NE(win, nullptr);
    auto at = [&](int x, int y) {
        Uint8 r, g, b;
        const uint8_t* row = static_cast<const uint8_t*>(win->pixels) + (y + display.offset_y) * win->pitch;
        Uint32 v = 0;
        memcpy(&v, row + (x + display.offset_x) * win->format->BytesPerPixel, win->format->BytesPerPixel);
        SDL_GetRGB(v, win->format, &r, &g, &b);
        return (r << 16) | (g << 8) | b;
    };
    EXPECT_EQ(at(0, 0) & 0xF80000, 0xF80000);
    EXPECT_EQ(at(300, 10) & 0x00FC00, 0x00FC00);
    EXPECT_EQ(at(1, 0), 0);
}

TEST_F(VideoDummy, HandleStaysValidAfterFullscreenTwice) {
    SDL_Surface* held = surface;
    int calls = listener_calls;
    video_toggle_fullscreen();
    EXPECT_TRUE(display.mode_flags & SDL_FULLSCREEN);
    video_toggle_fullscreen();
    EXPECT_FALSE(display.mode_flags & SDL_FULLSCREEN);
    EXPECT_EQ(listener_calls, calls + 2);
    ASSERT_EQ(display.target, held);
    EXPECT_EQ(held->pixels, display.texture_pixels);
    EXPECT_EQ(held->w, 320);
    EXPECT_EQ(held->format->BitsPerPixel, 16);
    // The whole picture is writable through the old handle.
    for (int y = 0; y < held->h; y++)
        for (int x = 0; x < held->w; x++)
            static_cast<uint16_t*>(held->pixels)[y * held->pitch / 2 + x] = uint16_t(x ^ y);
    video_present(held);
}

// A mode change that gets no window at all still leaves the handle on live pixel memory, and says so.
TEST_F(VideoDummy, HandleSurvivesFailedModeChange) {
    SDL_Surface* held = surface;
    int calls = listener_calls;
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    video_toggle_fullscreen();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(display.screen, nullptr);
    EXPECT_EQ(listener_calls, calls + 1);
    ASSERT_EQ(display.target, held);
    ASSERT_EQ(held->pixels, display.texture_pixels);
    memset(held->pixels, 0x55, size_t(held->pitch) * held->h);
    video_present(held);        // no mode: nothing to show, nothing to crash
    video_toggle_fullscreen();  // no mode in force: ignored
    EXPECT_EQ(display.screen, nullptr);
    ASSERT_EQ(video_set_mode(320, 240, 16, SDL_DOUBLEBUF | SDL_HWSURFACE), held);
    EXPECT_NE(display.screen, nullptr);
    EXPECT_FALSE(display.mode_flags & SDL_FULLSCREEN);
}

TEST_F(VideoDummy, ResizesApplyOnceEightPresentsAfterTheLast) {
    int modes = display.mode_count;
    video_window_resized(700, 500);
    for (int i = 0; i < 5; i++) video_present(surface);
    video_window_resized(800, 600);
    for (int i = 0; i < 7; i++) video_present(surface);
    EXPECT_EQ(display.mode_count, modes);
    EXPECT_EQ(display.resize_countdown, 1);
    video_present(surface);
    EXPECT_EQ(display.mode_count, modes + 1);
    EXPECT_EQ(display.resize_countdown, 0);
    EXPECT_EQ(display.request_width, 800);
    EXPECT_EQ(display.request_height, 600);
    for (int i = 0; i < 10; i++) video_present(surface);
    EXPECT_EQ(display.mode_count, modes + 1);
}

TEST_F(VideoDummy, ResizeWhileFullscreenOnlyRecordsSize) {
    video_toggle_fullscreen();
    int modes = display.mode_count;
    video_window_resized(1000, 700);
    for (int i = 0; i < 9; i++) video_present(surface);
    EXPECT_EQ(display.mode_count, modes);
    EXPECT_EQ(display.request_width, 1000);
    EXPECT_EQ(display.request_height, 700);
    video_toggle_fullscreen();
    EXPECT_EQ(display.target, surface);
}

TEST_F(VideoDummy, EffectSwitchesSurviveModeChanges) {
    bool blur = display.blur, lines = display.scanlines, mask = display.mask, filter = display.linear_filter;
    video_toggle_blur();
    video_toggle_scanlines();
    video_toggle_mask();
    video_toggle_filter();
    video_toggle_fullscreen();
    video_toggle_fullscreen();
    EXPECT_EQ(display.blur, !blur);
    EXPECT_EQ(display.scanlines, !lines);
    EXPECT_EQ(display.mask, !mask);
    EXPECT_EQ(display.linear_filter, !filter);
    video_toggle_blur();
    video_toggle_scanlines();
    video_toggle_mask();
    video_toggle_filter();
}
