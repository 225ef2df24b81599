#!/usr/bin/env python3
"""Draws the NEW picture: the start of every item made by New item.

Writes NEW.bmp (32 x 32, 4 bits per pixel, standard 16-colour table) beside this script: a blank page with a
folded corner and a yellow spark, on a blue ground.
"""
import math
import os
import struct

SIZE = 32
BLACK, GREY, SILVER, RED, YELLOW, BLUE, WHITE = 0, 8, 7, 9, 11, 4, 15
STANDARD16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
    (255, 255, 255),
]
LEFT, RIGHT, TOP, BOTTOM, FOLD = 7, 25, 4, 28, 6


def page(x, y):
    """Colour of the page at (x, y), or None outside it."""
    if not (LEFT <= x <= RIGHT and TOP <= y <= BOTTOM):
        return None
    corner = (x - (RIGHT - FOLD)) + (TOP + FOLD - y)  # > FOLD past the fold's diagonal
    if corner > FOLD:
        return None
    if corner == FOLD or x in (LEFT, RIGHT) or y in (TOP, BOTTOM):
        return BLACK
    if x >= RIGHT - FOLD and y <= TOP + FOLD:  # the folded-over flap
        return BLACK if x == RIGHT - FOLD or y == TOP + FOLD else SILVER
    if y in (13, 17, 21, 25) and LEFT + 3 <= x <= RIGHT - 3:  # ruled lines
        return SILVER
    return WHITE


def spark(x, y):
    """Colour of the spark at the page's top-left corner, or None."""
    cx, cy = 8.5, 8.5
    dx, dy = x + 0.5 - cx, y + 0.5 - cy
    r = math.hypot(dx, dy)
    if r < 1.6:
        return RED
    angle = math.atan2(dy, dx)
    reach = 3.2 + 3.3 * abs(math.cos(4 * angle)) ** 3  # eight points
    return YELLOW if r <= reach else None


def draw():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            colour = BLUE
            p = page(x, y)
            if p is not None:
                colour = p
            s = spark(x, y)
            if s is not None:
                colour = s
            row.append(colour)
        rows.append(row)
    return rows


def bmp_bytes(rows):
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for i in range(0, SIZE, 2):
            pixels.append(row[i] << 4 | row[i + 1])
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in STANDARD16)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(pixels), 0, 0, 16, 16)
    return header + info + table + bytes(pixels)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "NEW.bmp"), "wb") as f:
        f.write(bmp_bytes(draw()))


if __name__ == "__main__":
    main()
