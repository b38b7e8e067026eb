// Screen-text decoding: cells classified against their two colours and matched to the firmware's glyphs.
#include "tools/screen_text.h"

#include <zlib.h>
#include <cstdlib>

namespace {

// Turns a screen of 24 rows by 32 cells into text, from display memory or from an RGB picture.
// Both routes reduce a cell to eight row bytes, leftmost pixel in the top bit, and match them
// against 96 glyphs taken from a ROM image, so the font has to be loaded first. The rows are then
// joined with newlines.
enum { FONT_OFFSET = 0x3D00, MAX_MISMATCH = 6 };

}  // namespace

bool screen_font_load(const char* rom_path, ScreenFont* font) {
    gzFile f = gzopen(rom_path, "rb");
    if (!f) return false;
    static uint8_t rom[16384];
    int got = gzread(f, rom, sizeof rom);
    gzclose(f);
    // FONT_OFFSET + 768 is 16384, the whole buffer, so a short file and a read error (-1) both
    // fail here, before font is touched.
    if (got < FONT_OFFSET + 768) return false;
    for (int g = 0; g < 96; g++)
        for (int r = 0; r < 8; r++) font->glyphs[g][r] = rom[FONT_OFFSET + 8 * g + r];
    return true;
}

namespace {

int bits_set(uint32_t v) { return __builtin_popcount(v); }

}  // namespace

// Counts differing pixels against each glyph and its inverse, so inverse video reads as the same
// character. The two counts add up to 64: 60 plain mismatches mean 4 inverse ones, which is
// accepted. On a tie the lowest code wins.
char screen_match_cell(const ScreenFont& font, const uint8_t pattern[8]) {
    int best = 99, best_code = '?';
    for (int g = 0; g < 96; g++) {
        int plain = 0, inverse = 0;
        for (int r = 0; r < 8; r++) {
            plain += bits_set(static_cast<uint8_t>(pattern[r] ^ font.glyphs[g][r]));
            // The cast drops the high bits that ~ sets after promotion to int; they would add 24
            // to every row's count.
            inverse += bits_set(static_cast<uint8_t>(pattern[r] ^ ~font.glyphs[g][r]));
        }
        int d = plain < inverse ? plain : inverse;
        if (d < best) {
            best = d;
            best_code = 32 + g;
        }
    }
    return best <= MAX_MISMATCH ? static_cast<char>(best_code) : '?';
}

namespace {

// Appends a line with its trailing spaces cut.
void add_line(std::string* text, const std::string& line) {
    size_t end = line.find_last_not_of(' ');
    // Blank rows before the first text leave no newline, so a line's index in the result need not
    // be its screen row. Later blank rows do leave empty lines.
    if (!text->empty()) text->push_back('\n');
    if (end != std::string::npos) text->append(line, 0, end + 1);
}

}  // namespace

std::string screen_text_from_memory(const ScreenFont& font, const uint8_t* screen) {
    std::string text;
    for (int row = 0; row < 24; row++) {
        std::string line;
        for (int col = 0; col < 32; col++) {
            uint8_t pattern[8];
            // Display memory runs in thirds of 2048 bytes, with a cell's pixel rows 256 apart. Row
            // 9, column 5, pixel row 2 is 2048 + 512 + 32 + 5 = 2597.
            for (int p = 0; p < 8; p++) pattern[p] = screen[2048 * (row / 8) + 256 * p + 32 * (row % 8) + col];
            line.push_back(screen_match_cell(font, pattern));
        }
        add_line(&text, line);
    }
    return text;
}

namespace {

int colour_distance(uint32_t a, uint32_t b) {
    return abs(static_cast<int>(a >> 16 & 255) - static_cast<int>(b >> 16 & 255)) +
           abs(static_cast<int>(a >> 8 & 255) - static_cast<int>(b >> 8 & 255)) +
           abs(static_cast<int>(a & 255) - static_cast<int>(b & 255));
}

}  // namespace

std::string screen_text_from_pixels(const ScreenFont& font, const std::vector<uint32_t>& rgb, int width, int height) {
    std::string text;
    if (width < 320 || height < 240 || rgb.size() < static_cast<size_t>(width) * height) return text;
    for (int row = 0; row < 24; row++) {
        std::string line;
        for (int col = 0; col < 32; col++) {
            // The 256x192 text area sits inside borders of 32 pixels at the left and 24 at the
            // top; anything beyond 320x240 is ignored.
            const uint32_t* cell = &rgb[static_cast<size_t>(24 + 8 * row) * width + 32 + 8 * col];
            // The cell's two colours: the pixel farthest from the first, and the one farthest from that.
            uint32_t a = cell[0], b = a;
            for (int pass = 0; pass < 2; pass++) {
                int far = -1;
                uint32_t from = pass == 0 ? a : b, pick = from;
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++) {
                        uint32_t c = cell[y * width + x];
                        int d = colour_distance(from, c);
                        if (d > far) {
                            far = d;
                            pick = c;
                        }
                    }
                if (pass == 0)
                    b = pick;
                else
                    a = pick;
            }
            // Nearly equal colours count as one, so slight noise in an empty cell is not split
            // into a pattern.
            if (colour_distance(a, b) < 60) {
                line.push_back(' ');
                continue;
            }
            uint8_t pattern[8];
            for (int y = 0; y < 8; y++) {
                pattern[y] = 0;
                for (int x = 0; x < 8; x++) {
                    uint32_t c = cell[y * width + x];
                    // Which of a and b is the ink is unknown here; a swap only inverts the
                    // pattern, and the matcher accepts both.
                    if (colour_distance(c, b) < colour_distance(c, a)) pattern[y] |= static_cast<uint8_t>(0x80 >> x);
                }
            }
            line.push_back(screen_match_cell(font, pattern));
        }
        add_line(&text, line);
    }
    return text;
}
