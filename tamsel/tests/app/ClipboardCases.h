/*
 * Builds, in code, one graphic per clipboard format under test, plus helpers to check a paste.
 * Cases() pairs each name with a function returning its format id and a factory for the graphic.
 * FindCase picks a case by name, and ExpectPastesAsCopied rebuilds the graphic from the clipboard
 * and compares its saved bytes and 256 palette colours with a fresh Make(). Formats are registered
 * once through kFormatsRegistered, and ids are read only through the Format functions afterwards.
 * CaseBitmap and ExpectSamePixels cover plain bitmaps in indexed and true colour.
 */
#pragma once

#include "library/FlatGraphicUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Bitmap.h"
#include "platform/Clipboard.h"
#include "platform/Picture.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the clipboard tests copy: each graphic kind made in code, the same in every process, so that one
// process can check what another copied.
namespace clipboard_test {

using TBytes = std::vector<std::uint8_t>;

// An inline variable is initialised once for the whole program, before main, so the formats are
// registered before any test reads a CF_ id.
inline const bool kFormatsRegistered = [] {
    RegisterFlatGraphicFormats();
    RegisterMipMapGraphicFormats();
    RegisterPaletteGraphicFormats();
    return true;
}();

// Least significant byte first; e.g. 13 gives 0D 00 00 00.
inline void PutLE32(TBytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline TBytes PixelPattern(std::int32_t width, std::int32_t height, int seed) {
    TBytes pixels;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            pixels.push_back(static_cast<std::uint8_t>(x * 3 + y * 17 + seed));
    return pixels;
}

inline TBytes RawPalette(int seed) {
    TBytes raw;
    for (int i = 0; i < 256; ++i) {
        // Each channel wraps modulo 256; e.g. seed 91, i 200 gives (35, 55, 120).
        raw.push_back(static_cast<std::uint8_t>(i + seed));
        raw.push_back(static_cast<std::uint8_t>(255 - i));
        raw.push_back(static_cast<std::uint8_t>(i * 7));
    }
    return raw;
}

// A palette of its own colours; the caller holds its one reference.
inline TMy256Palette* NewPalette(int seed) {
    auto* palette = new TMy256Palette();
    const TBytes raw = RawPalette(seed);
    TMemoryStream stream(raw);
    palette->LoadFromStream(stream);
    return palette;
}

inline void Load(TGraphic& graphic, const TBytes& bytes) {
    TMemoryStream stream(bytes);
    graphic.LoadFromStream(stream);
}

inline TBytes Saved(TGraphic& graphic) {
    TMemoryStream stream;
    graphic.SaveToStream(stream);
    // The bytes are copied out, so the result outlives the local stream.
    const auto bytes = stream.Bytes();
    return TBytes(bytes.begin(), bytes.end());
}

struct TCase {
    std::string Name;
    TClipboardFormat (*Format)(); // ids are known only after registration
    std::function<std::unique_ptr<TGraphic>()> Make;
};

inline std::unique_ptr<TGraphic> WithPalette(std::unique_ptr<TSubFlatGraphic> graphic, int seed) {
    TMy256Palette* palette = NewPalette(seed);
    // The reference from NewPalette is released only after the palette has been set on the
    // graphic.
    graphic->SetPalette256(palette);
    TMy256Palette::Release(palette);
    return graphic;
}

inline std::unique_ptr<TGraphic> MipMap(std::int32_t width, std::int32_t height) {
    auto mip = std::make_unique<TMipMapGraphic>();
    // A 16-byte zero-padded name, then width, height and four level offsets: 16 + 4 + 4 + 16 = 40
    // bytes of header, hence the first offset 40.
    TBytes bytes = {'b', 'r', 'i', 'c', 'k', '_', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLE32(bytes, static_cast<std::uint32_t>(width));
    PutLE32(bytes, static_cast<std::uint32_t>(height));
    std::uint32_t offset = 40;
    for (int level = 0; level < 4; ++level) {
        PutLE32(bytes, offset);
        // Each level halves both sides; for 16 x 8 the offsets are 40, 168, 200 and 208.
        offset += static_cast<std::uint32_t>((width >> level) * (height >> level));
    }
    for (int level = 0; level < 4; ++level) {
        // A different seed per level keeps the levels from sharing pixels.
        const TBytes pixels = PixelPattern(width >> level, height >> level, level * 50);
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    }
    Load(*mip, bytes);
    return WithPalette(std::move(mip), 37);
}

inline const std::vector<TCase>& Cases() {
    // A function-local static is built once on first call, so pointers from FindCase stay valid
    // for the whole run.
    static const std::vector<TCase> cases = {
        {"FlatSize", [] { return CF_FLATSIZEGRAPHIC; },
         [] {
             auto flat = std::make_unique<TFlatSizeGraphic>();
             TBytes bytes;
             // A 13 x 7 size header followed by 91 pixel bytes.
             PutLE32(bytes, 13);
             PutLE32(bytes, 7);
             const TBytes pixels = PixelPattern(13, 7, 5);
             bytes.insert(bytes.end(), pixels.begin(), pixels.end());
             Load(*flat, bytes);
             return WithPalette(std::move(flat), 11);
         }},
        {"Console", [] { return CF_FLATGRAPHIC; },
         [] {
             auto flat = std::make_unique<TFlatGraphic>();
             // The size is set before loading because the bytes loaded here are the 24 pixels
             // alone.
             flat->SetWidth(8);
             flat->SetHeight(3);
             Load(*flat, PixelPattern(8, 3, 9));
             return WithPalette(std::move(flat), 23);
         }},
        {"MipMap", [] { return CF_MIPMAPGRAPHIC; }, [] { return MipMap(16, 8); }},
        // larger than one X request: it travels in parts between processes
        {"MipMapLarge", [] { return CF_MIPMAPGRAPHIC; }, [] { return MipMap(512, 512); }},
        {"Palette", [] { return CF_PALETTEGRAPHIC; },
         [] {
             auto palette = std::make_unique<TPaletteGraphic>();
             Load(*palette, RawPalette(91));
             return std::unique_ptr<TGraphic>(std::move(palette));
         }},
    };
    return cases;
}

inline const TCase* FindCase(const std::string& name) {
    // Exact, case-sensitive match; nullptr when no case has the name.
    for (const TCase& c : Cases())
        if (c.Name == name) return &c;
    return nullptr;
}

// Every format id the tests look at.
inline std::vector<TClipboardFormat> AllFormats() {
    return {CF_SUBFLATGRAPHIC, CF_FLATGRAPHIC,    CF_FLATSIZEGRAPHIC,
            CF_MIPMAPGRAPHIC,  CF_PALETTEGRAPHIC, CF_BITMAP};
}

inline std::vector<TPaletteEntry> EntriesOf(const TClipboardPalette& palette) {
    // An empty clipboard palette gives an empty list rather than a dereference.
    if (!palette) return {};
    return {palette->Entries().begin(), palette->Entries().end()};
}

inline std::vector<TRGBQuad> ColoursOf(TGraphic& graphic) {
    std::vector<TRGBQuad> colours;
    // A graphic that is no TSubFlatGraphic gives an empty list, so two such graphics compare equal
    // on colours.
    auto* flat = dynamic_cast<TSubFlatGraphic*>(&graphic);
    if (flat == nullptr) return colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(flat->GetPalette256()->GetRGBQuad(static_cast<std::uint8_t>(i)));
    return colours;
}

// Pastes the case's format from the clipboard as the browser and editor do, and checks that the graphic
// and its colours are those of the copied one.
inline void ExpectPastesAsCopied(TClipboard& clipboard, const TCase& c) {
    const TClipboardFormat format = c.Format();
    ASSERT_TRUE(clipboard.HasFormat(format));
    // The format id is mapped to its registered graphic class; null means nothing is registered
    // for it.
    const TGraphicClass* graphicClass = TPicture::ClipboardFormatClass(format);
    ASSERT_NE(graphicClass, nullptr);
    std::unique_ptr<TGraphic> pasted = graphicClass->New();
    pasted->LoadFromClipboardFormat(format, clipboard.GetAsHandle(format), clipboard.GetPalette());
    std::unique_ptr<TGraphic> copied = c.Make();
    // Comparing with a fresh Make() works because each factory yields the same bytes in any
    // process.
    EXPECT_EQ(Saved(*pasted), Saved(*copied));
    EXPECT_EQ(ColoursOf(*pasted), ColoursOf(*copied));
}

// A bitmap another program might hold: 8-bit with a table, or true colour.
inline std::unique_ptr<TBitmap> CaseBitmap(bool indexed) {
    if (indexed) {
        TColorTable table{};
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 77, 0};
        auto bitmap = TBitmap::CreateDIBSection(9, 6, table);
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 9; ++x)
                bitmap->ScanLine(y)[x] = static_cast<std::uint8_t>(x * 20 + y);
        return bitmap;
    }
    auto bitmap = std::make_unique<TBitmap>(7, 5);
    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 7; ++x)
            bitmap->SetPixel(x, y,
                             RGB(static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 60), 200));
    return bitmap;
}

inline void ExpectSamePixels(const TBitmap& expected, const TBitmap& actual) {
    // Sizes are asserted first so the pixel loop stays within both bitmaps.
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    for (std::int32_t y = 0; y < expected.Height(); ++y)
        for (std::int32_t x = 0; x < expected.Width(); ++x)
            ASSERT_EQ(actual.Pixel(x, y), expected.Pixel(x, y)) << "at " << x << "," << y;
}

} // namespace clipboard_test
