// ULA raster renderer: border and paper drawn a line at a time behind the beam, flash and the end of a frame.
#include "core/ula.h"

#include <algorithm>
#include <cstring>

#include "core/machine.h"
#include "core/memory.h"
#include "sound/sound.h"

RenderTarget* ula_target;

// Raster window, in lines and 8-pixel cells of the beam (4 T-states per cell).
enum {
    VISIBLE_FIRST_LINE = 40,
    VISIBLE_END_LINE = 280,
    PAPER_FIRST_LINE = 64,
    PAPER_END_LINE = 256,
    VISIBLE_FIRST_CELL = 2,
    VISIBLE_END_CELL = 42,
    PAPER_FIRST_CELL = 6,
    PAPER_END_CELL = 38,
    WINDOW_WIDTH = 320,
    WINDOW_HEIGHT = 240,
};

// Renderer state: the beam, the flash phase and the drawing target the tables were built for. The picture lags
// the beam by at most a line: a line is drawn when the beam leaves it, or up to the beam when something it shows
// is about to change (see ula_catch_up).
struct UlaState {
    int line = 0;                          // beam line, 0 = first line after the frame interrupt
    int cell = 0;                          // beam x / 8
    int leftover = 0;                      // T-states not yet turned into cells (0..3)
    int flash_counter = 0;                 // frames since the last flash change
    uint8_t flash_mask = 0x7F;             // 0x7F normal phase, 0xFF inverted phase
    bool drawing = true;                   // cells are drawn (frames the frameskip skips are not)
    RenderTarget* built_target = nullptr;  // target the tables were built for
    uint16_t* built_pixels = nullptr;      // its pixel memory then
    int built_pitch = 0;                   // its pitch then
    int drawn_cell = 0;                    // cells of the beam's line before this one are drawn (or not due)
    bool line_split = false;               // the beam's line was drawn in parts: its inputs changed on the way
};
UlaState ula;

namespace {

// What a visible line was last drawn from: a line drawn whole from the same inputs is the same picture.
struct LineInputs {
    uint8_t bitmap[32];
    uint8_t attributes[32];
    uint8_t border;
    uint8_t flash_mask;
    bool valid;
};
LineInputs line_inputs[VISIBLE_END_LINE - VISIBLE_FIRST_LINE];

// Whether the target takes the window: checked when the tables are built and at each frame end.
bool target_ok = false;

// Rows of the target drawn since the presentation last asked (first..end-1; none when end <= first).
int drawn_first = 0, drawn_end = 0;

// Notes that row (line - VISIBLE_FIRST_LINE) of the target was drawn.
inline void mark_drawn(int line) {
    int row = line - VISIBLE_FIRST_LINE;
    if (drawn_end <= drawn_first) {
        drawn_first = row;
        drawn_end = row + 1;
        return;
    }
    if (row < drawn_first) drawn_first = row;
    if (row >= drawn_end) drawn_end = row + 1;
}

// Display-order offsets into the memory store (bank 5) of each paper byte and its attribute.
uint32_t bitmap_table[192 * 32];
uint32_t attribute_table[192 * 32];
uint16_t colour_table[16];
// 65,536 blocks of eight pixels: attribute * 256 + bitmap byte.
uint16_t pixel_blocks[65536][8];
// A window row of each border colour: border runs are copied from it.
uint16_t border_rows[8][WINDOW_WIDTH];

// Copies cells' worth of the border colour to out.
inline void put_border(uint16_t* out, int cells) {
    memcpy(out, border_rows[machine.border_index & 7], static_cast<size_t>(cells) * 16);
}

// Maps an 8-bit channel value into a 16-bit pixel channel mask, keeping its top bits.
uint16_t map_channel(uint32_t mask, int value) {
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) shift++;
    while ((mask >> (shift + bits)) & 1) bits++;
    uint32_t v = bits >= 8 ? static_cast<uint32_t>(value) << (bits - 8) : static_cast<uint32_t>(value) >> (8 - bits);
    return static_cast<uint16_t>((v << shift) & mask);
}

