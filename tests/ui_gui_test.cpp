// The menus' drawing: glyph table, text placement, window pieces, scroll, selection bar, darkening, colour file,
// theme loading failures and the splash's skip rules (SDL dummy driver).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "front/quit.h"
#include "ui/gui.h"
#include "video/video.h"

namespace {

SDL_Surface* new_surface(int w, int h) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

uint16_t& at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
}

const uint16_t MAGENTA = 0xF81F;

// A font strip: marker runs at the given columns and widths; glyph bodies between them filled with the glyph's
// number + 1 (so each glyph's pixels tell which glyph they came from) on background 0, height h.
SDL_Surface* font_strip(const std::vector<std::pair<int, int>>& runs, int width, int h) {
    SDL_Surface* s = new_surface(width, h);
    SDL_FillRect(s, nullptr, 0);
    for (auto [x, w] : runs)
        for (int i = 0; i < w; i++) at(s, x + i, 0) = MAGENTA;
    for (size_t k = 0; k + 1 < runs.size(); k++)
        for (int x = runs[k].first + runs[k].second; x < runs[k + 1].first; x++)
            for (int y = 1; y < h - 1; y++) at(s, x, y) = uint16_t(k + 1);
    return s;
}

// Columns of row y of a surface that are not 0.
std::vector<int> lit_columns(SDL_Surface* s, int y) {
    std::vector<int> xs;
    for (int x = 0; x < s->w; x++)
        if (at(s, x, y)) xs.push_back(x);
    return xs;
}

class Gui : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        gui = GuiTheme();
        gui.canvas = new_surface(320, 240);
        SDL_FillRect(gui.canvas, nullptr, 0);
    }
    void TearDown() override { SDL_FreeSurface(gui.canvas); }
};

}  // namespace

