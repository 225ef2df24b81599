/*
 * Tests the flat pictures: rows of one palette index per pixel, in a record padded with zero bytes
 * to a multiple of four counted from the record's start. The sized kind begins with its width and
 * height as two little-endian 32-bit integers; the console kind has no header and takes its size
 * from SetWidth and SetHeight. The tests cover the byte layout, refused input, the cached bitmap
 * drawn through the shared palette, mapping a bitmap back to indices, Assign, clipboard round
 * trips, registration, and a sample library saving back unchanged. SizedRecord builds a record;
 * LoadSized reads one into a new sized picture.
 */
#include "GraphicTestSupport.h"
#include "library/PaletteUnit.h"
#include "platform/Bitmap.h"
#include "platform/Clipboard.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace graphic_test;
using libfile_test::AppendI32;
using libfile_test::Filled;
using libfile_test::GetI32;

namespace {

// Header only when pixels is empty, which lets tests make records with too few pixels.
TBytes SizedRecord(std::int32_t width, std::int32_t height, const TBytes& pixels) {
    TBytes bytes;
    AppendI32(bytes, width);
    AppendI32(bytes, height);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

std::unique_ptr<TFlatSizeGraphic> LoadSized(const TBytes& bytes) {
    auto flat = std::make_unique<TFlatSizeGraphic>();
    TMemoryStream stream(bytes);
    flat->LoadFromStream(stream);
    return flat;
}

} // namespace

TEST(FlatGraphic, RecordLayout) {
    struct TCase {
        const char* Name;
        bool Sized;
        std::int32_t Width, Height;
        bool WithPixels;
        std::int64_t StartAt;
        TBytes Expected; // what is written after StartAt
    };
    // clang-format off
    const TCase cases[] = {
        {"sized 3x3: 8 + 9 bytes, 3 pad bytes of 0", true, 3, 3, true, 0,
         {3, 0, 0, 0, 3, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}},
        {"console 4x2 at position 6: no pad", false, 4, 2, true, 6, {10, 11, 12, 13, 14, 15, 16, 17}},
        {"console 3x1 at position 6: pad counted from the record", false, 3, 1, true, 6, {10, 11, 12, 0}},
        {"sized 2x3 without pixels: filler and pad of 1", true, 2, 3, false, 0,
         {2, 0, 0, 0, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"sized 0x5 without pixels: bare header", true, 0, 5, false, 0, {0, 0, 0, 0, 5, 0, 0, 0}},
        {"console 5x1 without pixels", false, 5, 1, false, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both kinds are driven through the base type, so one case list covers both layouts.
        std::unique_ptr<TFlatGraphic> flat =
            c.Sized ? std::make_unique<TFlatSizeGraphic>() : std::make_unique<TFlatGraphic>();
        flat->SetWidth(c.Width);
        flat->SetHeight(c.Height);
        if (c.WithPixels) {
            // The expected bytes show these pixels running 10, 11, 12 and on.
            const TBytes pixels = Filled(static_cast<std::size_t>(c.Width * c.Height), 10);
            // The sized kind reads its own header, so it must be given one matching the size
            // already set.
            TMemoryStream source(c.Sized ? SizedRecord(c.Width, c.Height, pixels) : pixels);
            flat->LoadFromStream(source);
        }
        TMemoryStream out;
        // Growing the stream to StartAt and writing there shows that padding depends on the
        // record's length, not on the stream position: at position 6 a 3-byte record gets one pad
        // byte, not three.
        out.SetSize(c.StartAt);
        out.SetPosition(c.StartAt);
        flat->SaveToStream(out);
        const auto written = out.Bytes().subspan(static_cast<std::size_t>(c.StartAt));
        EXPECT_EQ(TBytes(written.begin(), written.end()), c.Expected);
    }
}

// The record's 3 pad bytes and a stray 99 follow the 9 pixels.
TEST(FlatGraphic, ReaderTakesExactlyThePixels) {
    TBytes bytes = SizedRecord(3, 3, Filled(9, 1));
    bytes.insert(bytes.end(), {0, 0, 0, 99});
    TMemoryStream stream(bytes);
    TFlatSizeGraphic flat;
    flat.LoadFromStream(stream);
    // 8 header bytes plus 9 pixels: the reader stops there and leaves the pad unread.
    EXPECT_EQ(stream.Position(), 17);
    EXPECT_EQ(PixelsOf(flat), Filled(9, 1));
}

TEST(FlatGraphic, RefusedStreams) {
    struct TCase {
        const char* Name;
        TBytes Bytes;
        std::string Message;
        std::int32_t Width, Height; // size afterwards (starting from 5 x 5)
    };
    // Header of a 2 x 2 record with no pixels; its first 7 bytes make a cut-off header.
    TBytes cut = SizedRecord(2, 2, {});
    // clang-format off
    const TCase cases[] = {
        {"header 16x16, 200 bytes", SizedRecord(16, 16, Filled(200, 0)),
         "TFlatGraphic.LoadFromStream error : Stream to small.", 16, 16},
        {"product beyond 32 bits", SizedRecord(65536, 65536, {}), "Integer overflow", 65536, 65536},
        {"negative width", SizedRecord(-2, 3, {}), "TFlatGraphic.LoadFromStream error : Size -2 x 3 not allowed.", 5, 5},
        {"negative height", SizedRecord(2, -3, {}), "TFlatGraphic.LoadFromStream error : Size 2 x -3 not allowed.", 5, 5},
        {"both negative", SizedRecord(-2, -3, Filled(6, 0)),
         "TFlatGraphic.LoadFromStream error : Size -2 x -3 not allowed.", 5, 5},
        {"empty stream", {}, "TFlatGraphic.LoadFromStream error : Stream ends inside the size header.", 5, 5},
        {"7 header bytes", TBytes(cut.begin(), cut.begin() + 7),
         "TFlatGraphic.LoadFromStream error : Stream ends inside the size header.", 5, 5},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlatSizeGraphic flat;
        flat.SetWidth(5);
        flat.SetHeight(5);
        // Starting from a good 5 x 5 load shows that every refusal also drops the old pixels.
        TMemoryStream good(SizedRecord(5, 5, Filled(25, 0)));
        flat.LoadFromStream(good);
        TMemoryStream stream(c.Bytes);
        EXPECT_EQ(MESSAGE_OF(flat.LoadFromStream(stream)), c.Message);
        EXPECT_EQ(flat.PixelData(), nullptr);
        EXPECT_TRUE(flat.GetEmpty());
        // A header read in full sets the size even when the pixels then fail (16 x 16 needs 256
        // bytes, 200 are there) or the product overflows (65536 * 65536 = 2^32); a negative or
        // cut-off header leaves 5 x 5.
        EXPECT_EQ(flat.GetWidth(), c.Width);
        EXPECT_EQ(flat.GetHeight(), c.Height);
    }
}

TEST(FlatGraphic, ConsolePictureWithNegativeSizeIsNotRead) {
    TFlatGraphic flat;
    flat.SetWidth(-2);
    flat.SetHeight(-2);
    TMemoryStream stream(Filled(8, 0));
    EXPECT_EQ(MESSAGE_OF(flat.LoadFromStream(stream)),
              "TFlatGraphic.LoadFromStream error : Size -2 x -2 not allowed.");
    // The negative size is refused before any byte is read.
    EXPECT_EQ(stream.Position(), 0);
}

TEST(FlatGraphic, ZeroWidthPictureHasEmptyPixelsAndAnEmptyBitmap) {
    // Width 0 times height 7 is no pixels, yet the picture counts as loaded, not empty.
    auto flat = LoadSized(SizedRecord(0, 7, {}));
    ASSERT_NE(flat->PixelData(), nullptr);
    EXPECT_FALSE(flat->GetEmpty());
    EXPECT_EQ(flat->GetBitmap().Width(), 0);
    EXPECT_EQ(flat->GetBitmap().Height(), 0);
}

TEST(FlatGraphic, BitmapShowsPixelsThroughThePaletteAndIsKept) {
    auto flat = LoadSized(SizedRecord(3, 2, {0, 1, 2, 128, 254, 255}));
    TMy256Palette* palette = flat->GetPalette256();
    TBitmap& bitmap = flat->GetBitmap();
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), 2);
    // Pixel (x, y) is the palette colour of byte y * width + x: (0, 1) is byte 3, index 128, and
    // (2, 1) is byte 5, index 255.
    EXPECT_EQ(bitmap.Pixel(0, 0), palette->GetColor(0));
    EXPECT_EQ(bitmap.Pixel(2, 0), palette->GetColor(2));
    EXPECT_EQ(bitmap.Pixel(0, 1), palette->GetColor(128));
    EXPECT_EQ(bitmap.Pixel(2, 1), palette->GetColor(255));
    EXPECT_EQ(&flat->GetBitmap(), &bitmap) << "drawing again must not rebuild the bitmap";

    auto* other = new TMy256Palette();
    flat->SetPalette256(other);
    // The test drops its own reference at once, so the picture must keep the palette alive itself.
    TMy256Palette::Release(other);
    EXPECT_TRUE(flat->GetBitmap().Width() == 3); // rebuilt for the new palette
}

TEST(FlatGraphic, SizeChangeDropsPixelsAndCacheButSameSizeKeepsThem) {
    auto flat = LoadSized(SizedRecord(2, 2, {1, 2, 3, 4}));
    TBitmap* cache = &flat->GetBitmap();
    // Setting the size it already has keeps both the pixels and the cached bitmap.
    flat->SetWidth(2);
    flat->SetHeight(2);
    EXPECT_EQ(PixelsOf(*flat), (TBytes{1, 2, 3, 4}));
    EXPECT_EQ(&flat->GetBitmap(), cache);
    flat->SetWidth(3);
    EXPECT_EQ(flat->PixelData(), nullptr);
    EXPECT_TRUE(flat->GetEmpty());
}

TEST(FlatGraphic, SetBitmapMapsEachPixelToTheNearestColour) {
    TFlatSizeGraphic flat;
    TMy256Palette* palette = flat.GetPalette256(); // default entries: red i, green i div 2, blue 255 - i
    TBitmap bitmap(3, 2);
    const std::uint8_t wanted[6] = {0, 255, 128, 7, 7, 200};
    for (int i = 0; i < 6; ++i)
        bitmap.SetPixel(i % 3, i / 3, palette->GetColor(wanted[i]) + (i == 3 ? 0x010101 : 0));
    int changes = 0;
    flat.OnChange = [&](TGraphic&) { ++changes; };
    flat.SetBitmap(bitmap);
    EXPECT_EQ(flat.GetWidth(), 3);
    EXPECT_EQ(flat.GetHeight(), 2);
    EXPECT_EQ(PixelsOf(flat), TBytes(wanted, wanted + 6));
    // The whole conversion raises one change notice, not one per pixel or per size step.
    EXPECT_EQ(changes, 1);
    // until the cache is dropped the bitmap shows as it came
    EXPECT_EQ(flat.GetBitmap().Pixel(0, 1), bitmap.Pixel(0, 1));
    flat.FreeBitmapCache();
    // Rebuilt from the indices, the nudged pixel now shows entry 7's exact colour.
    EXPECT_EQ(flat.GetBitmap().Pixel(0, 1), palette->GetColor(7));
}

TEST(FlatGraphic, SetBitmapTakesThePicturesOwnBitmap) {
    const TBytes pixels{0, 1, 2, 128, 254, 255};
    auto flat = LoadSized(SizedRecord(3, 2, pixels));
    // Passing the picture its own cached bitmap must not lose the pixels while they are remade.
    flat->SetBitmap(flat->GetBitmap());
    EXPECT_EQ(PixelsOf(*flat), pixels);
    EXPECT_EQ(flat->GetBitmap().Pixel(2, 1), flat->GetPalette256()->GetColor(255));

    TMipMapGraphic mip;
    mip.SetWidth(8);
    mip.SetHeight(8);
    // Level 2 of an 8 x 8 mipmap is 2 x 2, so it takes four bytes.
    TMemoryStream level(TBytes(pixels.begin(), pixels.begin() + 4));
    mip.GetFlat(2).LoadFromStream(level);
    // The same self-assignment through a mipmap level.
    mip.SetBitMaps(2, mip.GetBitMaps(2));
    EXPECT_EQ(PixelsOf(mip.GetFlat(2)), TBytes(pixels.begin(), pixels.begin() + 4));
}

TEST(FlatGraphic, SetBitmapWithAPaletteGivesItsColoursToTheSharedPalette) {
    // Entries (255 - i, 3, 4) differ from the default palette and from each other, so indices 5
    // and 9 map back to themselves.
    TMy256Palette* colours = NewPalette([](int i) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(255 - i), 3, 4};
    });
    TFlatSizeGraphic source;
    source.SetPalette256(colours);
    TMemoryStream stream(SizedRecord(2, 1, {5, 9}));
    source.LoadFromStream(stream);
    TBitmap bitmap = source.GetBitmap();
    bitmap.SetPalette(colours->CopyHandle());
    TMy256Palette::Release(colours);

    TFlatSizeGraphic target;
    TFlatSizeGraphic sharer;
    // sharer holds target's palette object, so colours written into it must show there too.
    sharer.SetPalette256(target.GetPalette256());
    target.SetBitmap(bitmap);
    EXPECT_EQ(target.GetPalette256()->GetColor(5), source.GetPalette256()->GetColor(5));
    EXPECT_EQ(sharer.GetPalette256()->GetColor(9), source.GetPalette256()->GetColor(9))
        << "the palette is shared";
    EXPECT_EQ(PixelsOf(target), (TBytes{5, 9}));
}