// True when the target can take the 320x240 window.
bool target_usable(const RenderTarget* t) {
    return t && t->pixels && t->width >= WINDOW_WIDTH && t->height >= WINDOW_HEIGHT && t->pitch >= 2 * WINDOW_WIDTH;
}

// The display bytes of paper line y (0..191) in the shown bank: 32 bitmap bytes and their 32 attributes.
inline const uint8_t* line_bitmap(int y) { return memory_store + machine.screen_bank_offset + bitmap_table[y * 32]; }
inline const uint8_t* line_attributes(int y) {
    return memory_store + machine.screen_bank_offset + attribute_table[y * 32];
}

// The first pixel of a visible line in the target.
inline uint16_t* target_row(int line) {
    uint8_t* pixels = reinterpret_cast<uint8_t*>(ula_target->pixels);
    return reinterpret_cast<uint16_t*>(pixels + static_cast<size_t>(line - VISIBLE_FIRST_LINE) * ula_target->pitch);
}

// Draws cells first..end-1 (within the visible cells) of a visible line.
void draw_cells(int line, int first, int end) {
    mark_drawn(line);
    uint16_t* row = target_row(line);
    uint16_t* out = row + (first - VISIBLE_FIRST_CELL) * 8;
    bool paper_line = line >= PAPER_FIRST_LINE && line < PAPER_END_LINE;
    int c = first;
    int left_end = paper_line ? (end < PAPER_FIRST_CELL ? end : PAPER_FIRST_CELL) : end;
    if (c < left_end) {
        put_border(out, left_end - c);
        out += (left_end - c) * 8;
        c = left_end;
    }
    if (!paper_line || c >= end) return;
    int paper_end = end < PAPER_END_CELL ? end : PAPER_END_CELL;
    if (c < paper_end) {
        // A paper line's 32 bytes (and their attributes) follow each other in the store.
        const uint8_t* bitmap = line_bitmap(line - PAPER_FIRST_LINE) - PAPER_FIRST_CELL;
        const uint8_t* attributes = line_attributes(line - PAPER_FIRST_LINE) - PAPER_FIRST_CELL;
        const uint8_t mask = ula.flash_mask;
        for (; c < paper_end; c++, out += 8) memcpy(out, pixel_blocks[(attributes[c] & mask) * 256 + bitmap[c]], 16);
    }
    if (c < end) put_border(out, end - c);
}

// Draws the beam's line from the drawn cell up to cell end (a visible line, drawing on).
void draw_up_to(int end) {
    int a = ula.drawn_cell > VISIBLE_FIRST_CELL ? ula.drawn_cell : VISIBLE_FIRST_CELL;
    int b = end < VISIBLE_END_CELL ? end : VISIBLE_END_CELL;
    if (a < b) draw_cells(ula.line, a, b);
}

// True when the beam's line is one the picture shows and the cells are drawn.
inline bool line_drawn() {
    return target_ok && ula.drawing && ula.line >= VISIBLE_FIRST_LINE && ula.line < VISIBLE_END_LINE;
}

// Fills cells first..end-1 of a visible line with the border colour.
void fill_border(int line, int first, int end) {
    mark_drawn(line);
    uint16_t* row = target_row(line);
    put_border(row + (first - VISIBLE_FIRST_CELL) * 8, end - first);
}

// The beam leaves its line: draws what is left of it. A line drawn whole gets only the parts whose inputs
// differ from the last time: its paper, its border, both or neither.
void finish_line() {
    if (!line_drawn()) return;
    LineInputs& last = line_inputs[ula.line - VISIBLE_FIRST_LINE];
    if (ula.line_split) {
        draw_up_to(VISIBLE_END_CELL);
        last.valid = false;
        return;
    }
    bool border_same = last.valid && last.border == machine.border_index;
    if (ula.line < PAPER_FIRST_LINE || ula.line >= PAPER_END_LINE) {
        if (!border_same) fill_border(ula.line, VISIBLE_FIRST_CELL, VISIBLE_END_CELL);
    } else {
        const uint8_t* bitmap = line_bitmap(ula.line - PAPER_FIRST_LINE);
        const uint8_t* attributes = line_attributes(ula.line - PAPER_FIRST_LINE);
        bool paper_same = last.valid && last.flash_mask == ula.flash_mask && !memcmp(last.bitmap, bitmap, 32) &&
                          !memcmp(last.attributes, attributes, 32);
        if (!paper_same) {
            draw_cells(ula.line, PAPER_FIRST_CELL, PAPER_END_CELL);
            memcpy(last.bitmap, bitmap, 32);
            memcpy(last.attributes, attributes, 32);
            last.flash_mask = ula.flash_mask;
        }
        if (!border_same) {
            fill_border(ula.line, VISIBLE_FIRST_CELL, PAPER_FIRST_CELL);
            fill_border(ula.line, PAPER_END_CELL, VISIBLE_END_CELL);
        }
    }
    last.border = machine.border_index;
    last.valid = true;
}

