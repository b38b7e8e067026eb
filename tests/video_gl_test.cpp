// The OpenGL presentation path in a real X window (run under Xvfb by window_gl.sh): colours, bars, blur, scan lines.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "video/video.h"

class VideoGl : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        surface = video_set_mode(320, 240, 16, SDL_DOUBLEBUF | SDL_HWSURFACE);
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(display.opengl) << "no OpenGL window";
        printf("OpenGL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }
    static void TearDownTestSuite() {
        video_shutdown();
        SDL_Quit();
    }
    void SetUp() override {
        display.blur = display.scanlines = display.mask = false;
        display.linear_filter = false;
    }
    // Fills the picture black with a white rectangle.
    static void draw_box(int x0, int y0, int x1, int y1) {
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                static_cast<uint16_t*>(surface->pixels)[y * surface->pitch / 2 + x] =
                    (x >= x0 && x < x1 && y >= y0 && y < y1) ? 0xFFFF : 0x0000;
    }
    // Red, green and blue of a window pixel (top-left origin) as shown after the last present.
    static void window_pixel(int x, int y, int rgb[3]) {
        uint8_t px[4] = {};
        glReadBuffer(GL_BACK);  // Mesa's software swap copies, leaving the presented frame in the back buffer
        glReadPixels(x, display.screen_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        for (int i = 0; i < 3; i++) rgb[i] = px[i];
    }
    static int window_red(int x, int y) {
        int rgb[3];
        window_pixel(x, y, rgb);
        return rgb[0];
    }
    static SDL_Surface* surface;
};
SDL_Surface* VideoGl::surface;

TEST_F(VideoGl, FirstWindowIsDoubleSizeWithPowerOfTwoTexture) {
    EXPECT_EQ(display.screen_width, 640);
    EXPECT_EQ(display.screen_height, 480);
    EXPECT_EQ(display.texture_width, 512);
    EXPECT_EQ(display.texture_height, 256);
    EXPECT_EQ(surface->pixels, display.texture_pixels);
    EXPECT_EQ(surface->pitch, 1024);
}

TEST_F(VideoGl, FiveSixFiveColoursReachTheWindow) {
    struct Case {
        uint16_t pixel;
        int r, g, b;
    } cases[] = {{0xF800, 255, 0, 0}, {0x07E0, 0, 255, 0}, {0x001F, 0, 0, 255}, {0xC618, 198, 195, 198}};
    for (const Case& c : cases) {
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) static_cast<uint16_t*>(surface->pixels)[y * 512 + x] = c.pixel;
        video_present(surface);
        int rgb[3];
        window_pixel(320, 240, rgb);
        EXPECT_NEAR(rgb[0], c.r, 8) << std::hex << c.pixel;
        EXPECT_NEAR(rgb[1], c.g, 8) << std::hex << c.pixel;
        EXPECT_NEAR(rgb[2], c.b, 8) << std::hex << c.pixel;
    }
}

TEST_F(VideoGl, PictureScalesAndWideWindowGetsBars) {
    draw_box(100, 0, 101, 240);  // one white column at picture x = 100
    video_present(surface);
    EXPECT_GT(window_red(201, 100), 200);
    EXPECT_LT(window_red(198, 100), 20);

    SDL_Surface* held = surface;
    video_window_resized(800, 480);  // 5:3: 400 projection units wide, picture at 40..360
    for (int i = 0; i < 8; i++) video_present(surface);
    ASSERT_EQ(display.screen_width, 800);
    EXPECT_EQ(display.offset_x, 40);
    EXPECT_EQ(display.target, held);
    draw_box(0, 0, 320, 240);
    video_present(surface);
    EXPECT_LT(window_red(70, 240), 20);   // left bar
    EXPECT_GT(window_red(90, 240), 200);  // picture
    EXPECT_LT(window_red(730, 240), 20);  // right bar
    EXPECT_GT(window_red(710, 240), 200);
    EXPECT_EQ(video_map_x(400), 160);

    video_window_resized(640, 480);
    for (int i = 0; i < 8; i++) video_present(surface);
    EXPECT_EQ(display.offset_x, 0);
}

TEST_F(VideoGl, BlurAddsFaintDiagonalCopies) {
    draw_box(150, 100, 170, 140);
    video_present(surface);
    EXPECT_EQ(window_red(298, 240), 0);  // just left of the box, blur off
    display.blur = true;
    video_present(surface);
    int faint = window_red(298, 240);
    EXPECT_GT(faint, 3);
    EXPECT_LT(faint, 40);
    EXPECT_GT(window_red(320, 240), 230);
}

TEST_F(VideoGl, ScanLinesDarkenEveryOtherRow) {
    draw_box(0, 0, 320, 240);
    display.scanlines = true;
    video_present(surface);
    int a = window_red(320, 200), b = window_red(320, 201);
    EXPECT_GT(abs(a - b), 25) << a << " " << b;
    EXPECT_GT(std::max(a, b), 230);
    display.scanlines = false;
    display.mask = true;
    video_present(surface);
    int rgb[6][3];
    for (int x = 0; x < 6; x++) window_pixel(300 + x, 200, rgb[x]);
    bool tinted = false;
    for (int x = 0; x < 6; x++)
        if (rgb[x][0] != rgb[x][1] || rgb[x][1] != rgb[x][2]) tinted = true;
    EXPECT_TRUE(tinted);
}

