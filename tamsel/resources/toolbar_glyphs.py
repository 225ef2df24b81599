#!/usr/bin/env python3
"""Draws the tool-bar glyphs used where the desktop's icon theme has none.

Writes tb_*.png (16 x 16, RGBA) beside this script. Only the standard library is needed. Qt draws the
disabled state from these.
"""
import os
import struct
import zlib

SIZE = 16
COLOURS = {
    'k': (40, 40, 40, 255),     # outline
    'w': (255, 255, 255, 255),  # paper
    'g': (200, 200, 200, 255),  # light grey
    'd': (120, 120, 120, 255),  # dark grey
    'y': (240, 200, 70, 255),   # folder
    'b': (60, 110, 200, 255),   # blue
    'c': (150, 190, 240, 255),  # light blue
    'r': (200, 50, 50, 255),    # red
    'e': (60, 160, 60, 255),    # green
    'n': (150, 100, 50, 255),   # brown
}


class Glyph:
    def __init__(self, size=SIZE):
        self.size = size
        self.px = [[None] * size for _ in range(size)]

    def dot(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = COLOURS[c]

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.dot(x, y0, c)
            self.dot(x, y1, c)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, c)
            self.dot(x1, y, c)

    def box(self, x0, y0, x1, y1, inside, edge='k'):
        self.fill(x0, y0, x1, y1, inside)
        self.frame(x0, y0, x1, y1, edge)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def png(self):
        raw = b''.join(b'\0' + b''.join(bytes(p or (0, 0, 0, 0)) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack('>IIBBBBB', self.size, self.size, 8, 6, 0, 0, 0)
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
                + chunk(b'IEND', b''))


def page(g, x0=2, y0=1, x1=11, y1=14):
    g.box(x0, y0, x1, y1, 'w')
    # the folded corner
    for y in range(y0, y0 + 3):
        for x in range(x1 - 2 + (y - y0), x1 + 1):
            g.px[y][x] = None
    g.line(x1 - 3, y0, x1, y0 + 3, 'k')
    g.line(x1 - 3, y0, x1 - 3, y0 + 3, 'k')
    g.line(x1 - 3, y0 + 3, x1, y0 + 3, 'k')


def plus(g, cx, cy, c='e'):
    g.fill(cx - 3, cy - 1, cx + 3, cy + 1, 'k')
    g.fill(cx - 1, cy - 3, cx + 1, cy + 3, 'k')
    g.line(cx - 2, cy, cx + 2, cy, c)
    g.line(cx, cy - 2, cx, cy + 2, c)


def folder(g):
    g.box(1, 4, 7, 6, 'y')
    g.box(1, 5, 14, 13, 'y')
    g.line(2, 12, 13, 12, 'n')


def disk(g):
    g.box(1, 1, 14, 14, 'b')
    g.box(4, 1, 11, 6, 'w')
    g.fill(9, 2, 10, 5, 'd')
    g.box(3, 9, 12, 14, 'g')


def magnifier(g):
    g.box(2, 2, 9, 9, 'c')
    for x, y in ((2, 2), (9, 2), (2, 9), (9, 9)):
        g.px[y][x] = None
    g.line(9, 9, 14, 14, 'k')
    g.line(10, 9, 14, 13, 'k')
    g.line(9, 10, 13, 14, 'k')


def window(g, x0, y0, x1, y1):
    g.box(x0, y0, x1, y1, 'w')
    g.fill(x0, y0, x1, y0 + 2, 'b')
    g.frame(x0, y0, x1, y1, 'k')


def draw_all():
    glyphs = {}

    g = Glyph()
    page(g)
    plus(g, 11, 11)
    glyphs['tb_newwad'] = g

    g = Glyph()
    folder(g)
    glyphs['tb_open'] = g

    g = Glyph()
    folder(g)
    g.fill(9, 1, 10, 8, 'e')
    g.line(7, 6, 10, 9, 'e')
    g.line(12, 6, 9, 9, 'e')
    glyphs['tb_load'] = g

    g = Glyph()
    disk(g)
    glyphs['tb_save'] = g

    g = Glyph()
    disk(g)
    g.line(8, 15, 15, 8, 'r')
    g.line(9, 15, 15, 9, 'k')
    glyphs['tb_saveas'] = g

    g = Glyph()
    g.box(1, 3, 10, 12, 'n')
    g.line(1, 7, 10, 7, 'k')
    g.line(5, 3, 5, 7, 'k')
    plus(g, 11, 11)
    glyphs['tb_newitem'] = g

    g = Glyph()
    g.line(4, 1, 10, 10, 'k')
    g.line(11, 1, 5, 10, 'k')
    g.frame(2, 10, 6, 14, 'r')
    g.frame(9, 10, 13, 14, 'r')
    glyphs['tb_cut'] = g

    g = Glyph()
    g.box(1, 1, 9, 11, 'w')
    g.box(6, 4, 14, 14, 'w')
    for y in (7, 9, 11):
        g.line(8, y, 12, y, 'd')
    glyphs['tb_copy'] = g

    g = Glyph()
    g.box(2, 2, 13, 15, 'n')
    g.box(5, 1, 10, 3, 'g')
    g.box(4, 5, 11, 13, 'w')
    for y in (7, 9, 11):
        g.line(6, y, 9, y, 'd')
    glyphs['tb_paste'] = g

    g = Glyph()
    magnifier(g)
    g.fill(4, 4, 7, 7, 'n')
    glyphs['tb_viewdetail'] = g

    g = Glyph()
    magnifier(g)
    g.line(4, 5, 7, 5, 'k')
    g.line(4, 6, 7, 6, 'k')
    g.line(5, 4, 5, 7, 'k')
    g.line(6, 4, 6, 7, 'k')
    glyphs['tb_zoomin'] = g

    g = Glyph()
    magnifier(g)
    g.line(4, 5, 7, 5, 'k')
    g.line(4, 6, 7, 6, 'k')
    glyphs['tb_zoomout'] = g

    g = Glyph()
    for i in range(3):
        for j in range(3):
            g.box(1 + 5 * i, 1 + 5 * j, 4 + 5 * i, 4 + 5 * j, 'n')
    glyphs['tb_tiled'] = g

    g = Glyph()
    g.box(1, 1, 8, 8, 'n')
    g.box(10, 1, 13, 4, 'n')
    g.box(10, 6, 11, 7, 'n')
    g.dot(13, 7, 'n')
    g.line(3, 11, 12, 11, 'e')
    g.line(10, 9, 12, 11, 'e')
    g.line(10, 13, 12, 11, 'e')
    glyphs['tb_resample'] = g

    g = Glyph()
    window(g, 1, 1, 14, 7)
    window(g, 1, 8, 14, 14)
    glyphs['tb_tilehorizontal'] = g

    g = Glyph()
    window(g, 1, 1, 7, 14)
    window(g, 8, 1, 14, 14)
    glyphs['tb_tilevertical'] = g

    g = Glyph()
    window(g, 1, 1, 9, 8)
    window(g, 3, 4, 11, 11)
    window(g, 5, 7, 14, 14)
    glyphs['tb_cascade'] = g

    return glyphs


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, glyph in draw_all().items():
        with open(os.path.join(here, name + '.png'), 'wb') as out:
            out.write(glyph.png())


if __name__ == '__main__':
    main()