TEST(FlatGraphic, SetBitmapWithAShortPaletteFailsAndKeepsNoPixels) {
    const TPaletteEntry sixteen[16] = {};
    TBitmap bitmap(2, 2);
    // A palette of 16 entries is too short to fill the 256-entry palette.
    bitmap.SetPalette(CreatePalette(0x300, sixteen));
    TFlatSizeGraphic flat;
    EXPECT_EQ(MESSAGE_OF(flat.SetBitmap(bitmap)),
              "TMy256Palette.ConvertHPaletteToEntries error : Palette contains less then 256 colors");
    EXPECT_TRUE(flat.GetEmpty());
}

TEST(FlatGraphic, AssignCopiesPixelsAndSharesThePalette) {
    auto source = LoadSized(SizedRecord(2, 1, {4, 5}));
    TMy256Palette* palette = source->GetPalette256();
    TFlatGraphic target;
    target.Assign(source.get());
    EXPECT_EQ(target.GetWidth(), 2);
    EXPECT_EQ(PixelsOf(target), (TBytes{4, 5}));
    // The palette object itself is shared, not copied.
    EXPECT_EQ(target.GetPalette256(), palette);
    EXPECT_FALSE(target.WithSizeHeader);

    TMipMapGraphic mip;
    mip.SetWidth(8);
    mip.SetHeight(16);
    target.Assign(&mip);
    EXPECT_EQ(target.GetWidth(), 8);
    EXPECT_EQ(target.GetHeight(), 16);
    // From a mipmap only size and palette come, so the old pixels stay although the size is now 8
    // x 16.
    EXPECT_EQ(PixelsOf(target), (TBytes{4, 5})) << "from another kind of graphic only size and palette come";

    EXPECT_EQ(MESSAGE_OF(target.Assign(nullptr)), "Cannot assign a nil to a TFlatGraphic");
}

