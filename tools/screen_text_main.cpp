// screen-text: prints the text shown in the paper area of a 320x240 screenshot, read with the firmware's font.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/png_file.h"
#include "tools/screen_text.h"

namespace {

int usage() {
    fprintf(stderr,
            "usage: screen-text FILE.png [--rom ROM_IMAGE]\n"
            "  prints the 32x24 character grid of a 320x240 picture (default ROM data/spectrum.rom.gz)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* png = nullptr;
    const char* rom = "data/spectrum.rom.gz";
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--rom") && i + 1 < argc)
            rom = argv[++i];
        else if (argv[i][0] == '-' || png)
            return usage();
        else
            png = argv[i];
    }
    if (!png) return usage();
    ScreenFont font;
    if (!screen_font_load(rom, &font)) {
        fprintf(stderr, "screen-text: cannot read the font from %s\n", rom);
        return 1;
    }
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!png_read_rgb(png, &pixels, &w, &h)) {
        fprintf(stderr, "screen-text: cannot read %s\n", png);
        return 1;
    }
    if (w != 320 || h != 240) {
        fprintf(stderr, "screen-text: %s is %dx%d, not 320x240\n", png, w, h);
        return 1;
    }
    std::string text = screen_text_from_pixels(font, pixels, w, h);
    // Code 127 is the copyright sign in the firmware's character set.
    for (char c : text) {
        if (c == 127)
            fputs("\xC2\xA9", stdout);
        else
            putchar(c);
    }
    putchar('\n');
    return 0;
}
