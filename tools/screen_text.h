// Reads the text of the 32x24 character grid back from a picture or from screen memory, with the firmware's font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The firmware's character set: 96 glyphs (codes 32..127) of 8 rows each.
struct ScreenFont {
    uint8_t glyphs[96][8];
};

// Reads the font from a 16 KiB firmware image (plain or gzip) at 0x3D00; false when the file cannot be read.
bool screen_font_load(const char* rom_path, ScreenFont* font);
// The character whose glyph (or its inverse) is nearest to a cell pattern; '?' when none is near.
char screen_match_cell(const ScreenFont& font, const uint8_t pattern[8]);
// Text of a 6,912-byte screen (bitmap then attributes): 24 lines, trailing spaces cut, joined by '\n'.
std::string screen_text_from_memory(const ScreenFont& font, const uint8_t* screen);
// Text of a 320x240 picture of 0xRRGGBB pixels: the paper area starts at (32, 24).
std::string screen_text_from_pixels(const ScreenFont& font, const std::vector<uint32_t>& rgb, int width, int height);