TEST_F(VideoGl, ScanLinesStayEvenWhenTexelsAndWindowRowsDoNotMatch) {
    // 600 window rows show the 512 texel rows of the scan-line texture. Nearest filtering would repeat one
    // texel row in about every sixth window row, so that pairs of fully dark rows form uneven bands.
    video_window_resized(800, 600);
    for (int i = 0; i < 8; i++) video_present(surface);
    ASSERT_EQ(display.screen_height, 600);
    EXPECT_EQ(display.offset_y, 0);
    draw_box(0, 0, 320, 240);
    display.scanlines = true;
    video_present(surface);
    std::vector<int> red(600);
    int darkest = 255;
    for (int y = 0; y < 600; y++) darkest = std::min(darkest, red[y] = window_red(400, y));
    int dark_pairs = 0;
    for (int y = 0; y + 1 < 600; y++) dark_pairs += red[y] <= darkest + 2 && red[y + 1] <= darkest + 2;
    EXPECT_LT(darkest, 230);
    EXPECT_EQ(dark_pairs, 0);
    video_window_resized(640, 480);
    for (int i = 0; i < 8; i++) video_present(surface);
    EXPECT_EQ(display.screen_height, 480);
}

namespace {

// Reads the whole window as last presented.
std::vector<uint8_t> window_contents() {
    std::vector<uint8_t> out(size_t(display.screen_width) * display.screen_height * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, display.screen_width, display.screen_height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Reads the whole window after a present of a fixed pattern with every effect on.
std::vector<uint8_t> present_pattern(SDL_Surface* surface) {
    uint16_t* px = static_cast<uint16_t*>(surface->pixels);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            px[y * surface->pitch / 2 + x] = uint16_t(((x / 8 + y / 8) % 3 == 0) ? 0xFFFF : (x * 97 + y * 13) * 331);
    display.blur = display.scanlines = display.mask = true;
    video_present(surface);
    return window_contents();
}

}  // namespace

// The two-unit presentation (blur composed on the CPU, overlays in the same pass) shows what the plain
// sequence of blended quads shows, to within rounding.
TEST_F(VideoGl, OnePassPresentationMatchesBlendedQuads) {
    ASSERT_TRUE(display.multitexture);
    std::vector<uint8_t> fast = present_pattern(surface);
    setenv("QUORIL_GL_MULTIPASS", "1", 1);
    video_set_mode(320, 240, 16, display.mode_flags);
    unsetenv("QUORIL_GL_MULTIPASS");
    ASSERT_FALSE(display.multitexture);
    std::vector<uint8_t> quads = present_pattern(surface);
    video_set_mode(320, 240, 16, display.mode_flags);
    ASSERT_EQ(fast.size(), quads.size());
    int worst = 0;
    long total = 0;
    for (size_t i = 0; i < fast.size(); i++) {
        if (i % 4 == 3) continue;
        int d = abs(int(fast[i]) - int(quads[i]));
        worst = std::max(worst, d);
        total += d;
    }
    EXPECT_LE(worst, 4);
    EXPECT_LT(double(total) / (fast.size() * 3 / 4), 1.0);
}

// A present of the changed rows only (blur composed on the CPU, or the plain upload) shows exactly what a whole
// present shows; an unchanged picture is shown once in 25 calls, and at once after an effect switch.
TEST_F(VideoGl, PresentingChangedRowsMatchesAWholePresent) {
    for (bool effects : {true, false}) {
        SCOPED_TRACE(effects ? "effects on" : "effects off");
        present_pattern(surface);
        display.blur = display.scanlines = display.mask = effects;
        video_present(surface);
        uint16_t* px = static_cast<uint16_t*>(surface->pixels);
        for (int y = 100; y < 120; y++)
            for (int x = 0; x < 320; x++) px[y * surface->pitch / 2 + x] ^= 0xFFFF;
        EXPECT_TRUE(video_present_changes(surface, 100, 120));
        std::vector<uint8_t> rows = window_contents();
        video_present(surface);
        EXPECT_TRUE(rows == window_contents());

        int shown_at = 0;
        for (int call = 1; call <= 25 && !shown_at; call++)
            if (video_present_changes(surface, 0, 0)) shown_at = call;
        EXPECT_EQ(shown_at, 25);
        EXPECT_FALSE(video_present_changes(surface, 0, 0));
        video_toggle_mask();
        video_toggle_mask();
        EXPECT_TRUE(video_present_changes(surface, 0, 0));
    }
}

TEST_F(VideoGl, FullscreenTwiceKeepsHandleOnCurrentBuffer) {
    SDL_Surface* held = surface;
    video_toggle_fullscreen();
    video_toggle_fullscreen();
    ASSERT_TRUE(display.opengl);
    EXPECT_EQ(display.target, held);
    EXPECT_EQ(held->pixels, display.texture_pixels);
    draw_box(0, 0, 320, 240);
    video_present(held);
    EXPECT_GT(window_red(320, 240), 200);
}
