// On-screen notices: a band over the top of the picture with one line in the theme's normal font.
#include "ui/notice.h"

#include <SDL_image.h>

#include <cstdarg>
#include <cstdio>

#include "ui/gui.h"

NoticeState notice;

namespace {

enum { BAND_Y = 8, BAND_HEIGHT = 14, TEXT_X = 12, TEXT_Y = 3 };  // text places within the band

// The theme's normal font; before the theme is loaded (start-up skipped the menu) the same image read here.
BitmapFont* notice_font(SDL_Surface* surface) {
    if (gui.normal_font.surface) return &gui.normal_font;
    static BitmapFont own;
    static bool tried;
    if (!tried) {
        tried = true;
        SDL_Surface* raw = IMG_Load("./data/font.png");
        if (raw) {
            own.surface = SDL_ConvertSurface(raw, surface->format, SDL_SWSURFACE);
            SDL_FreeSurface(raw);
        }
        if (own.surface) {
            SDL_SetColorKey(own.surface, SDL_SRCCOLORKEY, SDL_MapRGB(own.surface->format, 0, 0, 0));
            font_build_glyph_table(&own);
        }
    }
    return own.surface ? &own : nullptr;
}

}  // namespace

void notice_show(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(notice.text, sizeof notice.text, format, args);
    va_end(args);
    notice.until = SDL_GetTicks() + NOTICE_SHOW_MS;
    printf("%s\n", notice.text);
    fflush(stdout);
}

const char* notice_text() {
    if (notice.text[0] && static_cast<int32_t>(notice.until - SDL_GetTicks()) <= 0) notice.text[0] = 0;
    return notice.text[0] ? notice.text : nullptr;
}

void notice_draw_text(SDL_Surface* surface, int x, int y, const char* text) {
    if (!surface || !text || x >= surface->w) return;
    SDL_Rect band = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(surface->w - x), BAND_HEIGHT};
    SDL_FillRect(surface, &band, SDL_MapRGB(surface->format, 0, 0, 0));
    gui_print(surface, notice_font(surface), x + TEXT_X, y + TEXT_Y, text);
}

void notice_draw(SDL_Surface* surface) {
    const char* text = notice_text();
    if (text) notice_draw_text(surface, 0, BAND_Y, text);
}
