#pragma once

#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Windows bitmap files made byte by byte, well-formed and damaged in the ways a reader can be misled: a
// pixel offset before the end of the header, masks or colour table, a header size that claims more bytes
// than there are, rows or RLE streams that stop early.
namespace malformed_bitmaps {

using TBytes = std::vector<std::uint8_t>;

struct TLayout {
    std::uint32_t HeaderSize = 40; // as stated
    std::size_t HeaderBytes = 0;   // as present; 0: HeaderSize
    std::int32_t Width = 16;
    std::int32_t Height = 16;
    std::uint16_t Bits = 24;
    std::uint32_t Compression = 0;
    std::uint32_t ColorsUsed = 0;
    std::vector<TRGBQuad> Table;         // 3 bytes each after a 12-byte header, else 4
    std::vector<std::uint32_t> Masks;    // written after the header
    std::optional<std::uint32_t> Offset; // the pixel offset; none: where the pixels are written
    TBytes Pixels;
};

inline void Put(TBytes& b, std::size_t at, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline TBytes Build(const TLayout& l) {
    const std::size_t headerBytes = l.HeaderBytes != 0 ? l.HeaderBytes : l.HeaderSize;
    TBytes b(14 + std::max<std::size_t>(headerBytes, 40), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 14, l.HeaderSize, 4);
    if (l.HeaderSize == 12) {
        Put(b, 18, static_cast<std::uint32_t>(l.Width), 2);
        Put(b, 20, static_cast<std::uint32_t>(l.Height), 2);
        Put(b, 22, 1, 2);
        Put(b, 24, l.Bits, 2);
    } else {
        Put(b, 18, static_cast<std::uint32_t>(l.Width), 4);
        Put(b, 22, static_cast<std::uint32_t>(l.Height), 4);
        Put(b, 26, 1, 2);
        Put(b, 28, l.Bits, 2);
        Put(b, 30, l.Compression, 4);
        Put(b, 46, l.ColorsUsed, 4);
    }
    b.resize(14 + headerBytes);
    for (const std::uint32_t mask : l.Masks) {
        b.resize(b.size() + 4);
        Put(b, b.size() - 4, mask, 4);
    }
    for (const TRGBQuad& q : l.Table) {
        b.insert(b.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
        if (l.HeaderSize != 12) b.push_back(0);
    }
    Put(b, 10, l.Offset.value_or(static_cast<std::uint32_t>(b.size())), 4);
    b.insert(b.end(), l.Pixels.begin(), l.Pixels.end());
    Put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    return b;
}

inline TBytes Pattern(std::size_t count, int seed) {
    TBytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(seed));
    return bytes;
}

inline std::vector<TRGBQuad> Greys(int count) {
    std::vector<TRGBQuad> table;
    for (int i = 0; i < count; ++i)
        table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 3), 0});
    return table;
}

inline TBytes Cut(TBytes bytes, std::size_t fewer) {
    bytes.resize(bytes.size() - fewer);
    return bytes;
}

// 16 x 16 at 24 bits: the pixels from the file's byte 54 on, rows from the bottom.
inline TLayout TrueColour() {
    TLayout l;
    l.Pixels = Pattern(48 * 16, 1);
    return l;
}

inline void ExpectTrueColourPixels(const TBitmap& bitmap) {
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    ASSERT_EQ(bitmap.Width(), 16);
    ASSERT_EQ(bitmap.Height(), 16);
    const TBytes stored = TrueColour().Pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint8_t* p = &stored[static_cast<std::size_t>(48 * (15 - y) + 3 * x)];
            ASSERT_EQ(bitmap.Pixel(x, y), RGB(p[2], p[1], p[0])) << "at " << x << "," << y;
        }
}

// RLE pixels of 8 x 3, line by line from the bottom: a run of 4 of one index, then 4 indexes as they are
// (RLE8), or 5 as they are and a run of 3 (RLE4), each line ended; the bitmap ended after the last.
inline TBytes RleLine(bool fourBits, int line) {
    const auto v = static_cast<std::uint8_t>(line + 1);
    if (fourBits) return {0, 5, 0x12, 0x34, static_cast<std::uint8_t>(v << 4), 0, 3, 0x67, 0, 0};
    return {4, static_cast<std::uint8_t>(10 + line), 0, 4, 20, 21, 22, v, 0, 0};
}

inline TLayout Rle(bool fourBits, const TBytes& stream) {
    TLayout l;
    l.Width = 8;
    l.Height = 3;
    l.Bits = fourBits ? 4 : 8;
    l.Compression = fourBits ? 2 : 1;
    l.Table = Greys(fourBits ? 16 : 256);
    l.Pixels = stream;
    return l;
}

inline TBytes WholeRle(bool fourBits) {
    TBytes stream;
    for (int line = 0; line < 3; ++line) {
        const TBytes part = RleLine(fourBits, line);
        stream.insert(stream.end(), part.begin(), part.end());
    }
    stream.insert(stream.end(), {0, 1});
    return stream;
}

inline void ExpectRlePixels(const TBitmap& bitmap, bool fourBits) {
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(bitmap.Width(), 8);
    ASSERT_EQ(bitmap.Height(), 3);
    for (int line = 0; line < 3; ++line) {
        const int y = 2 - line;
        const std::vector<int> expected =
            fourBits ? std::vector<int>{1, 2, 3, 4, line + 1, 6, 7, 6}
                     : std::vector<int>{10 + line, 10 + line, 10 + line, 10 + line, 20, 21, 22, line + 1};
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(bitmap.PixelIndex(x, y), expected[static_cast<std::size_t>(x)])
                << "at " << x << "," << y;
    }
}

