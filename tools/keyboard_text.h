// Types text on the emulated keyboard: each character as a key chord, held and released for a few frames.
#pragma once

#include <string>
#include <vector>

// Frames a typed key is held, and released before the next one. The ROM takes a key that comes back
// within five frames of its release for the same, still held key, so a key typed twice in a row
// waits TYPER_REPEAT_GAP_FRAMES instead.
enum { TYPER_HOLD_FRAMES = 3, TYPER_GAP_FRAMES = 3, TYPER_REPEAT_GAP_FRAMES = 6 };

// Up to two keys pressed together: half-row (0..7, -1 none) and bit mask in it.
struct KeyChord {
    int row[2];
    int mask[2];
};

// The keys of one character, or false for a character the keyboard cannot type.
bool typer_chord(char c, KeyChord* out);
// Turns "\n" escapes (backslash n) into ENTER and checks every character; false on one that cannot be typed.
bool typer_parse(const char* text, std::string* out);
// Starts typing text (already parsed) from frame start_frame on.
void typer_start(const std::string& text, int start_frame);
// Sets the keyboard matrix for a frame number; call once per frame, in order.
void typer_frame(int frame);
// First frame after the last key's release.
int typer_end_frame();