TEST(FlatGraphic, AssignFromItselfKeepsEverything) {
    auto flat = LoadSized(SizedRecord(2, 1, {4, 5}));
    TMipMapGraphic mip;
    mip.SetWidth(8);
    mip.SetHeight(8);
    TMemoryStream pixels(Filled(64, 3));
    mip.GetFlat(0).LoadFromStream(pixels);
    TPaletteGraphic palette;
    for (TSubFlatGraphic* graphic : std::initializer_list<TSubFlatGraphic*>{flat.get(), &mip, &palette}) {
        SCOPED_TRACE(graphic->ClassName());
        TMy256Palette* held = graphic->GetPalette256();
        const TBytes before = Saved(*graphic);
        int changes = 0;
        graphic->OnChange = [&](TGraphic&) { ++changes; };
        // Assigning a picture to itself must keep its bytes and its palette and still raise
        // exactly one change notice.
        graphic->Assign(graphic);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(Saved(*graphic), before);
        EXPECT_EQ(graphic->GetPalette256(), held);
    }
}

TEST(FlatGraphic, ClipboardRoundTrips) {
    for (bool sized : {false, true}) {
        SCOPED_TRACE(sized ? "TFlatSizeGraphic" : "TFlatGraphic");
        std::unique_ptr<TFlatGraphic> source =
            sized ? std::make_unique<TFlatSizeGraphic>() : std::make_unique<TFlatGraphic>();
        source->SetWidth(3);
        source->SetHeight(1);
        // The console kind needs no header; its size comes from SetWidth and SetHeight above.
        TMemoryStream pixels(sized ? SizedRecord(3, 1, {7, 8, 9}) : TBytes{7, 8, 9});
        source->LoadFromStream(pixels);
        TMy256Palette* palette = NewPalette([](int i) {
            // Entry 8 is set apart so the pasted palette can be told from the default.
            return i == 8 ? std::array<std::uint8_t, 3>{1, 2, 3} : DefaultColour(i);
        });
        source->SetPalette256(palette);
        TMy256Palette::Release(palette);

        TMemoryClipboard clipboard;
        clipboard.Assign(*source);
        const TClipboardFormat format = sized ? CF_FLATSIZEGRAPHIC : CF_FLATGRAPHIC;
        ASSERT_TRUE(clipboard.HasFormat(format));
        EXPECT_EQ(GetClipboardFormatName(format), sized ? "Flat Size Graphic" : "Flat Graphic");
        // The clipboard data carries the width and height header and the pad for both kinds, so
        // the console picture's data is a sized record as well.
        EXPECT_EQ(*clipboard.GetAsHandle(format), SizedRecord(3, 1, {7, 8, 9, 0}));
        EXPECT_EQ(source->WithSizeHeader, sized);
        ASSERT_TRUE(clipboard.GetPalette());

        auto pasted = TPicture::ClipboardFormatClass(format)->New();
        pasted->LoadFromClipboardFormat(format, clipboard.GetAsHandle(format), clipboard.GetPalette());
        auto& flat = dynamic_cast<TFlatGraphic&>(*pasted);
        EXPECT_EQ(flat.ClassName(), source->ClassName());
        EXPECT_EQ(flat.WithSizeHeader, sized);
        EXPECT_EQ(flat.GetWidth(), 3);
        EXPECT_EQ(PixelsOf(flat), (TBytes{7, 8, 9}));
        // Entry 8 is (1, 2, 3): red 1 in the low byte, green 2, blue 3, giving 0x030201.
        EXPECT_EQ(flat.GetPalette256()->GetColor(8), 0x030201u);
    }
}

