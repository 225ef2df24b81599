#!/usr/bin/env python3
"""Writes the small seed files of the WAD, BSP, picture and bitmap fuzz targets into fuzz/seeds/<target>/.

The whole game files listed in fuzz/<target>.seeds run a few dozen inputs a second; these few-entry files
let the fuzzer mutate at full speed. Run it again after changing it: the output is the same every time.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def pixels(width, height, seed):
    return bytes((x * 7 + y * 13 + seed) % 256 for y in range(height) for x in range(width))


def name16(name):
    return name.encode("latin-1").ljust(16, b"\0")


def mip(name, width, height):
    levels = [pixels(width >> i, height >> i, i) for i in range(4)]
    offsets, at = [], 40
    for level in levels:
        offsets.append(at)
        at += len(level)
    return name16(name) + struct.pack("<6I", width, height, *offsets) + b"".join(levels)


def picture(width, height):
    return struct.pack("<2I", width, height) + pixels(width, height, 3)


def palette():
    return bytes((i * 3 + c * 85) % 256 for i in range(256) for c in range(3))


def wad(entries):
    """entries: (name, type letter, data); each entry starts at a multiple of 4, as saved libraries do."""
    body, directory, at = b"", b"", 12
    for name, kind, data in entries:
        padded = data + b"\0" * (-len(data) % 4)
        directory += struct.pack("<3i4B", at, len(data), len(data), ord(kind), 0, 0, 0) + name16(name)
        body += padded
        at += len(padded)
    return b"WAD2" + struct.pack("<2i", len(entries), at) + body + directory


ENTITIES = b'{\n"classname" "worldspawn"\n"wad" "small.wad"\n}\n{\n"classname" "info_player_start"\n}\n\0'


def bsp(textures, lumps, bspx=()):
    """textures: mip records or None for an empty slot; lumps: {index: bytes}; bspx: (name, bytes)."""
    table = struct.pack("<i", len(textures))
    data, at = b"", 4 + 4 * len(textures)
    for texture in textures:
        if texture is None:
            table += struct.pack("<i", -1)
        else:
            table += struct.pack("<i", at)
            data += texture
            at += len(texture)
    all_lumps = dict(lumps)
    all_lumps[2] = table + data
    directory, body, at = b"", b"", 4 + 8 * 15
    for i in range(15):
        lump = all_lumps.get(i, b"")
        directory += struct.pack("<2i", at, len(lump))
        body += lump + b"\0" * (-len(lump) % 4)
        at += len(lump) + (-len(lump) % 4)
    out = struct.pack("<i", 29) + directory + body
    if bspx:
        records = b"BSPX" + struct.pack("<i", len(bspx))
        at = len(out) + 8 + 32 * len(bspx)
        payload = b""
        for name, lump in bspx:
            records += name.encode("ascii").ljust(24, b"\0") + struct.pack("<2i", at, len(lump))
            payload += lump + b"\0" * (-len(lump) % 4)
            at += len(lump) + (-len(lump) % 4)
        out += records + payload
    return out


def bmp(width, height, bits, compression=0, header=40, colours=0, masks=(), pixel_bytes=b""):
    """A Windows bitmap file: a 12-byte core header or one of 40 to 124 bytes, then masks, table, pixels."""
    if header == 12:
        info = struct.pack("<I2h2H", 12, width, height, 1, bits)
        entry = 3
    else:
        info = struct.pack("<I2i2H6I", header, width, height, 1, bits, compression, 0, 0, 0, colours, 0)
        info += b"\0" * (header - 40)
        entry = 4
    count = (colours or 1 << bits) if bits <= 8 else 0
    table = b"".join(bytes([i, 255 - i, i * 3 % 256, 0][:entry]) for i in range(count))
    body = info + b"".join(struct.pack("<I", m) for m in masks) + table
    offset = 14 + len(body)
    return b"BM" + struct.pack("<I2HI", offset + len(pixel_bytes), 0, 0, offset) + body + pixel_bytes


def rle(width, height, four_bits):
    """Each line a run and a stretch of pixels as they are, ended; the bitmap ended after the last."""
    out = b""
    for y in range(height):
        run = width // 2
        rest = width - run
        stored = (rest + 1) // 2 if four_bits else rest
        out += bytes([run, 0x12 + y, 0, rest]) + pixels(stored, 1, y) + b"\0" * (stored % 2) + b"\0\0"
    return out + b"\0\1"


def write(target, name, data):
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    library = wad([("brick", "D", mip("brick", 16, 16)), ("conback", "B", picture(8, 4)),
                   ("palette", "@", palette())])
    textures = wad([("+0button", "D", mip("+0button", 16, 16)), ("*water", "D", mip("*water", 32, 16))])
    write("WadLoad", "small.wad", library)
    write("WadLoad", "two_mips.wad", textures)
    write("WadLoad", "empty.wad", wad([]))
    write("FlatGraphicLoad", "small.wad", library)
    write("FlatGraphicLoad", "picture.lmp", picture(8, 4))
    write("FlatGraphicLoad", "console.lmp", bytes([8, 2]) + pixels(8, 2, 5))
    write("MipMapGraphicLoad", "two_mips.wad", textures)
    write("MipMapGraphicLoad", "brick.mip", mip("brick", 16, 16))
    other = {0: ENTITIES, 1: b"\0" * 20, 5: b"\1" * 12}
    write("BspLoad", "small.bsp", bsp([mip("brick", 16, 16), None], other))
    write("BspLoad", "bspx.bsp", bsp([mip("brick", 16, 16)], other, [("LMSHIFT", b"\4\4\4\4")]))
    write("BitmapFileCheck", "rgb24.bmp", bmp(5, 3, 24, pixel_bytes=pixels(16, 3, 1)))
    write("BitmapFileCheck", "top_down8.bmp", bmp(6, -2, 8, colours=16, pixel_bytes=pixels(8, 2, 2)))
    write("BitmapFileCheck", "core4.bmp", bmp(7, 2, 4, header=12, pixel_bytes=pixels(4, 2, 3)))
    write("BitmapFileCheck", "bitfields16.bmp",
          bmp(3, 2, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F), pixel_bytes=pixels(8, 2, 4)))
    write("BitmapFileCheck", "v5_32.bmp", bmp(2, 2, 32, header=124, pixel_bytes=pixels(8, 2, 5)))
    write("BitmapFileCheck", "rle8.bmp", bmp(9, 3, 8, compression=1, colours=32, pixel_bytes=rle(9, 3, False)))
    write("BitmapFileCheck", "rle4.bmp", bmp(9, 3, 4, compression=2, pixel_bytes=rle(9, 3, True)))


if __name__ == "__main__":
    main()