TEST_F(Gui, GlyphTableRecordsMarkerRunsAndTheKey) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> runs;
        int width;
        std::vector<int> bounds;
    } cases[] = {
        {"three runs", {{0, 2}, {6, 2}, {11, 3}}, 20, {0, 2, 6, 8, 11, 14}},
        {"run at the last column ends there", {{0, 1}, {5, 3}}, 8, {0, 1, 5, 7}},
        {"first run away from column 0", {{3, 2}, {9, 1}}, 12, {3, 5, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapFont f = {font_strip(c.runs, c.width, 9), {}, 0};
        at(f.surface, 0, 8) = 0x1234;  // the bottom-left pixel becomes the transparent colour
        font_build_glyph_table(&f);
        for (size_t i = 0; i < c.bounds.size(); i++) EXPECT_EQ(f.glyph_bounds[i], c.bounds[i]) << i;
        EXPECT_EQ(f.glyph_bounds[c.bounds.size()], 0);
        EXPECT_EQ(f.height, 9);
        EXPECT_TRUE(f.surface->flags & SDL_SRCCOLORKEY);
        EXPECT_EQ(f.surface->format->colorkey, 0x1234u);
        SDL_FreeSurface(f.surface);
    }
    // More than 256 runs: the table holds the first 256.
    std::vector<std::pair<int, int>> many;
    for (int k = 0; k < 300; k++) many.push_back({3 * k, 1});
    BitmapFont f = {font_strip(many, 900, 4), {}, 0};
    font_build_glyph_table(&f);
    EXPECT_EQ(f.glyph_bounds[510], 3 * 255);
    EXPECT_EQ(f.glyph_bounds[511], 3 * 255 + 1);
    SDL_FreeSurface(f.surface);
}

TEST_F(Gui, TextPlacement) {
    // Glyphs "!" (body 4), "\"" (body 6), "#" (body 2); runs of 2 (so one column of overhang each side).
    BitmapFont f = {font_strip({{0, 2}, {6, 2}, {14, 2}, {18, 2}}, 20, 6), {}, 0};
    font_build_glyph_table(&f);
    // An overhang pixel: one column left of "\"" (the second column of its left run), source row 2.
    at(f.surface, 7, 2) = 9;
    struct Case {
        const char* text;
        int first, last;  // lit columns on source row 4, pen at 100
    } cases[] = {
        {"!", 100, 103},     {"\"", 100, 105}, {"!\"#", 100, 111},  // 4 + 6 + 2 body columns in a row
        {" #", 104, 105},                                           // a space advances by the body width of "!"
        {"$#", 100, 101},     // "$" has no closing run: nothing drawn, pen unmoved
        {"\x01#", 100, 101},  // a control byte draws nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SDL_FillRect(gui.canvas, nullptr, 0);
        gui_print(gui.canvas, &f, 100, 50, c.text);
        std::vector<int> xs = lit_columns(gui.canvas, 53);
        ASSERT_FALSE(xs.empty());
        EXPECT_EQ(xs.front(), c.first);
        EXPECT_EQ(xs.back(), c.last);
        EXPECT_TRUE(lit_columns(gui.canvas, 49).empty()) << "the marker row is never copied";
    }
    // Every glyph's source pixels land in its own body; the overhang column lands left of the pen.
    SDL_FillRect(gui.canvas, nullptr, 0);
    gui_print(gui.canvas, &f, 100, 50, "!\"");
    EXPECT_EQ(at(gui.canvas, 103, 52), 1);
    EXPECT_EQ(at(gui.canvas, 104, 52), 2);
    EXPECT_EQ(at(gui.canvas, 103, 51), 9);
    // Cell forms put the pen at 8 x column, 8 x row, in their own font.
    gui.normal_font = f;
    SDL_FillRect(gui.canvas, nullptr, 0);
    gui_print_cell(3, 2, "#");
    EXPECT_EQ(at(gui.canvas, 24, 17), 3);
    EXPECT_EQ(lit_columns(gui.canvas, 17).front(), 24);
    SDL_FreeSurface(f.surface);
}

TEST_F(Gui, WindowPiecesAndInterior) {
    // Each piece a solid colour of its own at its layout size; window tile 70 x 100 in colour 100.
    const int sizes[SKIN_PIECES][2] = {{80, 40}, {80, 40}, {16, 40}, {80, 16}, {80, 16}, {80, 40}, {80, 40}, {16, 40}};
    for (int i = 0; i < SKIN_PIECES; i++) {
        gui.skin[i] = new_surface(sizes[i][0], sizes[i][1]);
        SDL_FillRect(gui.skin[i], nullptr, 10 + i);
    }
    gui.window_tile = new_surface(70, 100);
    SDL_FillRect(gui.window_tile, nullptr, 100);
    const int x = 40, y = 24, w = 260, h = 200;
    gui_draw_window(x, y, w, h, "");
    struct Probe {
        int px, py, colour;
        const char* what;
    } probes[] = {
        {x - 6, y - 22, 10 + SKIN_UPPER_LEFT, "upper-left corner"},
        {x + 74, y - 22, 10 + SKIN_UPPER, "first upper edge tile, past the corner"},
        {x + 72 + 16 * 10 + 15, y - 22, 10 + SKIN_UPPER_RIGHT, "last edge tile under the right corner"},
        {x + w - 74, y - 22, 10 + SKIN_UPPER_RIGHT, "upper-right corner"},
        {x + w + 5, y - 1, 10 + SKIN_UPPER_RIGHT, "upper-right corner, far end"},
        {x - 6, y + 18, 10 + SKIN_LEFT, "left edge below the corner"},
        {x + w + 5, y + 100, 10 + SKIN_RIGHT, "right edge"},
        {x - 6, y + h - 24, 10 + SKIN_BOTTOM_LEFT, "bottom-left corner"},
        {x + 100, y + h + 15, 10 + SKIN_BOTTOM, "bottom edge"},
        {x + w + 5, y + h + 15, 10 + SKIN_BOTTOM_RIGHT, "bottom-right corner"},
        {x + w + 6, y + 100, 0, "nothing right of the right edge"},
        {x - 7, y + 100, 0, "nothing left of the left edge"},
        {x + 1, y + 100, 10 + SKIN_LEFT, "left of the interior clip"},
        {x + 2, y + 4, 100, "interior clip corner"},
        {x + w - 3, y + h - 13, 100, "interior clip far corner"},
        {x + w - 2, y + 100, 10 + SKIN_RIGHT, "right of the interior clip"},
        {x + 100, y + h - 12, 10 + SKIN_BOTTOM, "below the interior clip"},
    };
    for (const Probe& p : probes) EXPECT_EQ(at(gui.canvas, p.px, p.py), p.colour) << p.what;
    EXPECT_EQ(gui.canvas->clip_rect.w, 320) << "clip rectangle removed";
    for (SDL_Surface* s : gui.skin) SDL_FreeSurface(s);
    SDL_FreeSurface(gui.window_tile);
}

TEST_F(Gui, BackgroundScrollWrapsWithoutAJump) {
    gui.background = new_surface(40, 40);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) at(gui.background, x, y) = uint16_t(1 + x + 40 * y);
    gui.scroll_x = gui.scroll_y = 1;
    gui_draw_background();
    EXPECT_EQ(gui.scroll_x, -320);
    EXPECT_EQ(gui.scroll_y, -240);
    // The pattern drifts right and down one pixel per call, and the wrap from 0 to -W, -H is seamless.
    for (int call = 1; call <= 400; call++) {
        gui_draw_background();
        int ox = gui.scroll_x, oy = gui.scroll_y;
        ASSERT_TRUE(ox >= -320 && ox <= 0);
        ASSERT_TRUE(oy >= -240 && oy <= 0);
        // Pixel (0, 0) shows the tile at ((-ox) mod 40, (-oy) mod 40).
        int tx = ((-ox) % 40 + 40) % 40, ty = ((-oy) % 40 + 40) % 40;
        ASSERT_EQ(at(gui.canvas, 0, 0), 1 + tx + 40 * ty) << "call " << call;
        ASSERT_EQ(at(gui.canvas, 319, 239), 1 + (tx + 319) % 40 + 40 * ((ty + 239) % 40)) << "call " << call;
    }
    // 400 calls after the first: x ran -320 .. 0 and wrapped (79 past -320), y wrapped once (159 past -240).
    EXPECT_EQ(gui.scroll_x, -320 + 79);
    EXPECT_EQ(gui.scroll_y, -240 + 159);
    SDL_FreeSurface(gui.background);
}

