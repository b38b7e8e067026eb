#!/usr/bin/python3
"""Draws the project's own pictures of the virtual keyboard and the tape panel shown over the emulation.

Usage: make_overlays.py DATA_DIR
Writes vkbd.png, key0..39.png, vtape0..2.png, vnumbers.png and vtkey0..5.png into DATA_DIR; a file that is
already there is left alone. Every pixel is drawn here from the hand-made pixel fonts below.
The key and button rectangles are the ones the program highlights: keep them in step with ui/overlay.cpp
(tests/overlay_test.cpp checks the prepared pictures against its table).
"""
import os
import sys

from PIL import Image, ImageDraw

# Palette: the black case and blue-grey rubber keys of the 48K machine with its red and green legends, framed
# in the menus' night blue and steel, amber for what a button does, and the four colours of the stripe.
CLEAR = (0, 0, 0, 0)
CASE = (16, 18, 28, 255)
CASE_RIM = (120, 138, 172, 255)
CASE_LIGHT = (40, 48, 70, 255)
PANEL = (30, 37, 56, 255)
KEY = (96, 103, 118, 255)
KEY_TOP = (136, 143, 160, 255)
KEY_SHADE = (52, 55, 64, 255)
WHITE = (240, 240, 236, 255)
RED = (255, 86, 72, 255)
CAP_RED = (255, 128, 112, 255)  # red that still reads on the small grey caps
GREEN = (92, 214, 110, 255)
AMBER = (255, 200, 87, 255)
DIM = (150, 154, 166, 255)
STRIPE = [(226, 56, 56, 255), (242, 190, 46, 255), (58, 178, 100, 255), (52, 166, 214, 255)]
SPECTRUM_COLOURS = [(0, 0, 0, 255), (70, 110, 255, 255), (255, 70, 70, 255), (255, 90, 255, 255),
                    (70, 230, 70, 255), (70, 230, 230, 255), (240, 230, 60, 255), (255, 255, 255, 255)]

# Letters and digits five pixels high for the small key caps and captions; most are three wide, M N Q W wider.
SMALL = {
    'A': ['.#.', '#.#', '###', '#.#', '#.#'], 'B': ['##.', '#.#', '##.', '#.#', '##.'],
    'C': ['.##', '#..', '#..', '#..', '.##'], 'D': ['##.', '#.#', '#.#', '#.#', '##.'],
    'E': ['###', '#..', '##.', '#..', '###'], 'F': ['###', '#..', '##.', '#..', '#..'],
    'G': ['.##', '#..', '#.#', '#.#', '.##'], 'H': ['#.#', '#.#', '###', '#.#', '#.#'],
    'I': ['###', '.#.', '.#.', '.#.', '###'], 'J': ['..#', '..#', '..#', '#.#', '.#.'],
    'K': ['#.#', '#.#', '##.', '#.#', '#.#'], 'L': ['#..', '#..', '#..', '#..', '###'],
    'M': ['#...#', '##.##', '#.#.#', '#...#', '#...#'], 'N': ['#..#', '##.#', '#.##', '#..#', '#..#'],
    'O': ['.#.', '#.#', '#.#', '#.#', '.#.'], 'P': ['##.', '#.#', '##.', '#..', '#..'],
    'Q': ['.##.', '#..#', '#..#', '#.#.', '.#.#'], 'R': ['##.', '#.#', '##.', '#.#', '#.#'],
    'S': ['.##', '#..', '.#.', '..#', '##.'], 'T': ['###', '.#.', '.#.', '.#.', '.#.'],
    'U': ['#.#', '#.#', '#.#', '#.#', '###'], 'V': ['#.#', '#.#', '#.#', '#.#', '.#.'],
    'W': ['#...#', '#...#', '#.#.#', '##.##', '#...#'], 'X': ['#.#', '#.#', '.#.', '#.#', '#.#'],
    'Y': ['#.#', '#.#', '.#.', '.#.', '.#.'], 'Z': ['###', '..#', '.#.', '#..', '###'],
    '0': ['###', '#.#', '#.#', '#.#', '###'], '1': ['.#.', '##.', '.#.', '.#.', '###'],
    '2': ['##.', '..#', '.#.', '#..', '###'], '3': ['##.', '..#', '.#.', '..#', '##.'],
    '4': ['#.#', '#.#', '###', '..#', '..#'], '5': ['###', '#..', '##.', '..#', '##.'],
    '6': ['.##', '#..', '###', '#.#', '###'], '7': ['###', '..#', '.#.', '.#.', '.#.'],
    '8': ['###', '#.#', '###', '#.#', '###'], '9': ['###', '#.#', '###', '..#', '##.'],
    ' ': ['...', '...', '...', '...', '...'],
}

