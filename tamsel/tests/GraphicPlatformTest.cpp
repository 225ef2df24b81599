/*
 * Exercises the platform graphics layer through gtest cases: a bitmap canvas that scales a source
 * by taking one source pixel per target pixel and clips to the target, brush fills, bitmap copies,
 * the clipboard format registry and an in-memory clipboard, the picture class registries keyed by
 * clipboard format and file extension, saving and loading through a filer, and ownership-moving
 * casts. Picture turns each bitmap into rows of characters, so a whole image compares in one
 * assertion. The formats the tests look up are registered by the support header's start-up code
 * before any test runs.
 */
#include "GraphicTestSupport.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Clipboard.h"
#include "platform/Graphic.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace graphic_test;

namespace {

// The target's pixels as one character each: the colour's index in the legend, '?' for others.
std::vector<std::string> Picture(const TBitmap& bitmap, const std::vector<TColor>& legend) {
    // Each row is one string of Width characters and the top row comes first, so an expected
    // picture reads like the bitmap itself.
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.Width(); ++x) {
            char c = '?';
            // Every legend entry is checked and a later match overrides an earlier one; past index
            // 9 the characters stop being digits, so legends stay at ten entries or fewer.
            for (std::size_t i = 0; i < legend.size(); ++i)
                if (bitmap.Pixel(x, y) == legend[i]) c = static_cast<char>('0' + i);
            row += c;
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(GraphicPlatform, StretchDrawTakesOnePixelPerTargetPixelAndClips) {
    TBitmap source(2, 2);
    source.SetPixel(0, 0, 1);
    source.SetPixel(1, 0, 2);
    source.SetPixel(0, 1, 3);
    source.SetPixel(1, 1, 4);
    // The untouched target reads as colour 0, shown as '0'; colours 1 to 4 are the source pixels.
    const std::vector<TColor> legend{0, 1, 2, 3, 4, 9};
    struct TCase {
        const char* Name;
        TRect Rect;
        std::vector<std::string> Expected;
    };
    // clang-format off
    const TCase cases[] = {
        {"doubled", {0, 0, 4, 4}, {"1122", "1122", "3344", "3344"}},
        {"three wide, one high", {1, 1, 4, 2}, {"0000", "0112", "0000", "0000"}},
        {"clipped at the top left", {-2, -2, 2, 2}, {"4400", "4400", "0000", "0000"}},
        {"clipped at the bottom right", {3, 3, 7, 7}, {"0000", "0000", "0000", "0001"}},
        {"empty rectangle", {2, 2, 2, 4}, {"0000", "0000", "0000", "0000"}},
        {"turned rectangle draws nothing", {4, 4, 0, 0}, {"0000", "0000", "0000", "0000"}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap target(4, 4);
        TBitmapCanvas canvas(target);
        // Each target pixel inside the rectangle takes the source pixel its position maps to,
        // rounded down: in the three-wide case target columns 1, 2 and 3 map to source columns 0,
        // 0 and 1 of row 0, giving colours 1, 1, 2.
        canvas.StretchDraw(c.Rect, source);
        EXPECT_EQ(Picture(target, legend), c.Expected);
    }
}

TEST(GraphicPlatform, ShrinkingKeepsTheTopLeftPixelOfEachBlock) {
    TBitmap source(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            source.SetPixel(x, y, static_cast<TColor>(y * 8 + x));
    TBitmap target(2, 1);
    TBitmapCanvas canvas(target);
    // Target x 0 maps to source x 0 and target x 1 to 1 * 8 / 2 = 4, both on row 0, where each
    // pixel's colour equals its x.
    canvas.StretchDraw({0, 0, 2, 1}, source);
    EXPECT_EQ(target.Pixel(0, 0), 0u);
    EXPECT_EQ(target.Pixel(1, 0), 4u);
}

TEST(GraphicPlatform, FillRectUsesTheBrushAndClips) {
    TBitmap target(3, 2);
    TBitmapCanvas canvas(target);
    canvas.SetBrushColor(0x05000007); // the highest byte is no colour
    // The rectangle reaches far past the 3 by 2 target: only columns 1 and 2 of row 0 lie inside
    // it, and row 1 is at its bottom edge of 1, so row 1 stays 0.
    canvas.FillRect({1, -5, 9, 1});
    EXPECT_EQ(Picture(target, {0, 0x7}), (std::vector<std::string>{"011", "000"}));
}

TEST(GraphicPlatform, BitmapCopiesAreIndependent) {
    TBitmap original(2, 1);
    original.SetPixel(0, 0, 0x112233);
    original.SetPalette(CreatePalette(0x300, std::vector<TPaletteEntry>(256)));
    // Copy construction, and assignment below, must give bitmaps whose pixels change independently
    // while the palette and the pixel format come along.
    TBitmap copy = original;
    copy.SetPixel(0, 0, 0x445566);
    EXPECT_EQ(original.Pixel(0, 0), 0x112233u);
    EXPECT_EQ(copy.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(copy.Palette()->Count(), 256u);
    TBitmap assigned;
    assigned = copy;
    EXPECT_EQ(assigned.Width(), 2);
    EXPECT_EQ(assigned.Pixel(0, 0), 0x445566u);
    // A negative size is refused at construction instead of giving an empty bitmap.
    EXPECT_THROW(TBitmap(-1, 1), ERangeError);
}

TEST(GraphicPlatform, ClipboardFormatsAreRegisteredByName) {
    const TClipboardFormat first = RegisterClipboardFormat("Test Format One");
    // Registered identifiers are at or above 0xC000.
    EXPECT_GE(first, 0xC000);
    // Names match regardless of case, so another spelling returns the first identifier, and the
    // stored name keeps the first spelling.
    EXPECT_EQ(RegisterClipboardFormat("test format one"), first);
    EXPECT_NE(RegisterClipboardFormat("Test Format Two"), first);
    EXPECT_EQ(GetClipboardFormatName(first), "Test Format One");
    // A predefined format has no registered name, and an empty name gets 0 instead of an
    // identifier.
    EXPECT_EQ(GetClipboardFormatName(CF_BITMAP), "");
    EXPECT_EQ(RegisterClipboardFormat(""), 0);
}

TEST(GraphicPlatform, MemoryClipboardHoldsBlocksAndOnePalette) {
    TMemoryClipboard clipboard;
    const auto block = std::make_shared<const TBytes>(TBytes{1, 2});
    clipboard.SetAsHandle(CF_BITMAP, block);
    clipboard.SetPalette(CreatePalette(0x300, std::vector<TPaletteEntry>(256)));
    EXPECT_TRUE(clipboard.HasFormat(CF_BITMAP));
    // The clipboard hands back the very block it was given, compared here as shared pointers, and
    // null for a format never set.
    EXPECT_EQ(clipboard.GetAsHandle(CF_BITMAP), block);
    EXPECT_EQ(clipboard.GetAsHandle(CF_FLATGRAPHIC), nullptr);

    TFlatSizeGraphic flat; // holds no palette, so the clipboard is left without one
    // Assign replaces everything on the clipboard: the earlier bitmap block is gone and only the
    // graphic's own format remains.
    clipboard.Assign(flat);
    EXPECT_FALSE(clipboard.HasFormat(CF_BITMAP));
    EXPECT_TRUE(clipboard.HasFormat(CF_FLATSIZEGRAPHIC));
    EXPECT_FALSE(clipboard.GetPalette());
}

TEST(GraphicPlatform, PictureRegistriesFindClassesByFormatAndExtension) {
    EXPECT_EQ(TPicture::ClipboardFormatClass(CF_FLATGRAPHIC)->Name, "TFlatGraphic");
    EXPECT_EQ(TPicture::ClipboardFormatClass(CF_MIPMAPGRAPHIC)->Name, "TMipMapGraphic");
    EXPECT_EQ(TPicture::ClipboardFormatClass(CF_PALETTEGRAPHIC)->Name, "TPaletteGraphic");
    EXPECT_EQ(TPicture::ClipboardFormatClass(CF_BITMAP), nullptr);
    EXPECT_EQ(TPicture::FileFormatForExtension("bmp"), nullptr);
    // The support header's start-up code has already registered these formats, so this second call
    // checks that registering again keeps lmp listed once.
    RegisterFlatGraphicFormats(); // a second start-up registration adds nothing
    std::size_t lmp = 0;
    for (const auto& format : TPicture::FileFormats())
        lmp += format.Extension == "lmp";
    EXPECT_EQ(lmp, 1u);
}

TEST(GraphicPlatform, PictureFileLoadsThroughTheExtensionRegistry) {
    TTempDir dir;
    TFlatSizeGraphic original;
    TMemoryStream record(TBytes{2, 0, 0, 0, 1, 0, 0, 0, 7, 9});
    original.LoadFromStream(record);
    original.SaveToFile(dir.File("brick.LMP"));
    // The saved file is the ten loaded bytes followed by two zero bytes.
    EXPECT_EQ(ReadFileBytes(dir.File("brick.LMP")), (TBytes{2, 0, 0, 0, 1, 0, 0, 0, 7, 9, 0, 0}));

    // The lookup finds the format with a leading dot and in capitals, though the registry lists
    // the extension as lmp.
    auto loaded = TPicture::FileFormatForExtension(".LMP")->GraphicClass.New();
    loaded->LoadFromFile(dir.File("brick.LMP"));
    // Equals holds for the same class with the same content; the two checks below cover a
    // different class with copied content and the same class with one differing byte.
    EXPECT_TRUE(loaded->Equals(&original));
    TFlatGraphic console;
    console.Assign(&original);
    EXPECT_FALSE(loaded->Equals(&console)) << "another class is never equal";
    TFlatSizeGraphic other;
    TMemoryStream otherRecord(TBytes{2, 0, 0, 0, 1, 0, 0, 0, 7, 8});
    other.LoadFromStream(otherRecord);
    EXPECT_FALSE(loaded->Equals(&other));
    // A missing file raises an exception whose message names the path and the system's reason.
    EXPECT_EQ(MESSAGE_OF(loaded->LoadFromFile(dir.File("missing.lmp"))),
              "Cannot open file " + dir.File("missing.lmp") + " : No such file or directory");
}

TEST(GraphicPlatform, FormDataIsTheStreamForm) {
    // The filer records each defined property's name, writes through WriteData only when HasData
    // is set, rewinds the data and keeps ReadData, so a second graphic can be loaded from what the
    // first wrote.
    struct TFormFiler final : TFiler {
        void DefineBinaryProperty(const std::string& Name, const std::function<void(TStream&)>& ReadData,
                                  const std::function<void(TStream&)>& WriteData, bool HasData) override {
            Names.push_back(Name);
            Written = HasData;
            if (HasData) WriteData(Data);
            Data.SetPosition(0);
            Reader = ReadData;
        }
        std::vector<std::string> Names;
        bool Written = false;
        TMemoryStream Data;
        std::function<void(TStream&)> Reader;
    };
    TFlatSizeGraphic empty;
    TFormFiler nothing;
    empty.DefineProperties(nothing);
    // An empty graphic still defines its Data property, but with HasData false, so nothing is
    // written.
    EXPECT_EQ(nothing.Names, std::vector<std::string>{"Data"});
    EXPECT_FALSE(nothing.Written);

    TFlatSizeGraphic picture;
    TMemoryStream record(TBytes{1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0});
    picture.LoadFromStream(record);
    TFormFiler filer;
    picture.DefineProperties(filer);
    EXPECT_EQ(filer.Data.Bytes().size(), 12u);
    TFormFiler into;
    TFlatSizeGraphic copy;
    copy.DefineProperties(into);
    // Feeding the first graphic's written bytes to a fresh graphic's reader rebuilds an equal
    // picture; the form data is the same twelve bytes the stream record held.
    into.Reader(filer.Data);
    EXPECT_TRUE(copy.Equals(&picture));
}

TEST(GraphicPlatform, OwnedCastMovesOnlyAGraphicOfTheAskedClass) {
    std::unique_ptr<TGraphic> owned = std::make_unique<TFlatSizeGraphic>();
    TGraphic* const held = owned.get();
    // A TFlatSizeGraphic is not a TMipMapGraphic, so the cast returns null and ownership stays
    // with owned.
    EXPECT_EQ(OwnedCast<TMipMapGraphic>(owned), nullptr);
    EXPECT_EQ(owned.get(), held) << "a failed cast leaves the graphic where it was";
    // Casting to a base class of the held graphic succeeds and moves ownership, leaving owned
    // empty.
    std::unique_ptr<TFlatGraphic> picture = OwnedCast<TFlatGraphic>(owned);
    EXPECT_EQ(picture.get(), held) << "a descendant is taken";
    EXPECT_EQ(owned, nullptr);
}
