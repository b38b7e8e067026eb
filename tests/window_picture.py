#!/usr/bin/python3
"""Tells whether a 320x240 screenshot shows a theme image at a place: exit 0 when the image's opaque pixels
(white is the skin's transparent colour) and the screenshot there correlate closely. Correlation, not equality:
the window's scan lines, shadow mask and blur darken and soften the picture.

Usage: window_picture.py SHOT.png IMAGE.png X Y [ROWS]   (ROWS: compare only the image's first ROWS rows)
"""
import sys

import numpy as np
from PIL import Image

shot = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)
ref = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int32)
x, y = int(sys.argv[3]), int(sys.argv[4])
if len(sys.argv) > 5:
    ref = ref[:int(sys.argv[5])]
h, w = ref.shape[:2]
h, w = min(h, shot.shape[0] - y), min(w, shot.shape[1] - x)
ref = ref[:h, :w]
part = shot[y:y + h, x:x + w]
opaque = np.any(ref != 255, axis=2)
a = ref[opaque].astype(np.float64).ravel()
b = part[opaque].astype(np.float64).ravel()
r = float(np.corrcoef(a, b)[0, 1]) if a.size > 1 and a.std() > 0 and b.std() > 0 else 0.0
print('window_picture: correlation %.3f over %d pixels' % (r, int(opaque.sum())))
sys.exit(0 if r >= 0.9 else 1)
