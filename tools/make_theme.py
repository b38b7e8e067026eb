#!/usr/bin/python3
"""Makes the project's own interface theme: two bitmap fonts, the eight window skin pieces, the background and
window tiles, the splash picture and the colour file.

Usage: make_theme.py DATA_DIR [NAME...]   (writes only the named files, all of them when none is named;
an existing file is never replaced)

Everything is drawn here from one palette; nothing is taken from elsewhere. The program shows the images in
16-bit 5-6-5 colour, so every colour is chosen on that grid and gradients are dithered onto it here.
"""
import os
import sys

from PIL import Image

# ---------------------------------------------------------------------------------------------------------------
# Palette: night blues, steel chrome, cool white text, amber highlights and the four hardware stripe colours.

NIGHT = (10, 12, 22)
BG_A = (20, 26, 44)
BG_B = (30, 38, 64)
BG_DOT = (46, 58, 92)
INTERIOR = (30, 37, 56)
INTERIOR_LINE = (27, 33, 51)
FRAME_DARK = (8, 10, 18)
FRAME_LIGHT = (150, 170, 206)
TITLE_TOP = (72, 98, 148)
TITLE_BOTTOM = (42, 60, 98)
TITLE_SHINE = (118, 144, 196)
INK = (222, 228, 240)
INK_SHADOW = (6, 8, 14)
AMBER = (255, 200, 87)
AMBER_SHADOW = (40, 22, 0)
SEP_DARK = (12, 15, 26)
SEP_LIGHT = (62, 74, 104)
MARK_NORMAL = (52, 64, 96)
MARK_NORMAL_TOP = (72, 88, 128)
MARK_HILITE = (112, 72, 16)
MARK_HILITE_TOP = (150, 102, 28)
STRIPES = [(226, 56, 56), (242, 190, 46), (58, 178, 100), (52, 166, 214)]

WHITE = (255, 255, 255)  # the skin's and the window tile's transparent colour: never used as a drawing colour
MAGENTA = (255, 0, 255)  # the fonts' marker colour
FONT_KEY = (0, 255, 0)  # the fonts' background (their bottom-left pixel), never used in a glyph


def to565(c):
    """The colour the program really shows: each channel cut to 5, 6, 5 bits and widened again."""
    r, g, b = c
    r, g, b = r >> 3, g >> 2, b >> 3
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dither565(c, x, y):
    """An RGB colour put onto the 5-6-5 grid with 4x4 ordered dithering (for gradients)."""
    t = (BAYER4[y & 3][x & 3] + 0.5) / 16.0
    out = []
    for v, bits in zip(c, (5, 6, 5)):
        step = 255.0 / ((1 << bits) - 1)
        q = int(v / step + t)
        q = max(0, min((1 << bits) - 1, q))
        out.append(int(round(q * step)))
    return tuple(out)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# ---------------------------------------------------------------------------------------------------------------
# The glyphs: one-pixel-stroke drawings, 9 rows from cap top to baseline and 3 descender rows. They are
# emboldened (every set pixel also sets its right neighbour) for a sturdy, readable face at 320x240.

G = {}


def glyph(chars, *rows, top=0):
    G[chars] = (top, [r.replace('.', ' ') for r in rows])


