#!/usr/bin/env python3
"""Draws the UNKNOWN and BROKEN placeholder pictures.

Writes UNKNOWN.bmp and BROKEN.bmp (64 x 64, 4 bits per pixel, standard 16-colour table) beside this script,
and prints the same drawings as C++ rows of colour indices for library/DefaultGraphic.cpp.
"""
import math
import os
import struct

SIZE = 64
GROUND, MARK, BAR = 8, 15, 7  # (128,128,128), (255,255,255), (192,192,192)
STANDARD16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
    (255, 255, 255),
]


def question_mark(x, y):
    px, py = x + 0.5, y + 0.5
    d = math.hypot(px - 32, py - 21)
    angle = math.degrees(math.atan2(py - 21, px - 32))  # y grows downwards
    if 7 <= d <= 14 and not 80 < angle <= 180:
        return True
    if 28 <= x < 36 and 32 <= y < 43:
        return True
    return math.hypot(px - 32, py - 50) <= 4.5


def broken_bar(x, y):
    # two diagonal bars, each cut into pieces by gaps
    for along, across in ((x + y, x - y), (x - y + SIZE, x + y - SIZE)):
        if abs(across) <= 3 and along % 16 not in (6, 7, 8):
            return True
    return False


def draw(broken):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            colour = GROUND
            if question_mark(x, y):
                colour = MARK
            if broken and broken_bar(x, y):
                colour = BAR
            row.append(colour)
        rows.append(row)
    return rows


def bmp_bytes(rows):
    """A 4-bit Windows bitmap file of the square picture rows (colour indices), in the standard 16 colours."""
    size = len(rows)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for i in range(0, size, 2):
            pixels.append(row[i] << 4 | row[i + 1])
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in STANDARD16)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 4, 0, len(pixels), 0, 0, 16, 16)
    return header + info + table + bytes(pixels)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, broken in (("UNKNOWN", False), ("BROKEN", True)):
        rows = draw(broken)
        with open(os.path.join(here, name + ".bmp"), "wb") as f:
            f.write(bmp_bytes(rows))
        print(f"// {name}")
        for row in rows:
            print('    "' + "".join("%X" % c for c in row) + '",')


if __name__ == "__main__":
    main()
