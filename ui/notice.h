// On-screen notices: a short line of text drawn over the running picture for about two seconds.
#pragma once

#include <SDL.h>
#include <cstdint>

enum { NOTICE_TEXT_SIZE = 96, NOTICE_SHOW_MS = 2000 };

// The notice shown, if any.
struct NoticeState {
    char text[NOTICE_TEXT_SIZE];  // empty when none is shown
    uint32_t until;               // millisecond clock at which it goes
};
extern NoticeState notice;

// Shows a notice (printf-style), replacing the one shown; it is also written to standard output.
void notice_show(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Draws the shown notice over the picture on a surface (a band at the top, the theme's normal font), and forgets it
// once its time is up; call after the picture is drawn and before it is presented.
void notice_draw(SDL_Surface* surface);
// Draws a line of text in the notices' look at (x, y): a black band from x to the surface's right edge, the text
// inside it; for other short state lines over the picture.
void notice_draw_text(SDL_Surface* surface, int x, int y, const char* text);
// The shown notice's text, or null when none is shown now.
const char* notice_text();