// ULA read, 0xFF when it ended in the border; unchanged when it passed no visible cell.
inline void latch_cells(int first, int end) {
    int a = first > VISIBLE_FIRST_CELL ? first : VISIBLE_FIRST_CELL;
    int b = end < VISIBLE_END_CELL ? end : VISIBLE_END_CELL;
    if (a >= b) return;
    int last = b - 1;
    if (ula.line >= PAPER_FIRST_LINE && ula.line < PAPER_END_LINE && last >= PAPER_FIRST_CELL && last < PAPER_END_CELL)
        machine.bus_latch = line_attributes(ula.line - PAPER_FIRST_LINE)[last - PAPER_FIRST_CELL];
    else
        machine.bus_latch = 0xFF;
}

// Frame end: the beam back to line 0, frame_done set, the flash phase counted.
void end_frame() {
    ula.line = 0;
    target_ok = target_usable(ula_target);
    machine.frame_done = 1;
    machine.frames++;
    if (++ula.flash_counter >= 16) {
        ula.flash_counter = 0;
        ula.flash_mask ^= 0x80;
    }
}

// True when the target or its pixel memory is not the one the tables were built for.
bool target_changed() {
    return ula_target != ula.built_target ||
           (ula_target && (ula_target->pixels != ula.built_pixels || ula_target->pitch != ula.built_pitch));
}

}  // namespace

void build_render_tables(RenderTarget* target) {
    ula_target = target;
    ula.built_target = target;
    ula.built_pixels = target ? target->pixels : nullptr;
    ula.built_pitch = target ? target->pitch : 0;

    const uint32_t bank5 = STORE_RAM_OFFSET + 5 * PAGE_SIZE_16K;
    for (int y = 0; y < 192; y++) {
        int t = y >> 6, r = (y >> 3) & 7, p = y & 7;
        for (int c = 0; c < 32; c++) {
            bitmap_table[32 * y + c] = bank5 + 2048 * t + 256 * p + 32 * r + c;
            attribute_table[32 * y + c] = bank5 + 0x1800 + 256 * t + 32 * r + c;
        }
    }

    uint32_t rm = target ? target->rmask : 0xF800, gm = target ? target->gmask : 0x07E0,
             bm = target ? target->bmask : 0x001F;
    for (int i = 0; i < 16; i++) {
        int level = i >= 8 ? 255 : 192;
        int r = (i & 2) ? level : 0, g = (i & 4) ? level : 0, b = (i & 1) ? level : 0;
        colour_table[i] = static_cast<uint16_t>(map_channel(rm, r) | map_channel(gm, g) | map_channel(bm, b));
    }
    for (int a = 0; a < 256; a++) {
        int bright = (a & 0x40) ? 8 : 0;
        uint16_t ink = colour_table[(a & 7) + bright], paper = colour_table[((a >> 3) & 7) + bright];
        if (a & 0x80) {
            uint16_t t = ink;
            ink = paper;
            paper = t;
        }
        for (int b = 0; b < 256; b++)
            for (int i = 0; i < 8; i++) pixel_blocks[a * 256 + b][i] = ((b >> (7 - i)) & 1) ? ink : paper;
    }
    // A border cell is the ink of attribute 0x10 + colour on a full byte.
    for (int c = 0; c < 8; c++)
        std::fill(border_rows[c], border_rows[c] + WINDOW_WIDTH, pixel_blocks[(0x10 + c) * 256 + 0xFF][0]);

    ula.line = 0;
    ula.cell = 0;
    ula.leftover = 0;
    ula.flash_counter = 0;
    ula.flash_mask = 0x7F;
    ula.drawn_cell = 0;
    ula.line_split = false;
    ula_redraw();
    target_ok = target_usable(target);
    machine.border_index = static_cast<uint8_t>((machine.last_fe_out & 7) + 0x10);  // the border of the last 0xFE write
    machine.frame_done = 0;
    sound_reset_buffers();
}

