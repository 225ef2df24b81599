/*
 * Tests of TPaletteGraphic, which draws a 256-entry palette as a 16 × 16 grid of filled cells and
 * loads, saves and pastes that palette through files, streams and the clipboard. Drawing goes to a
 * TRecordingCanvas, whose recorded fills give each cell's rectangle and colour. Errors are
 * compared by the full message text that MESSAGE_OF takes from a call. Palettes are shared by
 * reference count, so a test that hands one to SetPalette256 gives its own reference back
 * afterwards.
 */
#include "GraphicTestSupport.h"
#include "library/PaletteUnit.h"
#include "platform/Clipboard.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace graphic_test;

namespace {

// A palette of distinct colours, so that a cell shows which entry it is.
TMy256Palette* NumberedPalette() {
    // Entry i gets red i, green 17 and blue 255 − i, so every red differs and each colour belongs
    // to one entry; entry 1, for one, is 0xFE1101 as a TColor, blue in the high byte.
    return NewPalette([](int i) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(i), 17,
                                           static_cast<std::uint8_t>(255 - i)};
    });
}

} // namespace

// A cell is the drawn rectangle's width and height divided by 16 in whole pixels, with entry i in
// column i mod 16 and row i div 16: in 128 × 128, cells are 8 pixels, so entry 17 (column 1, row
// 1) covers (8, 8) to (16, 16).
TEST(PaletteGraphic, CellRectangles) {
    struct TCase {
        const char* Name;
        TRect DrawInto;
        int Entry;
        TRect Cell;
    };
    // clang-format off
    const TCase cases[] = {
        {"first cell", {0, 0, 128, 128}, 0, {0, 0, 8, 8}},
        {"entry 17", {0, 0, 128, 128}, 17, {8, 8, 16, 16}},
        {"entry 15 is top right", {0, 0, 128, 128}, 15, {120, 0, 128, 8}},
        {"entry 255", {0, 0, 128, 128}, 255, {120, 120, 128, 128}},
        {"6 x 3 cells from (10, 20)", {10, 20, 110, 70}, 0, {10, 20, 16, 23}},
        {"last of the 6 x 3 cells leaves 4 columns and 2 rows", {10, 20, 110, 70}, 255, {100, 65, 106, 68}},
        {"4095 wide: cells of 255", {0, 0, 4095, 16}, 1, {255, 0, 510, 1}},
        {"narrower than 16: empty cells", {0, 0, 15, 15}, 255, {0, 0, 0, 0}},
        {"-15 wide rounds toward zero", {0, 0, -15, 16}, 3, {0, 0, 0, 1}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPaletteGraphic graphic;
        TMy256Palette* palette = NumberedPalette();
        graphic.SetPalette256(palette);
        // The graphic keeps a reference of its own, which holds the palette up for the colour
        // lookup below after this one is given back.
        TMy256Palette::Release(palette);
        TRecordingCanvas canvas;
        // An odd brush colour set beforehand shows whether Draw puts the brush back after filling
        // the cells.
        canvas.SetBrushColor(0x123456);
        // From (10, 20) over 100 × 50 the cells are 100/16 = 6 by 50/16 = 3, so entry 255 (column
        // 15, row 15) starts at 10 + 90 = 100 and 20 + 45 = 65; a width of −15 gives cells of 0
        // because the division rounds toward zero.
        graphic.Draw(canvas, c.DrawInto);
        // One fill per entry even when the cells are empty, as for a rectangle narrower than 16.
        ASSERT_EQ(canvas.Fills.size(), 256u);
        const TColor color = palette->GetColor(static_cast<std::uint8_t>(c.Entry));
        int found = 0;
        // The numbered colours are all distinct, so exactly one fill must carry the entry's
        // colour, and its rectangle must be the expected cell.
        for (const auto& fill : canvas.Fills)
            if (fill.Color == color) {
                EXPECT_EQ(fill.Rect, c.Cell);
                ++found;
            }
        EXPECT_EQ(found, 1);
        EXPECT_EQ(canvas.BrushColor(), 0x123456u) << "the brush colour is given back";
    }
}

// 4096/16 gives cells of 256 and a side of −16 gives −1; each must be refused with a range error
// before any cell is filled.
TEST(PaletteGraphic, CellsLargerThan255PixelsAreARangeError) {
    for (const TRect r :
         {TRect{0, 0, 4096, 10}, TRect{0, 0, 10, 4096}, TRect{0, 0, -16, 10}, TRect{5, 0, 0, -16}}) {
        SCOPED_TRACE(testing::PrintToString(r));
        TPaletteGraphic graphic;
        TRecordingCanvas canvas;
        EXPECT_EQ(MESSAGE_OF(graphic.Draw(canvas, r)), "Range check error");
        EXPECT_TRUE(canvas.Fills.empty());
    }
}

// A graphic without a palette reports 128 × 128 and empty; drawing gives it a palette, after which
// it is no longer empty.
TEST(PaletteGraphic, WithoutPaletteItIsEmptyUntilDrawn) {
    TPaletteGraphic graphic;
    EXPECT_TRUE(graphic.GetEmpty());
    EXPECT_EQ(graphic.GetWidth(), 128);
    EXPECT_EQ(graphic.GetHeight(), 128);
    TRecordingCanvas canvas;
    graphic.Draw(canvas, {0, 0, 128, 128});
    EXPECT_FALSE(graphic.GetEmpty());
    EXPECT_EQ(canvas.Fills.front().Color, 0xFF0000u); // red 0, green 0, blue 255
    EXPECT_EQ(canvas.Fills.back().Color, 0x007FFFu);  // red 255, green 127, blue 0
}

TEST(PaletteGraphic, SavesInThePalettesFormat) {
    TPaletteGraphic graphic;
    // Save format 1 writes the raw 768 bytes, three per entry; 0 writes the text form, starting
    // with the JASC-PAL magic and CRLF.
    graphic.SetSaveFormat(1);
    EXPECT_EQ(Saved(graphic).size(), 768u);
    graphic.SetSaveFormat(0);
    const TBytes text = Saved(graphic);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 10), "JASC-PAL\r\n");
}