struct TRow {
    std::string Name;
    TBytes Bytes;
    // for a bitmap that loads, what it shows; none: refused as cut short
    std::function<void(const TBitmap&)> Shows;
};

inline std::vector<TRow> Rows() {
    std::vector<TRow> rows;
    const auto refused = [&rows](std::string name, TBytes bytes) {
        rows.push_back({std::move(name), std::move(bytes), nullptr});
    };
    const auto shows = [&rows](std::string name, TBytes bytes, std::function<void(const TBitmap&)> check) {
        rows.push_back({std::move(name), std::move(bytes), std::move(check)});
    };

    shows("well-formed", Build(TrueColour()), ExpectTrueColourPixels);
    // the reader starts where the header ends (54): from the offset the rows would fit
    TLayout inHeader = TrueColour();
    inHeader.Offset = 42;
    refused("offset inside the header", Cut(Build(inHeader), 12));
    shows("offset inside the header, rows whole from its end", Build(inHeader), ExpectTrueColourPixels);
    TLayout inTable;
    inTable.Bits = 8;
    inTable.ColorsUsed = 16;
    inTable.Table = Greys(16);
    inTable.Offset = 54 + 30;
    inTable.Pixels = Pattern(16 * 16, 2);
    refused("offset inside the colour table", Cut(Build(inTable), 64 - 30));
    TLayout inMasks;
    inMasks.Bits = 16;
    inMasks.Compression = 3;
    inMasks.Masks = {0xF800, 0x07E0, 0x001F};
    inMasks.Pixels = Pattern(32 * 16, 3);
    shows("colour masks after the header", Build(inMasks), [](const TBitmap& b) {
        EXPECT_EQ(b.Width(), 16);
        EXPECT_EQ(b.Height(), 16);
    });
    inMasks.Offset = 54 + 4;
    refused("offset inside the colour masks", Cut(Build(inMasks), 12 - 4));
    // a version 5 header that claims 124 bytes where 112 are: the reader takes 12 bytes of pixels for it
    TLayout v5;
    v5.HeaderSize = 124;
    v5.HeaderBytes = 112;
    v5.Bits = 32;
    v5.Pixels = Pattern(64 * 16, 4);
    refused("header size past the data", Build(v5));
    refused("header size past the end of the file", Cut(Build(v5), 16 * 64 + 12));
    refused("rows short by one byte", Cut(Build(TrueColour()), 1));
    TLayout topDown = TrueColour();
    topDown.Height = -16;
    refused("top-down rows short by one byte", Cut(Build(topDown), 1));
    TLayout pastEnd = TrueColour();
    pastEnd.Offset = 54 + 48 * 16 + 1;
    refused("offset past the end", Build(pastEnd));

    TLayout core;
    core.HeaderSize = 12;
    core.Bits = 8;
    core.Table = Greys(256);
    core.Pixels = Pattern(16 * 16, 5);
    // 3 bytes to a colour: counted in 4, the table would end where the pixels do
    shows("12-byte core header", Build(core), [](const TBitmap& b) {
        ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
        ASSERT_EQ(b.Width(), 16);
        ASSERT_EQ(b.Height(), 16);
        EXPECT_EQ(b.ColorTable()[200], Greys(256)[200]);
        const TBytes stored = Pattern(16 * 16, 5);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(b.PixelIndex(x, y), stored[static_cast<std::size_t>(16 * (15 - y) + x)]);
    });
    core.Offset = 14 + 12 + 100;
    refused("12-byte core header, offset inside its colour table", Cut(Build(core), 10));

    for (const bool fourBits : {false, true}) {
        const std::string kind = fourBits ? "RLE4 " : "RLE8 ";
        const TBytes whole = WholeRle(fourBits);
        shows(kind + "whole", Build(Rle(fourBits, whole)),
              [fourBits](const TBitmap& b) { ExpectRlePixels(b, fourBits); });
        TLayout inTableRle = Rle(fourBits, whole);
        inTableRle.Offset = 54 + 8;
        shows(kind + "offset inside the colour table, stream whole from its end", Build(inTableRle),
              [fourBits](const TBitmap& b) { ExpectRlePixels(b, fourBits); });
        refused(kind + "stream cut short", Build(Rle(fourBits, Cut(whole, 6))));
        refused(kind + "stream cut inside a line", Build(Rle(fourBits, Cut(whole, 11))));
        TBytes early = RleLine(fourBits, 0);
        early.insert(early.end(), {0, 1});
        refused(kind + "bitmap ended before the last line", Build(Rle(fourBits, early)));
        TBytes skip = {0, 2, 4, 0, 4, 9, 0, 0};
        skip.insert(skip.end(), whole.begin() + 10, whole.end());
        refused(kind + "a move that skips pixels", Build(Rle(fourBits, skip)));
        TBytes shortLine = {4, 9, 0, 0};
        shortLine.insert(shortLine.end(), whole.begin() + 10, whole.end());
        refused(kind + "a line ended early", Build(Rle(fourBits, shortLine)));
        // a run after the last pixel, where the line is not ended, spills into the other lines
        TBytes spill = Cut(whole, 4);
        spill.insert(spill.end(), {200, 9});
        refused(kind + "a run after the last pixel", Build(Rle(fourBits, spill)));
    }
    return rows;
}

} // namespace malformed_bitmaps