TEST(FlatGraphic, GraphicWithoutPaletteCopiesWithoutOne) {
    auto flat = LoadSized(SizedRecord(1, 1, {3}));
    TClipboardFormat format = 0;
    TClipboardData data;
    TClipboardPalette palette{};
    flat->SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_FLATSIZEGRAPHIC);
    // A picture that was never drawn holds no palette yet, so its copy carries none; drawing it
    // makes it take one.
    EXPECT_FALSE(palette);
    EXPECT_FALSE(flat->HoldsPalette());
    flat->GetBitmap();
    EXPECT_TRUE(flat->HoldsPalette());
}

TEST(FlatGraphic, WrongClipboardFormats) {
    const auto data = std::make_shared<const TBytes>(SizedRecord(1, 1, {0, 0, 0, 0}));
    struct TCase {
        const char* Name;
        std::unique_ptr<TGraphic> Graphic;
        TClipboardFormat Format;
        TClipboardData Data;
    };
    // clang-format off
    TCase cases[] = {
        {"sized picture given the console picture id", std::make_unique<TFlatSizeGraphic>(), CF_FLATGRAPHIC, data},
        {"console picture given the sized picture id", std::make_unique<TFlatGraphic>(), CF_FLATSIZEGRAPHIC, data},
        {"console picture given the base id", std::make_unique<TFlatGraphic>(), CF_SUBFLATGRAPHIC, data},
        {"no data", std::make_unique<TFlatSizeGraphic>(), CF_FLATSIZEGRAPHIC, nullptr},
        {"bitmap format", std::make_unique<TFlatSizeGraphic>(), CF_BITMAP, data},
    };
    // clang-format on
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MESSAGE_OF(c.Graphic->LoadFromClipboardFormat(c.Format, c.Data, {})),
                  "Unsupported clipboard format");
    }
}

