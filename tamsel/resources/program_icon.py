#!/usr/bin/env python3
"""Draws the program's icon: a brick texture with its three smaller mip levels beside it.

Writes tamsel_<size>.png (16, 32 and 48 pixels square, RGBA) beside this script, drawn with the tool-bar
glyphs' painter. Only the standard library is needed.
"""
import os

from toolbar_glyphs import Glyph

SIZES = (16, 32, 48)


def bricks(g, x0, y0, side):
    """A square of brown bricks in light mortar, outlined."""
    g.box(x0, y0, x0 + side - 1, y0 + side - 1, 'n')
    course = max(side // 4, 3)
    for y in range(y0 + 1, y0 + side - 1):
        row = (y - y0) // course
        if (y - y0) % course == 0:
            g.line(x0 + 1, y, x0 + side - 2, y, 'g')
            continue
        # every other course is laid half a brick on
        shift = course if row % 2 else 0
        for x in range(x0 + 1, x0 + side - 1):
            if (x - x0 + shift) % (2 * course) == 0:
                g.dot(x, y, 'g')
    g.frame(x0, y0, x0 + side - 1, y0 + side - 1, 'k')


def icon(size):
    g = Glyph(size)
    large = size * 5 // 8
    half, quarter = large // 2, max(large // 4, 3)
    top = (size - large) // 2
    bricks(g, 0, top, large)
    bricks(g, large, top, half)
    bricks(g, large, top + half, quarter)
    bricks(g, large + quarter, top + half, max(quarter // 2, 2))
    return g


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        with open(os.path.join(here, 'tamsel_%d.png' % size), 'wb') as out:
            out.write(icon(size).png())


if __name__ == '__main__':
    main()