glyph('A', '.###.', '#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#', '#...#')
glyph('B', '####.', '#...#', '#...#', '#...#', '####.', '#...#', '#...#', '#...#', '####.')
glyph('C', '.###.', '#...#', '#....', '#....', '#....', '#....', '#....', '#...#', '.###.')
glyph('D', '####.', '#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '####.')
glyph('E', '#####', '#....', '#....', '#....', '####.', '#....', '#....', '#....', '#####')
glyph('F', '#####', '#....', '#....', '#....', '####.', '#....', '#....', '#....', '#....')
glyph('G', '.###.', '#...#', '#....', '#....', '#.###', '#...#', '#...#', '#...#', '.###.')
glyph('H', '#...#', '#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#', '#...#')
glyph('I', '###', '.#.', '.#.', '.#.', '.#.', '.#.', '.#.', '.#.', '###')
glyph('J', '....#', '....#', '....#', '....#', '....#', '....#', '#...#', '#...#', '.###.')
glyph('K', '#...#', '#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#', '#...#')
glyph('L', '#....', '#....', '#....', '#....', '#....', '#....', '#....', '#....', '#####')
glyph('M', '#.....#', '##...##', '#.#.#.#', '#..#..#', '#.....#', '#.....#', '#.....#', '#.....#', '#.....#')
glyph('N', '#...#', '##..#', '##..#', '#.#.#', '#.#.#', '#..##', '#..##', '#...#', '#...#')
glyph('O', '.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.')
glyph('P', '####.', '#...#', '#...#', '#...#', '####.', '#....', '#....', '#....', '#....')
glyph('Q', '.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#')
glyph('R', '####.', '#...#', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#', '#...#')
glyph('S', '.###.', '#...#', '#....', '#....', '.###.', '....#', '....#', '#...#', '.###.')
glyph('T', '#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..')
glyph('U', '#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.')
glyph('V', '#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '.#.#.', '..#..', '..#..')
glyph('W', '#.....#', '#.....#', '#.....#', '#.....#', '#..#..#', '#..#..#', '#.#.#.#', '##...##', '#.....#')
glyph('X', '#...#', '#...#', '.#.#.', '.#.#.', '..#..', '.#.#.', '.#.#.', '#...#', '#...#')
glyph('Y', '#...#', '#...#', '.#.#.', '.#.#.', '..#..', '..#..', '..#..', '..#..', '..#..')
glyph('Z', '#####', '....#', '...#.', '...#.', '..#..', '.#...', '.#...', '#....', '#####')

glyph('a', '.###.', '....#', '.####', '#...#', '#...#', '.####', top=3)
glyph('b', '#....', '#....', '#....', '####.', '#...#', '#...#', '#...#', '#...#', '####.')
glyph('c', '.###.', '#...#', '#....', '#....', '#...#', '.###.', top=3)
glyph('d', '....#', '....#', '....#', '.####', '#...#', '#...#', '#...#', '#...#', '.####')
glyph('e', '.###.', '#...#', '#####', '#....', '#...#', '.###.', top=3)
glyph('f', '..##', '.#..', '.#..', '####', '.#..', '.#..', '.#..', '.#..', '.#..')
glyph('g', '.####', '#...#', '#...#', '#...#', '#...#', '.####', '....#', '#...#', '.###.', top=3)
glyph('h', '#....', '#....', '#....', '####.', '#...#', '#...#', '#...#', '#...#', '#...#')
glyph('i', '#', '.', '#', '#', '#', '#', '#', '#', top=1)
glyph('j', '..#', '...', '..#', '..#', '..#', '..#', '..#', '..#', '..#', '#.#', '.#.', top=1)
glyph('k', '#...', '#...', '#...', '#..#', '#.#.', '##..', '#.#.', '#..#', '#..#')
glyph('l', '#.', '#.', '#.', '#.', '#.', '#.', '#.', '#.', '.#')
glyph('m', '###.##.', '#..#..#', '#..#..#', '#..#..#', '#..#..#', '#..#..#', top=3)
glyph('n', '####.', '#...#', '#...#', '#...#', '#...#', '#...#', top=3)
glyph('o', '.###.', '#...#', '#...#', '#...#', '#...#', '.###.', top=3)
glyph('p', '####.', '#...#', '#...#', '#...#', '#...#', '####.', '#....', '#....', '#....', top=3)
glyph('q', '.####', '#...#', '#...#', '#...#', '#...#', '.####', '....#', '....#', '....#', top=3)
glyph('r', '#.##', '##..', '#...', '#...', '#...', '#...', top=3)
glyph('s', '.####', '#....', '.###.', '....#', '....#', '####.', top=3)
glyph('t', '.#..', '.#..', '####', '.#..', '.#..', '.#..', '.#..', '..##', top=1)
glyph('u', '#...#', '#...#', '#...#', '#...#', '#...#', '.####', top=3)
glyph('v', '#...#', '#...#', '#...#', '.#.#.', '.#.#.', '..#..', top=3)
glyph('w', '#.....#', '#.....#', '#..#..#', '#..#..#', '#.#.#.#', '.#...#.', top=3)
glyph('x', '#...#', '.#.#.', '..#..', '..#..', '.#.#.', '#...#', top=3)
glyph('y', '#...#', '#...#', '#...#', '#...#', '#...#', '.####', '....#', '#...#', '.###.', top=3)
glyph('z', '#####', '...#.', '..#..', '.#...', '#....', '#####', top=3)

glyph('0', '.##.', '#..#', '#..#', '#..#', '#..#', '#..#', '#..#', '#..#', '.##.')
glyph('1', '.#.', '##.', '.#.', '.#.', '.#.', '.#.', '.#.', '.#.', '###')
glyph('2', '.###.', '#...#', '....#', '....#', '...#.', '..#..', '.#...', '#....', '#####')
glyph('3', '.###.', '#...#', '....#', '....#', '..##.', '....#', '....#', '#...#', '.###.')
glyph('4', '...#.', '..##.', '.#.#.', '#..#.', '#..#.', '#####', '...#.', '...#.', '...#.')
glyph('5', '#####', '#....', '#....', '####.', '....#', '....#', '....#', '#...#', '.###.')
glyph('6', '.###.', '#...#', '#....', '#....', '####.', '#...#', '#...#', '#...#', '.###.')
glyph('7', '#####', '....#', '....#', '...#.', '...#.', '..#..', '..#..', '..#..', '..#..')
glyph('8', '.###.', '#...#', '#...#', '#...#', '.###.', '#...#', '#...#', '#...#', '.###.')
glyph('9', '.###.', '#...#', '#...#', '#...#', '.####', '....#', '....#', '#...#', '.###.')

glyph('!', '#', '#', '#', '#', '#', '#', '.', '#', '#')
glyph('"', '#.#', '#.#', '#.#')
glyph('#', '.#.#.', '.#.#.', '#####', '.#.#.', '.#.#.', '#####', '.#.#.', '.#.#.', top=1)
glyph('$', '..#..', '.####', '#.#..', '#.#..', '.###.', '..#.#', '..#.#', '####.', '..#..')
glyph('%', '##...', '##..#', '...#.', '..#..', '.#...', '#..##', '...##', top=1)
glyph('&', '.##..', '#..#.', '#..#.', '.##..', '.#...', '#.#.#', '#..#.', '#..#.', '.##.#')
glyph("'", '#', '#', '#')
glyph('(', '..#', '.#.', '#..', '#..', '#..', '#..', '#..', '.#.', '..#')
glyph(')', '#..', '.#.', '..#', '..#', '..#', '..#', '..#', '.#.', '#..')
glyph('*', '..#..', '#.#.#', '.###.', '#.#.#', '..#..', top=2)
glyph('+', '..#..', '..#..', '#####', '..#..', '..#..', top=2)
glyph(',', '.#', '.#', '#.', top=7)
glyph('-', '####', top=4)
glyph('.', '#', '#', top=7)
glyph('/', '....#', '...#.', '...#.', '..#..', '..#..', '.#...', '.#...', '#....', '#....')
glyph(':', '#', '#', '.', '.', '#', '#', top=3)
glyph(';', '.#', '.#', '..', '..', '.#', '.#', '#.', top=3)
glyph('<', '...#', '..#.', '.#..', '#...', '.#..', '..#.', '...#', top=1)
glyph('=', '#####', '.....', '.....', '#####', top=3)
glyph('>', '#...', '.#..', '..#.', '...#', '..#.', '.#..', '#...', top=1)
glyph('?', '.###.', '#...#', '....#', '...#.', '..#..', '..#..', '.....', '..#..', '..#..')
glyph('@', '.###.', '#...#', '#.###', '#.#.#', '#.#.#', '#.###', '#....', '#...#', '.###.')
glyph('[', '###', '#..', '#..', '#..', '#..', '#..', '#..', '#..', '###')
glyph('\\', '#....', '.#...', '.#...', '..#..', '..#..', '...#.', '...#.', '....#', '....#')
glyph(']', '###', '..#', '..#', '..#', '..#', '..#', '..#', '..#', '###')
glyph('^', '..#..', '.#.#.', '#...#')
glyph('_', '######', top=10)
glyph('`', '#.', '.#')
glyph('{', '..#', '.#.', '.#.', '.#.', '#..', '.#.', '.#.', '.#.', '..#')
glyph('}', '#..', '.#.', '.#.', '.#.', '..#', '.#.', '.#.', '.#.', '#..')

BOX_ROWS = 13  # glyph box below the marker row: row 0 free, caps on rows 1-9, descenders on rows 10-12
CAP_TOP = 1
MARKER_RUN = 2  # width of each marker run; a glyph may reach one pixel into the runs on either side
MARKER_WIDTH = 3  # body width of the value marker "|": a run of them forms one block behind a value
RULE_WIDTH = 11  # body width of the separator "~": a run of them forms one rule across a window


def glyph_pixels(ch):
    """(body width, [(x, y, role)]) of a character; x may be -1 or body width (the overhang columns)."""
    if ch == '|':
        px = []
        for y in range(BOX_ROWS):
            role = 'mark_top' if y == 0 else 'mark'
            for x in range(-1, MARKER_WIDTH + 1):
                px.append((x, y, role))
        return MARKER_WIDTH, px
    if ch == '~':
        px = [(x, 6, 'rule_dark') for x in range(RULE_WIDTH)] + [(x, 7, 'rule_light') for x in range(RULE_WIDTH)]
        return RULE_WIDTH, px
    top, rows = G[ch]
    width = max(len(r) for r in rows)
    ink = set()
    for j, r in enumerate(rows):
        for i, c in enumerate(r):
            if c == '#':
                ink.add((i, j + top))
                ink.add((i + 1, j + top))  # emboldened
    px = []
    for (x, y) in ink:
        if (x + 1, y + 1) not in ink:
            px.append((x + 1, CAP_TOP + y + 1, 'shadow'))
    px += [(x, CAP_TOP + y, 'ink') for (x, y) in ink]
    return width + 2, px


def make_font(path, ink, shadow, mark, mark_top):
    """A font strip: marker runs on the top row, glyph "!" to "~" between them, on the key colour."""
    colours = {'ink': ink, 'shadow': shadow, 'mark': mark, 'mark_top': mark_top, 'rule_dark': SEP_DARK,
               'rule_light': SEP_LIGHT}
    chars = [chr(c) for c in range(33, 127)]
    bodies = [glyph_pixels(c) for c in chars]
    width = MARKER_RUN + sum(w + MARKER_RUN for w, _ in bodies)
    img = Image.new('RGB', (width, BOX_ROWS + 1), FONT_KEY)
    p = img.load()
    x = 0
    for (w, pixels) in bodies:
        for i in range(MARKER_RUN):
            p[x + i, 0] = MAGENTA
        x += MARKER_RUN
        # Shadows first, so that ink always wins where a shadow meets the next stroke.
        for (gx, gy, role) in sorted(pixels, key=lambda t: t[2] != 'shadow'):
            if 0 <= gy < BOX_ROWS and -1 <= gx <= w:
                p[x + gx, gy + 1] = to565(colours[role])
        x += w
    for i in range(MARKER_RUN):
        p[x + i, 0] = MAGENTA
    img.save(path)


# ---------------------------------------------------------------------------------------------------------------
# The window: drawn whole for an inner box of w x h, then cut into the eight pieces where the program puts them
# (corners 80x40, upper and bottom edges 16x40, sides 80x16). Outside the frame everything is white, the key.

def draw_window(w, h):
    """A window for an inner box of w x h at (6, 22) of the returned image (the upper-left corner's origin)."""
    W, H = w + 12, h + 38
    img = Image.new('RGB', (W, H), WHITE)
    p = img.load()
    x0, y0 = 6, 22  # the inner box's corner
    left, right = x0 - 3, x0 + w + 2  # outer frame columns (inclusive)
    top, bottom = y0 - 20, y0 + h - 9  # outer frame rows (inclusive)

    def put(x, y, c):
        if 0 <= x < W and 0 <= y < H:
            p[x, y] = to565(c)

    # Hard shadow, two pixels down and right, in the night colour.
    for y in range(top + 3, bottom + 3):
        for x in (right + 1, right + 2):
            put(x, y, NIGHT)
    for x in range(left + 3, right + 3):
        for y in (bottom + 1, bottom + 2):
            put(x, y, NIGHT)
    # Body: dark outline, light bevel line inside it, title bar with a gradient, interior.
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            put(x, y, FRAME_DARK)
    for y in range(top + 1, bottom):
        for x in range(left + 1, right):
            put(x, y, FRAME_LIGHT)
    # Below the inner box's top row the side pieces are drawn over the corners, so from there down every column
    # must look like the sides: the title bar and its rule end above it.
    bar_top, bar_bottom = top + 2, y0 - 2
    for y in range(bar_top, bar_bottom + 1):
        t = (y - bar_top) / max(1, bar_bottom - bar_top)
        for x in range(left + 2, right - 1):
            put(x, y, TITLE_SHINE if y == bar_top else dither565(mix(TITLE_TOP, TITLE_BOTTOM, t), x, y))
    # The title bar's rule and the interior's recess.
    for y in range(y0, bottom - 1):
        for x in range(left + 2, right - 1):
            put(x, y, INTERIOR)
    for x in range(left + 2, right - 1):
        put(x, y0 - 1, FRAME_DARK)
    for y in range(y0 - 1, bottom - 1):
        put(left + 2, y, FRAME_DARK)
    for x in range(left + 3, right - 1):
        put(x, bottom - 2, SEP_LIGHT)
    for y in range(y0, bottom - 1):
        put(right - 2, y, SEP_LIGHT)
    # A close box on the left of the title bar.
    cy = (bar_top + bar_bottom) // 2
    for y in range(cy - 4, cy + 5):
        for x in range(left + 6, left + 15):
            edge = y in (cy - 4, cy + 4) or x in (left + 6, left + 14)
            put(x, y, FRAME_DARK if edge else TITLE_SHINE)
    for y in range(cy - 3, cy + 4):
        for x in range(left + 7, left + 14):
            if y == cy - 3 or x == left + 7:
                put(x, y, INK)
    # The four stripes across the right end of the title bar.
    sx = right - 48
    for y in range(bar_top + 1, bar_bottom + 1):
        for k, c in enumerate(STRIPES):
            for i in range(5):
                x = sx + k * 6 + i + (bar_bottom - y)
                if x < right - 2:
                    put(x, y, c)
    return img, (x0, y0)


def window_pieces():
    """The eight skin pieces cut from a window drawn for a 260 x 200 inner box."""
    w, h = 260, 200
    img, (x0, y0) = draw_window(w, h)

    def cut(x, y, cw, ch):
        return img.crop((x0 + x, y0 + y, x0 + x + cw, y0 + y + ch))

    return {
        'mac-upper-left.png': cut(-6, -22, 80, 40),
        'mac-upper.png': cut(100, -22, 16, 40),
        'mac-upper-right.png': cut(w - 74, -22, 80, 40),
        'mac-left.png': cut(-6, 48, 80, 16),
        'mac-right.png': cut(w - 74, 48, 80, 16),
        'mac-bottom-left.png': cut(-6, h - 24, 80, 40),
        'mac-bottom.png': cut(100, h - 24, 16, 40),
        'mac-bottom-right.png': cut(w - 74, h - 24, 80, 40),
    }


def window_tile():
    """The interior tile: the interior colour with a faint line every fourth row (80 x 104, tiled 4 x 2)."""
    img = Image.new('RGB', (80, 104), to565(INTERIOR))
    p = img.load()
    for y in range(0, 104, 4):
        for x in range(80):
            p[x, y] = to565(INTERIOR_LINE)
    return img


def background_tile():
    """A 40 x 40 tile (it divides 320 x 240): fine rising diagonals over the night blue, a small diamond between
    them. The pattern drifts down and to the right, across the diagonals, so the movement shows but stays calm."""
    img = Image.new('RGB', (40, 40))
    p = img.load()
    for y in range(40):
        for x in range(40):
            d = (x + y) % 20
            c = BG_A
            if d == 0:
                c = BG_B
            p[x, y] = to565(c)
    for (cx, cy) in ((10, 0), (30, 20)):
        for (dx, dy) in ((0, -1), (-1, 0), (1, 0), (0, 1)):
            p[(cx + dx) % 40, (cy + dy) % 40] = to565(mix(BG_B, BG_DOT, 0.6))
        p[cx % 40, cy % 40] = to565(BG_DOT)
    return img


# ---------------------------------------------------------------------------------------------------------------
# The splash: a night sky over a glowing horizon and a perspective floor, the four stripes, and the name in
# bevelled blocks built from the font's own capitals.

def splash():
    W, H = 320, 240
    img = Image.new('RGB', (W, H))
    p = img.load()
    horizon = 150
    sky_top, sky_low, glow = (8, 10, 24), (30, 34, 78), (150, 70, 96)
    for y in range(H):
        for x in range(W):
            if y < horizon:
                t = y / horizon
                c = mix(sky_top, sky_low, t ** 1.4)
                g = max(0.0, 1 - (horizon - y) / 40.0)
                c = mix(c, glow, 0.55 * g * g)
            else:
                t = (y - horizon) / (H - horizon)
                c = mix((26, 18, 44), (8, 8, 18), t ** 0.7)
            p[x, y] = dither565(c, x, y)
    # Stars: a fixed pseudo-random scatter, brighter ones rarer.
    seed = 1987
    for _ in range(90):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        x = seed % W
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        y = seed % (horizon - 30)
        b = 90 + (seed >> 8) % 140
        p[x, y] = to565((b, b, min(255, b + 30)))
    # The floor: lines running to a vanishing point on the horizon, and rows closing in towards it.
    vx = W // 2
    line = (70, 110, 190)
    for y in range(horizon + 1, H):
        d = (y - horizon) / (H - horizon)
        fade = min(1.0, d * 1.6)
        for k in range(-12, 13):
            x = int(round(vx + k * 28 * d * 3.2))
            if 0 <= x < W:
                p[x, y] = to565(mix(p[x, y], line, fade * 0.8))
    z = 1.0
    while True:
        y = horizon + int(round(90 / z))
        if y >= H:
            z += 0.55
            if z > 40:
                break
            continue
        if y <= horizon + 1:
            break
        d = (y - horizon) / (H - horizon)
        for x in range(W):
            p[x, y] = to565(mix(p[x, y], line, min(1.0, d * 1.6) * 0.8))
        z += 0.55
    for x in range(W):
        p[x, horizon] = to565((220, 140, 150))

    # A low sun sitting on the horizon, banded towards its foot.
    sun_cx, sun_r = W // 2, 38
    for y in range(horizon - sun_r, horizon):
        t = (y - (horizon - sun_r)) / sun_r
        if t > 0.45 and ((horizon - y) % max(2, int(9 * (1 - t)) + 2)) == 0:
            continue
        half = (sun_r * sun_r - (horizon - y) ** 2) ** 0.5
        for x in range(int(sun_cx - half), int(sun_cx + half) + 1):
            p[x, y] = dither565(mix((255, 214, 110), (236, 72, 128), t ** 0.9), x, y)

    # The stripes: a band sweeping up from the lower left to the horizon at the right.
    for k, c in enumerate(STRIPES):
        for x in range(W):
            yc = 214 - (x * 0.22) + k * 7
            for y in range(int(yc), int(yc) + 6):
                if horizon < y < H:
                    p[x, y] = dither565(mix(c, (255, 255, 255), 0.05), x, y)

    # The name, from the font's capitals emboldened, in solid 6-pixel strokes: a dark outline, a bevel on the
    # shape's own edges, a face lit from above with a bright seam across the middle, and a deep extrusion.
    word = 'QUORIL'
    block, gap, depth, ytop = 6, 8, 6, 26
    widths = [max(len(r) for r in G[ch][1]) + 1 for ch in word]  # emboldened: one column wider
    starts, x = [], 0
    for w in widths:
        starts.append(x)
        x += w * block + gap
    left = (W - (x - gap)) // 2
    pixels = set()
    for n, ch in enumerate(word):
        top, rows = G[ch]
        for j, r in enumerate(rows):
            for i, c in enumerate(r):
                if c == '#':
                    for ii in (i, i + 1):
                        for yy in range(block):
                            for xx in range(block):
                                pixels.add((left + starts[n] + ii * block + xx, ytop + j * block + yy))
    height = 9 * block
    for d in range(depth, 0, -1):
        shade = mix((70, 28, 60), (22, 12, 34), d / depth)
        for (X, Y) in pixels:
            if 0 <= X + d < W and 0 <= Y + d < H:
                p[X + d, Y + d] = to565(shade)
    for (X, Y) in pixels:
        for (dx, dy) in ((-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (1, 1), (-1, 1), (1, -1)):
            if (X + dx, Y + dy) not in pixels:
                p[X + dx, Y + dy] = to565((12, 8, 20))
    seam = ytop + height // 2
    for (X, Y) in pixels:
        t = (Y - ytop) / height
        if Y < seam:
            c = mix((255, 250, 232), (255, 206, 110), t * 2)
        else:
            c = mix((255, 150, 60), (214, 70, 80), (t - 0.5) * 2)
        if Y == seam:
            c = (255, 246, 220)
        if (X, Y - 1) not in pixels or (X - 1, Y) not in pixels:
            c = mix(c, (255, 255, 255), 0.6)
        elif (X, Y + 1) not in pixels or (X + 1, Y) not in pixels:
            c = mix(c, (90, 30, 40), 0.5)
        p[X, Y] = dither565(c, X, Y)

    # The subtitle in the highlight face, centred under the name.
    text = 'ZX Spectrum 48K 128K +2 +3'
    draw_text(p, text, ytop + height + 14, AMBER, AMBER_SHADOW, W)
    draw_text(p, 'press any key', 212, INK, INK_SHADOW, W)
    return img


def text_width(text):
    w = 0
    for ch in text:
        if ch == ' ':
            w += glyph_pixels('!')[0]
        else:
            w += glyph_pixels(ch)[0]
    return w


def draw_text(p, text, y, ink, shadow, W):
    x = (W - text_width(text)) // 2
    for ch in text:
        if ch == ' ':
            x += glyph_pixels('!')[0]
            continue
        w, pixels = glyph_pixels(ch)
        for (gx, gy, role) in sorted(pixels, key=lambda t: t[2] != 'shadow'):
            p[x + gx, y + gy] = to565(ink if role == 'ink' else shadow)
        x += w


def colours_text():
    lines = [('menu_inv_color', AMBER), ('menu_win0_color', INTERIOR), ('menu_win1_color', TITLE_BOTTOM),
             ('menu_barra0_color', (49, 101, 157)), ('menu_barra1_color', MARK_NORMAL)]
    return ''.join('%s=0x%X,0x%X,0x%X\n' % (name, c[0], c[1], c[2]) for name, c in lines)


def makers():
    m = {
        'font.png': lambda path: make_font(path, INK, INK_SHADOW, MARK_NORMAL, MARK_NORMAL_TOP),
        'font2.png': lambda path: make_font(path, AMBER, AMBER_SHADOW, MARK_HILITE, MARK_HILITE_TOP),
        'background.png': lambda path: background_tile().save(path),
        'window.png': lambda path: window_tile().save(path),
        'splash.png': lambda path: splash().save(path),
        'colors.txt': lambda path: open(path, 'w').write(colours_text()),
    }
    for name in window_pieces():
        m[name] = (lambda n: lambda path: window_pieces()[n].save(path))(name)
    return m


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    data = sys.argv[1]
    m = makers()
    names = sys.argv[2:] or sorted(m)
    for name in names:
        if name not in m:
            sys.exit('make_theme: unknown file %s' % name)
        target = os.path.join(data, name)
        if os.path.exists(target):
            continue
        tmp = target + '.tmp'
        fmt = 'PNG' if name.endswith('.png') else None
        if fmt:
            m[name](tmp + '.png')
            os.replace(tmp + '.png', target)
        else:
            m[name](tmp)
            os.replace(tmp, target)


if __name__ == '__main__':
    main()
