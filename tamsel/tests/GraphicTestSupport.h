/*
 * Shared helpers for the graphic tests: including this header registers the flat, mip-map and
 * palette graphic formats once, before any test runs. The functions build palettes from a colour
 * function, copy a graphic's saved bytes or pixel data into byte vectors, and read the entries of
 * a WAD2 file straight from its bytes. The TRect operators let gtest compare rectangles and print
 * them in failure messages.
 */
#pragma once

#include "LibFileBuilders.h"
#include "TestFiles.h"
#include "library/FlatGraphicUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Canvas.h"
#include "platform/Geometry.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Test-only helpers for the graphic classes: formats registered once, streams from bytes, a WAD2 directory
// reader for sample files, and rectangle comparison.
namespace graphic_test {

using libfile_test::TBytes;

// An inline variable is initialised once per program however many test files include this header,
// so the three registrations run exactly once, during static initialisation.
inline const bool kFormatsRegistered = [] {
    RegisterFlatGraphicFormats();
    RegisterMipMapGraphicFormats();
    RegisterPaletteGraphicFormats();
    return true;
}();

// A new palette whose entry i is colour(i) as red, green, blue; the caller holds its one reference.
template <class F> TMy256Palette* NewPalette(F colour) {
    // Three bytes per entry, 768 in all, in the order the palette's stream loader reads them.
    TBytes raw;
    for (int i = 0; i < 256; ++i) {
        const std::array<std::uint8_t, 3> rgb = colour(i);
        raw.insert(raw.end(), rgb.begin(), rgb.end());
    }
    auto* palette = new TMy256Palette();
    TMemoryStream stream(raw);
    palette->LoadFromStream(stream);
    return palette;
}

// Red rises with the index, green at half the rate, and blue falls: entry 10 is 10, 5, 245.
inline std::array<std::uint8_t, 3> DefaultColour(int i) {
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2),
            static_cast<std::uint8_t>(255 - i)};
}

inline TBytes Saved(TGraphic& graphic) {
    TMemoryStream stream;
    graphic.SaveToStream(stream);
    const auto bytes = stream.Bytes();
    return TBytes(bytes.begin(), bytes.end());
}

inline TBytes PixelsOf(const TFlatGraphic& flat) {
    // A flat graphic with no pixel data yields an empty vector.
    if (flat.PixelData() == nullptr) return {};
    const auto bytes = flat.PixelData()->Bytes();
    return TBytes(bytes.begin(), bytes.end());
}

struct TWadEntry {
    std::string Name;
    char Type;
    TBytes Data;
};

// The entries of a WAD2 file, read without the library's own reader.
inline std::vector<TWadEntry> ReadWadEntries(const std::string& path) {
    const TBytes wad = ReadFileBytes(path);
    std::vector<TWadEntry> entries;
    // The entry count is the signed 32-bit value at byte 4 and the directory offset the one at
    // byte 8; each 32-byte record holds the data offset at 0, the size at 8, the type byte at 12
    // and a 16-byte name at 16.
    const auto count = libfile_test::GetI32(wad, 4);
    const auto directory = static_cast<std::size_t>(libfile_test::GetI32(wad, 8));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t record = directory + 32 * static_cast<std::size_t>(i);
        const auto pos = static_cast<std::size_t>(libfile_test::GetI32(wad, record));
        const auto size = static_cast<std::size_t>(libfile_test::GetI32(wad, record + 8));
        std::string name(reinterpret_cast<const char*>(&wad.at(record + 16)), 16);
        // The name field is padded with zero bytes; everything from the first zero on is dropped,
        // and a name filling all 16 bytes is kept whole.
        name = name.substr(0, name.find('\0'));
        entries.push_back({name, static_cast<char>(wad.at(record + 12)),
                           TBytes(wad.begin() + static_cast<std::ptrdiff_t>(pos),
                                  wad.begin() + static_cast<std::ptrdiff_t>(pos + size))});
    }
    return entries;
}

} // namespace graphic_test

inline bool operator==(const TRect& a, const TRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

inline std::ostream& operator<<(std::ostream& out, const TRect& r) {
    return out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