# Glyphs seven pixels high (five wide, the copyright sign seven) for the enlarged keys and the button labels.
FONT_ROWS = {
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'B': ['####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'],
    'C': ['.###.', '#...#', '#....', '#....', '#....', '#...#', '.###.'],
    'D': ['####.', '#...#', '#...#', '#...#', '#...#', '#...#', '####.'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'F': ['#####', '#....', '#....', '####.', '#....', '#....', '#....'],
    'G': ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.####'],
    'H': ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'I': ['.###.', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'J': ['..###', '...#.', '...#.', '...#.', '...#.', '#..#.', '.##..'],
    'K': ['#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'],
    'L': ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
    'M': ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
    'N': ['#...#', '#...#', '##..#', '#.#.#', '#..##', '#...#', '#...#'],
    'O': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'P': ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
    'Q': ['.###.', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#'],
    'R': ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
    'S': ['.####', '#....', '#....', '.###.', '....#', '....#', '####.'],
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'U': ['#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'V': ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'W': ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '#.#.#', '.#.#.'],
    'X': ['#...#', '#...#', '.#.#.', '..#..', '.#.#.', '#...#', '#...#'],
    'Y': ['#...#', '#...#', '.#.#.', '..#..', '..#..', '..#..', '..#..'],
    'Z': ['#####', '....#', '...#.', '..#..', '.#...', '#....', '#####'],
    '0': ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
    '1': ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    '2': ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
    '3': ['#####', '...#.', '..#..', '...#.', '....#', '#...#', '.###.'],
    '4': ['...#.', '..##.', '.#.#.', '#..#.', '#####', '...#.', '...#.'],
    '5': ['#####', '#....', '####.', '....#', '....#', '#...#', '.###.'],
    '6': ['..##.', '.#...', '#....', '####.', '#...#', '#...#', '.###.'],
    '7': ['#####', '....#', '...#.', '..#..', '.#...', '.#...', '.#...'],
    '8': ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
    '9': ['.###.', '#...#', '#...#', '.####', '....#', '...#.', '.##..'],
    ' ': ['.....'] * 7,
    '!': ['..#..', '..#..', '..#..', '..#..', '..#..', '.....', '..#..'],
    '@': ['.###.', '#...#', '#.###', '#.#.#', '#.###', '#....', '.####'],
    '#': ['.#.#.', '.#.#.', '#####', '.#.#.', '#####', '.#.#.', '.#.#.'],
    '$': ['..#..', '.####', '#.#..', '.###.', '..#.#', '####.', '..#..'],
    '%': ['##...', '##..#', '...#.', '..#..', '.#...', '#..##', '...##'],
    '&': ['.##..', '#..#.', '#.#..', '.#...', '#.#.#', '#..#.', '.##.#'],
    "'": ['..#..', '..#..', '.#...', '.....', '.....', '.....', '.....'],
    '(': ['...#.', '..#..', '.#...', '.#...', '.#...', '..#..', '...#.'],
    ')': ['.#...', '..#..', '...#.', '...#.', '...#.', '..#..', '.#...'],
    '_': ['.....', '.....', '.....', '.....', '.....', '.....', '#####'],
    '<': ['...#.', '..#..', '.#...', '#....', '.#...', '..#..', '...#.'],
    '>': ['.#...', '..#..', '...#.', '....#', '...#.', '..#..', '.#...'],
    '=': ['.....', '.....', '#####', '.....', '#####', '.....', '.....'],
    '"': ['.#.#.', '.#.#.', '.#.#.', '.....', '.....', '.....', '.....'],
    ';': ['.....', '..#..', '..#..', '.....', '..#..', '..#..', '.#...'],
    ':': ['.....', '..#..', '..#..', '.....', '..#..', '..#..', '.....'],
    '?': ['.###.', '#...#', '....#', '...#.', '..#..', '.....', '..#..'],
    '/': ['.....', '....#', '...#.', '..#..', '.#...', '#....', '.....'],
    '\\': ['.....', '#....', '.#...', '..#..', '...#.', '....#', '.....'],
    '*': ['.....', '..#..', '#.#.#', '.###.', '#.#.#', '..#..', '.....'],
    ',': ['.....', '.....', '.....', '.....', '..#..', '..#..', '.#...'],
    '.': ['.....', '.....', '.....', '.....', '.....', '.##..', '.##..'],
    '+': ['.....', '..#..', '..#..', '#####', '..#..', '..#..', '.....'],
    '-': ['.....', '.....', '.....', '#####', '.....', '.....', '.....'],
    '~': ['.....', '.....', '.#...', '#.#.#', '...#.', '.....', '.....'],
    '|': ['..#..', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    '{': ['...##', '..#..', '..#..', '.#...', '..#..', '..#..', '...##'],
    '}': ['##...', '..#..', '..#..', '...#.', '..#..', '..#..', '##...'],
    '[': ['.###.', '.#...', '.#...', '.#...', '.#...', '.#...', '.###.'],
    ']': ['.###.', '...#.', '...#.', '...#.', '...#.', '...#.', '.###.'],
    '£': ['..##.', '.#..#', '.#...', '###..', '.#...', '.#..#', '#.##.'],
    '©': ['.#####.', '#.....#', '#.###.#', '#.#...#', '#.###.#', '#.....#', '.#####.'],
    '^': ['..#..', '.###.', '#.#.#', '..#..', '..#..', '..#..', '..#..'],  # arrow up
    'v': ['..#..', '..#..', '..#..', '..#..', '#.#.#', '.###.', '..#..'],  # arrow down
    '{<}': ['.....', '..#..', '.#...', '#####', '.#...', '..#..', '.....'],
    '{>}': ['.....', '..#..', '...#.', '#####', '...#.', '..#..', '.....'],
}
ARROWS = {'←': '{<}', '→': '{>}', '↑': '^', '↓': 'v'}


def glyph_rows(ch):
    return FONT_ROWS[ARROWS.get(ch, ch)]


def text_width(text, scale=1):
    return (sum(len(glyph_rows(ch)[0]) + 1 for ch in text) - 1) * scale if text else 0


def draw_text(img, x, y, text, colour, scale=1):
    """Draws text in the 7-pixel font with one column between glyphs, each pixel scale x scale."""
    for ch in text:
        for r, row in enumerate(glyph_rows(ch)):
            for c, bit in enumerate(row):
                if bit == '#':
                    for dy in range(scale):
                        for dx in range(scale):
                            img.putpixel((x + c * scale + dx, y + r * scale + dy), colour)
        x += (len(glyph_rows(ch)[0]) + 1) * scale


def draw_small(img, x, y, text, colour):
    """Draws text in the small font with one column between glyphs."""
    for ch in text:
        for r, row in enumerate(SMALL[ch]):
            for c, bit in enumerate(row):
                if bit == '#':
                    img.putpixel((x + c, y + r), colour)
        x += len(SMALL[ch][0]) + 1


def small_width(text):
    return sum(len(SMALL[ch][0]) + 1 for ch in text) - 1


def fill(img, x0, y0, x1, y1, colour):
    """Fills the rectangle from (x0, y0) to (x1, y1) inclusive."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img.putpixel((x, y), colour)


def rounded_panel(w, h, body, rim, radius=2):
    """A panel with a one-pixel rim and clipped corners on a clear background."""
    img = Image.new('RGBA', (w, h), CLEAR)
    cut = {0: radius, 1: max(radius - 1, 0)} if radius > 1 else {0: radius}
    for y in range(h):
        inset = cut.get(min(y, h - 1 - y), 0)
        for x in range(inset, w - inset):
            edge = x == inset or x == w - 1 - inset or y == 0 or y == h - 1
            img.putpixel((x, y), rim if edge else body)
    return img


# The 40 keys: rectangle on the keyboard picture, cap legend, and the enlarged key's legends:
# main legend, keyword on the key, symbol-shift legend (red, on the key), extended mode above (green), below (red).
KEYS = [
    (6, 4, 7, '1', 'BLUE', '!', 'EDIT', 'DEF FN'),
    (16, 4, 7, '2', 'RED', '@', 'CAPS LOCK', 'FN'),
    (25, 4, 7, '3', 'MAGENTA', '#', 'TRUE VIDEO', 'LINE'),
    (35, 4, 7, '4', 'GREEN', '$', 'INV. VIDEO', 'OPEN #'),
    (44, 4, 7, '5', 'CYAN', '%', '←', 'CLOSE #'),
    (53, 4, 7, '6', 'YELLOW', '&', '↓', 'MOVE'),
    (63, 4, 7, '7', 'WHITE', "'", '↑', 'ERASE'),
    (72, 4, 7, '8', '', '(', '→', 'POINT'),
    (82, 4, 7, '9', '', ')', 'GRAPHICS', 'CAT'),
    (91, 4, 7, '0', 'BLACK', '_', 'DELETE', 'FORMAT'),
    (11, 14, 7, 'Q', 'PLOT', '<=', 'SIN', 'ASN'),
    (21, 14, 7, 'W', 'DRAW', '<>', 'COS', 'ACS'),
    (30, 14, 7, 'E', 'REM', '>=', 'TAN', 'ATN'),
    (40, 14, 7, 'R', 'RUN', '<', 'INT', 'VERIFY'),
    (49, 14, 7, 'T', 'RAND', '>', 'RND', 'MERGE'),
    (58, 14, 7, 'Y', 'RETURN', 'AND', 'STR$', '['),
    (68, 14, 7, 'U', 'IF', 'OR', 'CHR$', ']'),
    (77, 14, 7, 'I', 'INPUT', 'AT', 'CODE', 'IN'),
    (87, 14, 7, 'O', 'POKE', ';', 'PEEK', 'OUT'),
    (96, 14, 7, 'P', 'PRINT', '"', 'TAB', '©'),
    (13, 23, 7, 'A', 'NEW', 'STOP', 'READ', '~'),
    (23, 23, 7, 'S', 'SAVE', 'NOT', 'RESTORE', '|'),
    (32, 23, 7, 'D', 'DIM', 'STEP', 'DATA', '\\'),
    (41, 23, 7, 'F', 'FOR', 'TO', 'SGN', '{'),
    (51, 23, 7, 'G', 'GO TO', 'THEN', 'ABS', '}'),
    (60, 23, 7, 'H', 'GO SUB', '↑', 'SQR', 'CIRCLE'),
    (70, 23, 7, 'J', 'LOAD', '-', 'VAL', 'VAL$'),
    (79, 23, 7, 'K', 'LIST', '+', 'LEN', 'SCREEN$'),
    (89, 23, 7, 'L', 'LET', '=', 'USR', 'ATTR'),
    (98, 23, 7, 'ENTER', '', '', '', ''),
    (6, 33, 10, 'CAPS SHIFT', '', '', '', ''),
    (18, 33, 7, 'Z', 'COPY', ':', 'LN', 'BEEP'),
    (27, 33, 7, 'X', 'CLEAR', '£', 'EXP', 'INK'),
    (37, 33, 7, 'C', 'CONT', '?', 'LPRINT', 'PAPER'),
    (46, 33, 7, 'V', 'CLS', '/', 'LLIST', 'FLASH'),
    (55, 33, 7, 'B', 'BORDER', '*', 'BIN', 'BRIGHT'),
    (65, 33, 7, 'N', 'NEXT', ',', 'INKEY$', 'OVER'),
    (74, 33, 7, 'M', 'PAUSE', '.', 'PI', 'INVERSE'),
    (84, 33, 7, 'SYMBOL SHIFT', '', '', '', ''),
    (93, 33, 10, 'BREAK SPACE', '', '', '', ''),
]
KEY_H = 5
KBD_W, KBD_H = 114, 40
# Short cap legends of the wide keys.
CAP_TEXT = {'ENTER': None, 'CAPS SHIFT': 'CS', 'SYMBOL SHIFT': 'SS', 'BREAK SPACE': 'SP'}


def draw_enter_arrow(img, x, y, colour):
    """A return arrow in a 5x5 box."""
    for px, py in [(4, 0), (4, 1), (4, 2), (3, 2), (2, 2), (1, 2), (0, 2), (1, 1), (1, 3), (2, 0), (2, 4)]:
        img.putpixel((x + px, y + py), colour)


def make_keyboard():
    img = rounded_panel(KBD_W, KBD_H, CASE, CASE_RIM, radius=3)
    # Colour marks above the digit keys, as on the machine's top row.
    for i, colour in enumerate(SPECTRUM_COLOURS[1:] + [None, None, SPECTRUM_COLOURS[0]]):
        if colour is None:
            continue
        x, y, w = KEYS[i][0], KEYS[i][1], KEYS[i][2]
        mark = colour if i != 9 else (0, 0, 0, 255)
        fill(img, x + 1, y - 2, x + w - 2, y - 2, mark)
        if i == 9:
            img.putpixel((x + 1, y - 2), DIM)
            img.putpixel((x + w - 2, y - 2), DIM)
    for x, y, w, legend, keyword, symbol, above, below in KEYS:
        # Raised cap: lighter top edge, shaded bottom edge outside the highlighted rectangle.
        fill(img, x, y - 1, x + w - 1, y - 1, KEY_TOP)
        fill(img, x, y, x + w - 1, y + KEY_H - 1, KEY)
        fill(img, x, y + KEY_H, x + w - 1, y + KEY_H, KEY_SHADE)
        colour = CAP_RED if legend == 'SYMBOL SHIFT' else WHITE
        if legend == 'ENTER':
            draw_enter_arrow(img, x + 1, y, colour)
            continue
        text = CAP_TEXT.get(legend, legend)
        draw_small(img, x + (w - small_width(text) + 1) // 2, y, text, colour)
    # The stripe in the lower right corner of the case.
    for i, colour in enumerate(STRIPE):
        for y in range(26, KBD_H - 1):
            img.putpixel((108 + i - (y - 26) // 3, y), colour)
    return img


def make_key_picture(index):
    """The enlarged key shown beside the keyboard: its legends as printed on and around the real key."""
    x, y, w, legend, keyword, symbol, above, below = KEYS[index]
    W, H = 90, 36
    img = rounded_panel(W, H, CASE, CASE_RIM, radius=3)
    if above:
        draw_text(img, (W - text_width(above)) // 2, 2, above, GREEN)
    if below:
        draw_text(img, (W - text_width(below)) // 2, H - 9, below, RED)
    cap_x0, cap_x1, cap_y0, cap_y1 = 14, W - 15, 10, 25
    fill(img, cap_x0, cap_y0 - 1, cap_x1, cap_y0 - 1, KEY_TOP)
    fill(img, cap_x0, cap_y0, cap_x1, cap_y1, KEY)
    fill(img, cap_x0, cap_y1 + 1, cap_x1, cap_y1 + 1, KEY_SHADE)
    if len(legend) == 1:
        draw_text(img, cap_x0 + 3, cap_y0 + 1, legend, WHITE, scale=2)
        right = cap_x1 - 2
        if symbol:
            draw_text(img, right - text_width(symbol) + 1, cap_y0 + 1, symbol, RED)
        if keyword:
            colour = WHITE
            if index < 10:
                colour = SPECTRUM_COLOURS[(index + 1) % 10] if index < 7 else SPECTRUM_COLOURS[0]
                if index == 9:
                    colour = (12, 12, 12, 255)
            draw_text(img, right - text_width(keyword) + 1, cap_y1 - 6, keyword, colour)
    else:
        words = legend.split(' ')
        colour = RED if legend == 'SYMBOL SHIFT' else WHITE
        if len(words) == 1:
            draw_text(img, (W - text_width(legend)) // 2, cap_y0 + 4, legend, colour)
        else:
            draw_text(img, (W - text_width(words[0])) // 2, cap_y0 + 0, words[0], colour)
            draw_text(img, (W - text_width(words[1])) // 2, cap_y0 + 8, words[1], colour)
    return img


# The tape panel: a cassette behind a window, the reel spokes at two angles, and six deck buttons.
TAPE_W, TAPE_H = 48, 40
BUTTONS = [(8, 34, 5), (14, 34, 5), (20, 34, 4), (25, 34, 5), (31, 34, 5), (37, 34, 5)]
BUTTON_FACE = (188, 190, 198, 255)
BUTTON_DARK = (30, 31, 36, 255)
CASSETTE = (34, 35, 40, 255)
LABEL = (232, 224, 204, 255)
TAPE_BROWN = (96, 62, 38, 255)
HUB = (226, 226, 230, 255)


def draw_reel(img, cx, cy, wound, angle_step):
    """A reel: wound tape as a brown disc, the white hub ring, and three spokes at one of two angles."""
    for dy in range(-6, 7):
        for dx in range(-6, 7):
            d2 = dx * dx + dy * dy
            if d2 <= wound * wound:
                img.putpixel((cx + dx, cy + dy), TAPE_BROWN)
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            d2 = dx * dx + dy * dy
            if 4 <= d2 <= 10:
                img.putpixel((cx + dx, cy + dy), HUB)
            elif d2 < 4:
                img.putpixel((cx + dx, cy + dy), CASSETTE)
    spokes = [[(0, -1), (1, 1), (-1, 1)], [(0, 1), (1, -1), (-1, -1)]][angle_step]
    for dx, dy in spokes:
        img.putpixel((cx + dx, cy + dy), HUB)


def draw_button_icon(img, index, x, y, w, colour):
    """Record dot, play, rewind, fast forward, pause and stop, in the 3x3 middle of a 5x5 button."""
    icons = {
        0: ['.#.', '###', '.#.'],
        1: ['#..', '##.', '#..'],
        2: ['.#.#', '####', '.#.#'],
        3: ['#.#.', '####', '#.#.'],
        4: ['#.#', '#.#', '#.#'],
        5: ['###', '###', '###'],
    }
    rows = icons[index]
    ox = x + (w - len(rows[0])) // 2
    for r, row in enumerate(rows):
        for c, bit in enumerate(row):
            if bit == '#':
                img.putpixel((ox + c, y + 1 + r), RED if index == 0 else colour)


def make_tape(frame):
    img = rounded_panel(TAPE_W, TAPE_H, CASE_LIGHT, CASE_RIM, radius=3)
    # Window in the deck lid with the cassette behind it.
    fill(img, 3, 3, TAPE_W - 4, 29, CASE)
    fill(img, 5, 4, TAPE_W - 6, 28, CASSETTE)
    fill(img, 7, 5, TAPE_W - 8, 11, LABEL)
    for i, colour in enumerate(STRIPE):
        for y in range(5, 12):
            x = TAPE_W - 16 + i * 2 - (y - 5) // 2
            img.putpixel((x, y), colour)
            img.putpixel((x + 1, y), colour)
    draw_small(img, 9, 6, 'ZX', (40, 40, 44, 255))
    fill(img, 11, 14, TAPE_W - 12, 24, (18, 18, 22, 255))
    step = 0 if frame == 0 else frame - 1
    draw_reel(img, 15, 19, 6, step)
    draw_reel(img, TAPE_W - 16, 19, 4, step)
    fill(img, 20, 27, TAPE_W - 21, 28, TAPE_BROWN)
    # Button row: the rectangles the program highlights.
    fill(img, 6, 32, 43, 39 - 1, CASE)
    for i, (x, y, w) in enumerate(BUTTONS):
        fill(img, x, y, x + w - 1, y + 4, BUTTON_FACE)
        draw_button_icon(img, i, x, y, w, BUTTON_DARK)
    return img


BUTTON_LABELS = [
    ('RECORD', 'SAVE TO A TAPE', True),
    ('PLAY', 'START THE TAPE', True),
    ('REWIND', 'BACK TO START', True),
    ('FAST FWD', 'NOT AVAILABLE', False),
    ('PAUSE', 'NOT AVAILABLE', False),
    ('STOP', 'STOP THE TAPE', True),
]


def draw_big_icon(img, index, x, y, colour):
    """The button's symbol at 11 x 11: record dot, play, rewind, fast forward, pause, stop."""
    draw = ImageDraw.Draw(img)
    if index == 0:
        draw.ellipse((x + 1, y + 1, x + 9, y + 9), fill=RED)
    elif index == 1:
        draw.polygon([(x + 2, y), (x + 9, y + 5), (x + 2, y + 10)], fill=colour)
    elif index == 2:
        draw.polygon([(x + 5, y + 1), (x, y + 5), (x + 5, y + 9)], fill=colour)
        draw.polygon([(x + 10, y + 1), (x + 5, y + 5), (x + 10, y + 9)], fill=colour)
    elif index == 3:
        draw.polygon([(x, y + 1), (x + 5, y + 5), (x, y + 9)], fill=colour)
        draw.polygon([(x + 5, y + 1), (x + 10, y + 5), (x + 5, y + 9)], fill=colour)
    elif index == 4:
        draw.rectangle((x + 2, y + 1, x + 4, y + 9), fill=colour)
        draw.rectangle((x + 6, y + 1, x + 8, y + 9), fill=colour)
    else:
        draw.rectangle((x + 1, y + 1, x + 9, y + 9), fill=colour)


def make_button_picture(index):
    """The selected deck button's name and what it does, shown beside the tape panel."""
    name, caption, active = BUTTON_LABELS[index]
    W, H = 84, 22
    img = rounded_panel(W, H, PANEL, CASE_RIM, radius=3)
    fill(img, 3, 3, 17, 17, BUTTON_FACE if active else DIM)
    fill(img, 3, 18, 17, 18, KEY_SHADE)
    draw_big_icon(img, index, 5, 5, BUTTON_DARK)
    draw_text(img, 22, 4, name, WHITE if active else DIM)
    draw_small(img, 22, 14, caption, AMBER if active else DIM)
    return img


def make_numbers():
    """Counter digits 0..9 as seven-segment figures, 6 x 9 each, amber on black."""
    segments = {
        '0': 'abcdef', '1': 'bc', '2': 'abged', '3': 'abgcd', '4': 'fgbc', '5': 'afgcd', '6': 'afgedc',
        '7': 'abc', '8': 'abcdefg', '9': 'abcdfg',
    }
    amber, off = (255, 176, 40, 255), (58, 40, 16, 255)
    img = Image.new('RGBA', (60, 9), (8, 8, 8, 255))
    for n in range(10):
        ox = n * 6 + 1
        lit = segments[str(n)]
        parts = {
            'a': [(x, 0) for x in range(1, 4)], 'g': [(x, 4) for x in range(1, 4)],
            'd': [(x, 8) for x in range(1, 4)], 'f': [(0, y) for y in range(1, 4)],
            'b': [(4, y) for y in range(1, 4)], 'e': [(0, y) for y in range(5, 8)],
            'c': [(4, y) for y in range(5, 8)],
        }
        for seg, pixels in parts.items():
            for px, py in pixels:
                img.putpixel((ox + px, py), amber if seg in lit else off)
    return img


def save(img, directory, name):
    """Writes the picture unless a file of that name is there already."""
    path = os.path.join(directory, name)
    if os.path.exists(path):
        return
    tmp = path + '.tmp'
    img.save(tmp, 'PNG')
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_overlays.py DATA_DIR')
    out = sys.argv[1]
    save(make_keyboard(), out, 'vkbd.png')
    for i in range(40):
        save(make_key_picture(i), out, 'key%d.png' % i)
    for i in range(3):
        save(make_tape(i), out, 'vtape%d.png' % i)
    save(make_numbers(), out, 'vnumbers.png')
    for i in range(6):
        save(make_button_picture(i), out, 'vtkey%d.png' % i)


if __name__ == '__main__':
    main()
