#!/usr/bin/python3
"""Finds the overlay pictures in a 320x240 screenshot of the emulator.

Usage: overlay_shot.py SHOT X Y PICTURE...
Prints the index (0-based, in argument order) of the picture whose opaque pixels best match the screenshot at
(X, Y), when at least 97 % of them agree within the 5-6-5 rounding of the 16-bit picture; -1 when none does.
The few per cent left allow for the blinking highlight drawn over the picture.
"""
import sys

import numpy
from PIL import Image


def match_ratio(shot, picture, x0, y0):
    """Share of the picture's opaque pixels that the screenshot shows at (x0, y0)."""
    pic = numpy.asarray(picture, dtype=numpy.int16)
    h = min(pic.shape[0], shot.shape[0] - y0)
    w = min(pic.shape[1], shot.shape[1] - x0)
    if h <= 0 or w <= 0:
        return 0.0
    pic = pic[:h, :w]
    opaque = pic[:, :, 3] >= 128
    close = (numpy.abs(shot[y0:y0 + h, x0:x0 + w] - pic[:, :, :3]) <= 12).all(axis=2)
    total = int(opaque.sum())
    return float((close & opaque).sum()) / total if total else 0.0


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    shot = numpy.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=numpy.int16)
    x, y = int(sys.argv[2]), int(sys.argv[3])
    best, best_ratio = -1, 0.97
    for i, name in enumerate(sys.argv[4:]):
        ratio = match_ratio(shot, Image.open(name).convert('RGBA'), x, y)
        if ratio >= best_ratio:
            best, best_ratio = i, ratio
    print(best)


if __name__ == '__main__':
    main()
