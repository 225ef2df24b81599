#!/usr/bin/env python3
"""Maps the benchmark photo to the game palette with Pillow, for comparison with BM_NearestIndexPhoto.

Prints Pillow's rate on one thread and how many pixels it gives a colour that is not a nearest one.
Needs Pillow (Debian: python3-pil); it is not part of the build or the tests.

    /usr/bin/python3 tamsel/bench/pillow_nearest.py [fixtures folder]
    build/release/tamsel/tamsel_bench --benchmark_filter=BM_NearestIndexPhoto
"""

import os
import statistics
import sys
import time

from PIL import Image

RUNS = 15
CELL = 8  # side of the colour cells whose candidate entries are listed for the exact answer


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit(f"{path}: not a binary PPM of 8-bit samples")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[len(data) - width * height * 3:]
    return width, height, pixels


def candidate_lists(palette):
    """Per cell of CELL^3 colours, the entries that can be nearest to some colour inside it."""
    n = 256 // CELL
    near = [[[0] * 256 for _ in range(n)] for _ in range(3)]
    far = [[[0] * 256 for _ in range(n)] for _ in range(3)]
    for axis in range(3):
        for c in range(n):
            lo, hi = c * CELL, c * CELL + CELL - 1
            for e in range(256):
                v = palette[e][axis]
                d = lo - v if v < lo else v - hi if v > hi else 0
                near[axis][c][e] = d * d
                f = max(v - lo, hi - v)
                far[axis][c][e] = f * f
    lists = {}
    for r in range(n):
        for g in range(n):
            nrg = [a + b for a, b in zip(near[0][r], near[1][g])]
            frg = [a + b for a, b in zip(far[0][r], far[1][g])]
            for b in range(n):
                least = [a + c for a, c in zip(nrg, near[2][b])]
                bound = min(a + c for a, c in zip(frg, far[2][b]))
                lists[(r * n + g) * n + b] = [e for e in range(256) if least[e] <= bound]
    return lists


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    fixtures = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "..", "shared", "fixtures")
    width, height, pixels = read_ppm(os.path.join(fixtures, "generated", "photo1024.ppm"))
    with open(os.path.join(fixtures, "librequake", "palette.lmp"), "rb") as f:
        raw = f.read(768)
    palette = [tuple(raw[i * 3:i * 3 + 3]) for i in range(256)]

    photo = Image.frombytes("RGB", (width, height), pixels)
    target = Image.new("P", (1, 1))
    target.putpalette(raw)
    no_dither = getattr(Image, "Dither", Image).NONE

    times = []
    mapped = None
    for _ in range(RUNS):
        start = time.perf_counter()
        mapped = photo.quantize(palette=target, dither=no_dither)
        times.append(time.perf_counter() - start)
    median = statistics.median(times)
    count = width * height
    print(f"Pillow {Image.__version__}: {count / median / 1e6:.0f} M pixels/s "
          f"(median of {RUNS} runs, {median * 1e3:.2f} ms for {width} x {height})")

    lists = candidate_lists(palette)
    indexes = mapped.tobytes()
    shift = CELL.bit_length() - 1
    n = 256 // CELL
    farther = other_index = 0
    for i in range(count):
        r, g, b = pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]
        best, best_distance = 0, 1 << 30
        for e in lists[((r >> shift) * n + (g >> shift)) * n + (b >> shift)]:
            pr, pg, pb = palette[e]
            d = (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2
            if d < best_distance:
                best, best_distance = e, d
        got = indexes[i]
        pr, pg, pb = palette[got]
        if (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2 > best_distance:
            farther += 1
        if got != best:
            other_index += 1
    print(f"  {farther} pixels ({100 * farther / count:.1f} %) get a colour farther than the nearest; "
          f"{other_index} ({100 * other_index / count:.1f} %) another index than the first nearest entry")


if __name__ == "__main__":
    main()
