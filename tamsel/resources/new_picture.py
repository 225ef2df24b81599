#!/usr/bin/env python3
"""Draws the NEW picture: the start of every item made by New item.

Writes NEW.bmp (32 x 32, 4 bits per pixel, standard 16-colour table) beside this script: a blank page with a
folded corner and a yellow spark, on a blue ground.
"""
import math
import os

from placeholders import bmp_bytes

SIZE = 32
BLACK, GREY, SILVER, RED, YELLOW, BLUE, WHITE = 0, 8, 7, 9, 11, 4, 15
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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "NEW.bmp"), "wb") as f:
        f.write(bmp_bytes(draw()))


if __name__ == "__main__":
    main()