TEST(PaletteGraphic, LoadMakesAPaletteOfItsOwn) {
    TMy256Palette* shared = NumberedPalette();
    TPaletteGraphic graphic;
    graphic.SetPalette256(shared);
    // 768 bytes of 42 make every entry (42, 42, 42), which is 0x2A2A2A; the load must put them in
    // a new palette and leave the shared one's entries alone.
    TMemoryStream raw(TBytes(768, 42));
    graphic.LoadFromStream(raw);
    EXPECT_NE(graphic.GetPalette256(), shared);
    EXPECT_EQ(graphic.GetPalette256()->GetColor(200), 0x2A2A2Au);
    EXPECT_EQ(shared->GetColor(1), 0xFE1101u) << "the palette held before is not overwritten";
    TMy256Palette::Release(shared);

    // 700 bytes that do not start with the text magic are read as raw and are fewer than 768,
    // hence a read error; the text with LF line ends is read as text and fails on its version
    // 0101.
    TMemoryStream cut(TBytes(700, 1));
    EXPECT_EQ(MESSAGE_OF(graphic.LoadFromStream(cut)), "Stream read error");
    TMemoryStream wrongText(TBytes{'J', 'A', 'S', 'C', '-', 'P', 'A', 'L', '\n', '0', '1', '0', '1', '\n'});
    EXPECT_EQ(MESSAGE_OF(graphic.LoadFromStream(wrongText)),
              "TMy256Palette.LoadFromStream error. Excepted : \"0100\" found \"0101\"");
}

TEST(PaletteGraphic, ClipboardRoundTrip) {
    TPaletteGraphic source;
    TMy256Palette* palette = NumberedPalette();
    source.SetPalette256(palette);
    TMy256Palette::Release(palette);
    TMemoryClipboard clipboard;
    clipboard.Assign(source);
    ASSERT_TRUE(clipboard.HasFormat(CF_PALETTEGRAPHIC));
    EXPECT_EQ(GetClipboardFormatName(CF_PALETTEGRAPHIC), "Palette Graphic");
    EXPECT_TRUE(clipboard.GetPalette());

    // The format's registered class makes an empty graphic that loads from the clipboard's handle
    // and palette; the cast throws std::bad_cast if that class is not a palette graphic.
    auto pasted = TPicture::ClipboardFormatClass(CF_PALETTEGRAPHIC)->New();
    pasted->LoadFromClipboardFormat(CF_PALETTEGRAPHIC, clipboard.GetAsHandle(CF_PALETTEGRAPHIC),
                                    clipboard.GetPalette());
    auto& graphic = dynamic_cast<TPaletteGraphic&>(*pasted);
    EXPECT_EQ(graphic.GetWidth(), 128);
    EXPECT_EQ(graphic.GetHeight(), 128);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(graphic.GetPalette256()->GetColor(static_cast<std::uint8_t>(i)),
                  source.GetPalette256()->GetColor(static_cast<std::uint8_t>(i)));
    // The pasted graphic gets a palette of its own with equal colours rather than the source's
    // palette.
    EXPECT_NE(graphic.GetPalette256(), source.GetPalette256());
    // A handle offered under another format is refused by message rather than read.
    EXPECT_EQ(MESSAGE_OF(graphic.LoadFromClipboardFormat(CF_MIPMAPGRAPHIC,
                                                         clipboard.GetAsHandle(CF_PALETTEGRAPHIC), {})),
              "Unsupported clipboard format");
}

TEST(PaletteGraphic, SampleTextPaletteLoads) {
    REQUIRE_FIXTURE(text, "generated/lq_palette_jasc.pal");
    REQUIRE_FIXTURE(raw, "librequake/palette.lmp");
    TPaletteGraphic fromText, fromRaw;
    fromText.LoadFromFile(text);
    fromRaw.LoadFromFile(raw);
    fromText.SetSaveFormat(1);
    fromRaw.SetSaveFormat(1);
    // Both sample files, saved raw, must equal the raw file's bytes, so the text and raw readers
    // agree on every entry.
    EXPECT_EQ(Saved(fromText), ReadFileBytes(raw));
    EXPECT_EQ(Saved(fromRaw), ReadFileBytes(raw));
}