void ula_redraw() {
    for (LineInputs& l : line_inputs) l.valid = false;
}

bool ula_take_drawn_rows(int* first, int* end) {
    bool any = drawn_end > drawn_first;
    *first = any ? drawn_first : 0;
    *end = any ? drawn_end : 0;
    drawn_first = drawn_end = 0;
    return any;
}

void ula_catch_up() {
    if (ula.drawn_cell >= ula.cell) return;
    if (ula.cell > VISIBLE_FIRST_CELL && ula.drawn_cell < VISIBLE_END_CELL) {
        if (line_drawn()) draw_up_to(ula.cell);
        ula.line_split = true;  // the rest of the line is drawn from where the beam stands now
    }
    ula.drawn_cell = ula.cell;
}

void ula_screen_written(uint32_t offset) {
    // Only a byte of the beam's paper line, in a column the beam has passed and the picture not yet drawn,
    // shows a different value from the one the ULA read.
    int y = ula.line - PAPER_FIRST_LINE;
    if (y < 0 || y >= 192 || ula.drawn_cell >= ula.cell) return;
    int column = static_cast<int>(offset & 31);
    int cell = column + PAPER_FIRST_CELL;
    if (cell < ula.drawn_cell || cell >= ula.cell) return;
    bool on_line;
    if (offset < 0x1800)
        on_line = bitmap_table[y * 32 + column] - (STORE_RAM_OFFSET + 5 * PAGE_SIZE_16K) == offset;
    else
        on_line = attribute_table[y * 32 + column] - (STORE_RAM_OFFSET + 5 * PAGE_SIZE_16K) == offset;
    if (on_line) ula_catch_up();
}

// The bus latch after the beam passed cells first..end-1 of its line: the attribute of the last paper cell the
void ula_render_slice(int tstates) {
    if (target_changed()) build_render_tables(ula_target);
    int n = tstates + ula.leftover;
    if (n < 4) {
        ula.leftover = n < 0 ? 0 : n;
        return;
    }
    int cells = n >> 2;
    ula.leftover = n & 3;
    const int line_cells = memory.tstates_per_line / 4;  // 8 pixels per 4 T-states
    while (cells > 0) {
        int k = line_cells - ula.cell;
        if (k > cells) k = cells;
        int end = ula.cell + k;
        bool visible = line_drawn();
        if (visible) latch_cells(ula.cell, end);
        cells -= k;
        ula.cell = end;
        if (ula.cell >= line_cells) {
            if (visible) finish_line();
            ula.cell = 0;
            ula.drawn_cell = 0;
            ula.line_split = false;
            if (++ula.line >= memory.lines_per_frame) end_frame();
        }
    }
}

void ula_set_drawing(bool on) {
    ula_catch_up();
    ula.drawing = on;
}

int ula_frame_tstate() { return ula.line * memory.tstates_per_line + ula.cell * 4 + ula.leftover; }

void ula_set_frame_tstate(int tstate) {
    ula.line = tstate / memory.tstates_per_line;
    ula.cell = tstate % memory.tstates_per_line / 4;
    ula.leftover = tstate % 4;
}

size_t ula_state_size() { return sizeof ula; }
void ula_state_save(uint8_t* out) { memcpy(out, &ula, sizeof ula); }
void ula_state_restore(const uint8_t* in) {
    // The drawing target is the host's, not the machine's: it stays as it is.
    UlaState kept = ula;
    memcpy(&ula, in, sizeof ula);
    ula.built_target = kept.built_target;
    ula.built_pixels = kept.built_pixels;
    ula.built_pitch = kept.built_pitch;
}
