// Typing on the emulated keyboard: ASCII to Spectrum key chords, and a held/released schedule per frame.
#include "tools/keyboard_text.h"

#include "core/machine.h"

namespace {

// Key positions: half-row and bit of every key but the two shifts.
struct KeyPosition {
    char key;
    int row, bit;
};
// Lower case only, since typer_chord folds capitals before the lookup; '\n' stands for ENTER.
const KeyPosition key_positions[] = {
    {'z', 0, 1}, {'x', 0, 2}, {'c', 0, 3}, {'v', 0, 4}, {'a', 1, 0}, {'s', 1, 1},  {'d', 1, 2}, {'f', 1, 3},
    {'g', 1, 4}, {'q', 2, 0}, {'w', 2, 1}, {'e', 2, 2}, {'r', 2, 3}, {'t', 2, 4},  {'1', 3, 0}, {'2', 3, 1},
    {'3', 3, 2}, {'4', 3, 3}, {'5', 3, 4}, {'0', 4, 0}, {'9', 4, 1}, {'8', 4, 2},  {'7', 4, 3}, {'6', 4, 4},
    {'p', 5, 0}, {'o', 5, 1}, {'i', 5, 2}, {'u', 5, 3}, {'y', 5, 4}, {'\n', 6, 0}, {'l', 6, 1}, {'k', 6, 2},
    {'j', 6, 3}, {'h', 6, 4}, {' ', 7, 0}, {'m', 7, 2}, {'n', 7, 3}, {'b', 7, 4},
};
enum { CAPS_ROW = 0, CAPS_BIT = 0, SYMBOL_ROW = 7, SYMBOL_BIT = 1 };

// Symbols printed on the keys, reached through SYMBOL SHIFT.
const char symbol_keys[][2] = {
    {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'&', '6'}, {'\'', '7'}, {'(', '8'},
    {')', '9'}, {'_', '0'}, {'<', 'r'}, {'>', 't'}, {';', 'o'}, {'"', 'p'}, {'^', 'h'},  {'-', 'j'},
    {'+', 'k'}, {'=', 'l'}, {':', 'z'}, {'?', 'c'}, {'/', 'v'}, {'*', 'b'}, {',', 'n'},  {'.', 'm'},
};

// Leaves row and bit unset when the key is not in the table, so they may be read only after true.
bool key_position(char key, int* row, int* bit) {
    for (const KeyPosition& k : key_positions)
        if (k.key == key) {
            *row = k.row;
            *bit = k.bit;
            return true;
        }
    return false;
}

}  // namespace

// Reduces the character to a base key plus an optional shift and looks up the base key. Slot 0
// holds the character's own key and slot 1 the shift: '?' becomes 'c' with SYMBOL SHIFT, so rows 0
// and 7 with masks 8 and 2.
bool typer_chord(char c, KeyChord* out) {
    int row, bit;
    // typer_frame ignores the result, so rows left at -1 are what makes an unknown character press
    // nothing.
    out->row[0] = out->row[1] = -1;
    out->mask[0] = out->mask[1] = 0;
    char key = c;
    int shift_row = -1, shift_bit = 0;
    if (c >= 'A' && c <= 'Z') {
        key = static_cast<char>(c - 'A' + 'a');
        shift_row = CAPS_ROW;
        shift_bit = CAPS_BIT;
    } else {
        for (const auto& s : symbol_keys)
            if (s[0] == c) {
                key = s[1];
                shift_row = SYMBOL_ROW;
                shift_bit = SYMBOL_BIT;
            }
    }
    if (!key_position(key, &row, &bit)) return false;
    out->row[0] = row;
    out->mask[0] = 1 << bit;
    if (shift_row >= 0) {
        out->row[1] = shift_row;
        out->mask[1] = 1 << shift_bit;
    }
    return true;
}

bool typer_parse(const char* text, std::string* out) {
    out->clear();
    for (const char* p = text; *p; p++) {
        char c = *p;
        // A backslash before anything but n falls through and is rejected, as no key carries it.
        // On failure out keeps the characters accepted so far.
        if (c == '\\' && p[1] == 'n') {
            c = '\n';
            p++;
        }
        KeyChord chord;
        if (!typer_chord(c, &chord)) return false;
        out->push_back(c);
    }
    return true;
}

namespace {

// Typing schedule: the frame at which each character's keys go down.
struct TyperState {
    std::string text;
    // Parallel to text: entry i is the press frame of character i.
    std::vector<int> press_frames;
    int end_frame;
};
TyperState typer;

}  // namespace

// Works out the whole schedule in advance and replaces any earlier one. "aab" from frame 100
// presses at 100, 109 and 115 and ends at 121: a press normally takes 3 + 3 frames, and the
// repeated 'a' waits 3 more.
void typer_start(const std::string& text, int start_frame) {
    typer.text = text;
    typer.press_frames.clear();
    int frame = start_frame;
    for (size_t i = 0; i < text.size(); i++) {
        KeyChord now, before;
        typer_chord(text[i], &now);
        // Only the main key is compared, so "aA" or "1!" also counts as a repeat; the shift makes
        // no difference to the longer gap.
        if (i > 0 && typer_chord(text[i - 1], &before) && before.row[0] == now.row[0] && before.mask[0] == now.mask[0])
            frame += TYPER_REPEAT_GAP_FRAMES - TYPER_GAP_FRAMES;
        typer.press_frames.push_back(frame);
        frame += TYPER_HOLD_FRAMES + TYPER_GAP_FRAMES;
    }
    typer.end_frame = frame;
}

// Presses and releases happen on exact frame matches, so a skipped frame number loses a press or
// leaves a key down.
void typer_frame(int frame) {
    for (size_t i = 0; i < typer.text.size(); i++) {
        int pressed = typer.press_frames[i];
        if (frame != pressed && frame != pressed + TYPER_HOLD_FRAMES) continue;
        KeyChord chord;
        typer_chord(typer.text[i], &chord);
        uint8_t masks[8] = {};
        for (int k = 0; k < 2; k++)
            if (chord.row[k] >= 0) masks[chord.row[k]] |= static_cast<uint8_t>(chord.mask[k]);
        // The same masks go out twice: with true on the press frame and with false
        // TYPER_HOLD_FRAMES later.
        machine_press_keys(masks, frame == pressed);
    }
}

// Empty text gives 0, whatever start frame was passed.
int typer_end_frame() { return typer.text.empty() ? 0 : typer.end_frame; }