TEST_F(Gui, SelectionBarIsACheckerboardClippedAtTheBottom) {
    BitmapFont f = {font_strip({{0, 2}, {6, 2}}, 8, 6), {}, 0};
    font_build_glyph_table(&f);
    gui.highlight_font = f;
    struct Case {
        int row, bar_rows;
    } cases[] = {{5, 14}, {29, 8}, {30, 0}, {31, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        SDL_FillRect(gui.canvas, nullptr, 0);
        gui_print_selected(6, c.row, 20, "");
        int bar = 0;
        for (int y = 0; y < 240; y++) {
            std::vector<int> xs;
            for (int x = 0; x < 320; x++)
                if (at(gui.canvas, x, y) == 0x3333) xs.push_back(x);
            if (xs.empty()) continue;
            bar++;
            int i = y - 8 * c.row;
            ASSERT_EQ(xs.size(), 10u) << "row " << y;
            EXPECT_EQ(xs.front(), i % 2 ? 43 : 44) << "row " << y;
            EXPECT_EQ(xs.back() - xs.front(), 18);
        }
        EXPECT_EQ(bar, c.bar_rows);
    }
    // The text goes over the bar in the highlight font, at the cell.
    SDL_FillRect(gui.canvas, nullptr, 0);
    gui_print_selected(6, 5, 20, "!");
    EXPECT_EQ(at(gui.canvas, 48, 41), 1);
    EXPECT_EQ(at(gui.canvas, 47, 41), 0x3333);
    SDL_FreeSurface(f.surface);
}

TEST_F(Gui, DarkeningPerComponent) {
    struct Case {
        int r, g, b;  // 5-6-5 components
        unsigned level;
        int er, eg, eb;
    } cases[] = {
        {31, 63, 31, 0, 31, 63, 31},       {31, 63, 31, 8, 23, 55, 23}, {31, 63, 31, 31, 0, 32, 0},
        {31, 63, 31, 63, 0, 0, 0},         {10, 40, 5, 10, 0, 30, 0},   {10, 40, 5, 9, 1, 31, 0},
        {31, 63, 31, 0x10000, 31, 63, 31},  // the level is an unsigned 16-bit amount
    };
    SDL_Surface* s = new_surface(3, 2);
    for (const Case& c : cases) {
        uint16_t v = uint16_t(c.r << 11 | c.g << 5 | c.b);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < s->pitch / 2; x++) reinterpret_cast<uint16_t*>(s->pixels)[y * s->pitch / 2 + x] = v;
        gui_darken(s, c.level);
        uint16_t want = uint16_t(c.er << 11 | c.eg << 5 | c.eb);
        for (int i = 0; i < s->pitch; i++)
            ASSERT_EQ(reinterpret_cast<uint16_t*>(s->pixels)[i], want) << "word " << i << " level " << c.level;
    }
    SDL_FreeSurface(s);
}