TEST(FlatGraphic, RegistersFormatsAndExtension) {
    // The base format is registered but is no picture format on its own.
    EXPECT_NE(CF_SUBFLATGRAPHIC, 0);
    // Registering a known name again gives the id it already has.
    EXPECT_EQ(RegisterClipboardFormat("Flat Graphic"), CF_FLATGRAPHIC);
    EXPECT_FALSE(TPicture::SupportsClipboardFormat(CF_SUBFLATGRAPHIC));
    // The extension is asked for in capitals.
    const auto* lmp = TPicture::FileFormatForExtension(".LMP");
    ASSERT_NE(lmp, nullptr);
    EXPECT_EQ(lmp->Description, "Flat Size Graphic");
    EXPECT_EQ(lmp->GraphicClass.New()->ClassName(), "TFlatSizeGraphic");
}

TEST(FlatGraphic, PicturesOfASampleLibrarySaveBackToTheSameBytes) {
    REQUIRE_FIXTURE(path, "librequake/lq_gfx.wad");
    int pictures = 0;
    for (const TWadEntry& entry : ReadWadEntries(path)) {
        // Only entries of type 'B' hold flat pictures.
        if (entry.Type != 'B') continue;
        SCOPED_TRACE(entry.Name);
        auto flat = LoadSized(entry.Data);
        EXPECT_EQ(flat->GetWidth(), GetI32(entry.Data, 0));
        // Loading and saving every picture must give back the library's bytes exactly, pad
        // included.
        EXPECT_EQ(Saved(*flat), entry.Data);
        ++pictures;
    }
    EXPECT_EQ(pictures, 148);
}