TEST_F(Gui, ColourFile) {
    char dir[] = "/tmp/quoril-colours.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/colors.txt";
    const std::string good =
        "menu_inv_color=0x10,0x20,0x30\nmenu_win0_color=0x40,0x50,0x60\nmenu_win1_color=0x70,0x80,0x90\n"
        "menu_barra0_color=0xA0,0xB0,0xC0\nmenu_barra1_color=0xD0,0xE0,0xF0\n";
    struct Case {
        const char* name;
        std::string text;  // empty: no file
        int expect[COLOUR_SLOTS][3];
    } cases[] = {
        {"no file: the defaults", "", {{32, 32, 64}, {16, 8, 8}, {32, 16, 16}, {48, 32, 32}, {80, 64, 64}}},
        {"five lines", good, {{16, 32, 48}, {64, 80, 96}, {112, 128, 144}, {160, 176, 192}, {208, 224, 240}}},
        {"low 8 bits of 0x1FF, blank lines between",
         "menu_inv_color=0x1FF,0x20,0x130\n\n menu_win0_color=0x40,0x50,0x60\nmenu_win1_color=0x70,0x80,0x90\n"
         "menu_barra0_color=0xA0,0xB0,0xC0\nmenu_barra1_color=0xD0,0xE0,0xF0",
         {{255, 32, 48}, {64, 80, 96}, {112, 128, 144}, {160, 176, 192}, {208, 224, 240}}},
        {"a bad line: the rest keep the last values read",
         "menu_inv_color=0x10,0x20,0x30\nmenu_win0_color=0x40,0x50,0x60\nmenu_winX_color=0x70,0x80,0x90\n"
         "menu_barra0_color=0xA0,0xB0,0xC0\nmenu_barra1_color=0xD0,0xE0,0xF0\n",
         {{16, 32, 48}, {64, 80, 96}, {64, 80, 96}, {64, 80, 96}, {64, 80, 96}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(path.c_str());
        if (!c.text.empty()) {
            FILE* f = fopen(path.c_str(), "w");
            fputs(c.text.c_str(), f);
            fclose(f);
        }
        gui_read_colours(path.c_str());
        for (int i = 0; i < COLOUR_SLOTS; i++)
            EXPECT_EQ(gui.colours[i], SDL_MapRGB(gui.canvas->format, c.expect[i][0], c.expect[i][1], c.expect[i][2]))
                << "slot " << i;
    }
    unlink(path.c_str());
    rmdir(dir);
}

// gui_init in a directory whose data/ lacks one theme file, or holds a damaged one or a FIFO in its place, ends the
// process with that file's status after a line naming the file and the reason (a FIFO is not waited on).
TEST_F(Gui, ThemeImageThatCannotLoadEndsWithItsStatusAndALine) {
    enum Damage { MISSING, NOT_A_PICTURE, FIFO };
    struct Case {
        const char* file;
        Damage damage;
        int status;
        const char* reason;
    } cases[] = {
        {"font2.png", MISSING, -1, "No such file or directory"},
        {"font.png", NOT_A_PICTURE, -1, ""},
        {"font.png", FIFO, -1, "not a regular file"},
        {"mac-upper-left.png", MISSING, -3, "No such file"},
        {"mac-bottom.png", FIFO, -3, "not a regular file"},
        {"background.png", NOT_A_PICTURE, -3, ""},
        {"window.png", MISSING, -4, "No such file"},
        {"splash.png", MISSING, -6, "No such file"},
        {"splash.png", FIFO, -6, "not a regular file"},
    };
    const std::string source = QUORIL_SOURCE_DIR "/data/";
    const char* all[] = {
        "font.png",       "font2.png",     "mac-upper-left.png",  "mac-upper-right.png",  "mac-upper.png",
        "mac-left.png",   "mac-right.png", "mac-bottom-left.png", "mac-bottom-right.png", "mac-bottom.png",
        "background.png", "window.png",    "splash.png"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " damage " << c.damage);
        char dir[] = "/tmp/quoril-theme.XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        std::string data = std::string(dir) + "/data";
        mkdir(data.c_str(), 0755);
        for (const char* f : all) {
            if (std::string(f) == c.file) continue;
            ASSERT_EQ(symlink((source + f).c_str(), (data + "/" + f).c_str()), 0);
        }
        const std::string damaged = data + "/" + c.file;
        if (c.damage == NOT_A_PICTURE) {
            FILE* f = fopen(damaged.c_str(), "w");
            ASSERT_TRUE(f);
            fputs("not a picture\n", f);
            fclose(f);
        } else if (c.damage == FIFO) {
            ASSERT_EQ(mkfifo(damaged.c_str(), 0600), 0);
        }
        EXPECT_EXIT(
            {
                // gui_init makes its own canvas: the fixture's is freed, or the leak check would find it lost.
                SDL_FreeSurface(gui.canvas);
                gui.canvas = nullptr;
                dup2(2, 1);  // the line goes to standard output, which the death test does not see
                alarm(20);   // waiting on the FIFO would end here
                if (chdir(dir) != 0) exit(99);
                if (!video_set_mode(320, 240, 16, 0)) exit(98);
                gui_init();
                exit(97);
            },
            testing::ExitedWithCode(c.status & 0xFF), std::string("Can't load data/") + c.file + ": " + c.reason);
        for (const char* f : all) unlink((data + "/" + f).c_str());
        rmdir(data.c_str());
        rmdir(dir);
    }
}

namespace {

// Plays the splash while another thread pushes events after the given delay.
void splash_with_events(std::vector<SDL_Event> events, int delay_ms) {
    std::thread pusher([events, delay_ms]() mutable {
        SDL_Delay(delay_ms);
        for (SDL_Event& ev : events) SDL_PushEvent(&ev);
    });
    EXPECT_EQ(gui_splash(QUORIL_SOURCE_DIR "/data/splash.png"), 0);
    pusher.join();
}

SDL_Event event_of(int type) {
    SDL_Event ev = {};
    ev.type = Uint8(type);
    return ev;
}

bool canvas_black() {
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (at(gui.canvas, x, y)) return false;
    return true;
}

}  // namespace

TEST_F(Gui, SplashSkipAndResizeRules) {
    ASSERT_TRUE(video_set_mode(320, 240, 16, 0));
    SDL_FreeSurface(gui.canvas);
    gui.canvas = SDL_ConvertSurface(display.target, display.target->format, SDL_SWSURFACE);
    gui.background = new_surface(40, 40);
    SDL_FillRect(gui.background, nullptr, 0xFFFF);

    // A key, a button or closing the window during the first steps ends the splash after the current step: the
    // canvas stays at that step (levels 128 to 64 are black) and the background never scrolls. Closing the
    // window is passed on to the menu that follows.
    for (int type : {SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN, SDL_QUIT}) {
        SCOPED_TRACE(type);
        gui.scroll_x = gui.scroll_y = 1;
        splash_with_events({event_of(type)}, 150);
        EXPECT_EQ(gui.scroll_x, 1);
        EXPECT_TRUE(canvas_black());
        SDL_Event ev;
        bool quit = false;
        while (SDL_PollEvent(&ev)) quit = quit || ev.type == SDL_QUIT;
        EXPECT_EQ(quit, type == SDL_QUIT);
        EXPECT_EQ(quit_pending(), type == SDL_QUIT);
        quit_clear();
    }

    // A resize does not end it: it goes to the display. Nor do pointer motion, the pointer entering the window or
    // a key release: the splash runs to the end of the background fade.
    SDL_Event resize = event_of(SDL_VIDEORESIZE);
    resize.resize.w = 777;
    resize.resize.h = 555;
    gui.scroll_x = gui.scroll_y = 1;
    splash_with_events({resize, event_of(SDL_MOUSEMOTION), event_of(SDL_ACTIVEEVENT), event_of(SDL_KEYUP)}, 200);
    EXPECT_EQ(display.request_width, 777);
    EXPECT_EQ(display.request_height, 555);
    EXPECT_EQ(gui.scroll_x, -320 + 16) << "17 background steps";
    EXPECT_EQ(at(gui.canvas, 5, 5), 0xFFFF) << "the last background step is not darkened";
    SDL_FreeSurface(gui.background);
}
