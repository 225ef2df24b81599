/*
 * Checks TMipMapGraphic, a texture of four levels in which level i measures width >> i by height
 * >> i. The tests cover its on-screen layout, its saved record, the loading and refusal of damaged
 * records, size and index rules, bitmap import and resampling, palette sharing, Assign, the
 * clipboard form and sample library files. The record seen here is a 16-byte name, then width and
 * height at 16 and 20, then four level offsets at 24 to 36, with pixels from byte 40.
 * MipWithPixels builds such a record with distinct bytes for each level and loads it. MipOfSize
 * only sets a size and gives the levels no pixels.
 */
#include "GraphicTestSupport.h"
#include "library/PaletteUnit.h"
#include "platform/Bitmap.h"
#include "platform/Clipboard.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace graphic_test;
using libfile_test::Filled;
using libfile_test::GetI32;
using libfile_test::MipTexture;
using libfile_test::PutI32;

namespace {

// A texture of the given size whose level i holds the bytes i*64, i*64+1, ...
std::unique_ptr<TMipMapGraphic> MipWithPixels(std::int32_t width, std::int32_t height) {
    TBytes record = MipTexture("brick", width, height);
    for (int level = 0; level < 4; ++level) {
        // The offset of level i is the int32 at 24 + 4i.
        const auto start = static_cast<std::size_t>(GetI32(record, 24 + 4 * static_cast<std::size_t>(level)));
        // For example, level 2 of a 16 x 8 texture holds 4 x 2 = 8 bytes.
        const auto count = static_cast<std::size_t>((width >> level) * (height >> level));
        // The byte cast wraps, so level 0 of a 64 x 64 texture repeats 0 to 255 while level 1
        // starts at 64.
        for (std::size_t i = 0; i < count; ++i)
            record[start + i] = static_cast<std::uint8_t>(level * 64 + i);
    }
    auto mip = std::make_unique<TMipMapGraphic>();
    TMemoryStream stream(record);
    mip->LoadFromStream(stream);
    return mip;
}

std::unique_ptr<TMipMapGraphic> MipOfSize(std::int32_t width, std::int32_t height) {
    auto mip = std::make_unique<TMipMapGraphic>();
    // Only the size is set and no level gets pixels; saving writes such levels as filler bytes.
    mip->SetWidth(width);
    mip->SetHeight(height);
    return mip;
}

} // namespace

TEST(MipMapGraphic, LayoutSizesAndLevelRectangles) {
    // In the first case level 0 sits inside a one-pixel margin at (1,1)-(65,65), and levels 1 to 3
    // run in a row below it with one-pixel gaps, giving a height of 1 + 64 + 1 + 32 + 1 = 99. For
    // a tall texture the smaller levels stack in a column to the right instead, giving a width of
    // 1 + 32 + 1 + 16 + 1 = 51. Drawing into a larger rectangle scales each rectangle, so level 0
    // at 2.5 x 2 becomes 160 x 128.
    struct TCase {
        const char* Name;
        std::int32_t Width, Height;
        std::array<bool, 4> Visible;
        TRect DrawInto;
        std::int32_t LayoutWidth, LayoutHeight;
        std::vector<TRect> Levels; // the visible levels, in drawing order
    };
    // clang-format off
    const TCase cases[] = {
        {"64x64, all visible", 64, 64, {true, true, true, true}, {0, 0, 66, 99}, 66, 99,
         {{1, 1, 65, 65}, {1, 66, 33, 98}, {34, 66, 50, 82}, {51, 66, 59, 74}}},
        {"64x64, first level only", 64, 64, {true, false, false, false}, {0, 0, 66, 66}, 66, 66, {{1, 1, 65, 65}}},
        {"32x64 tall", 32, 64, {true, true, true, true}, {0, 0, 51, 66}, 51, 66,
         {{1, 1, 33, 65}, {34, 1, 50, 33}, {34, 34, 42, 50}, {34, 51, 38, 59}}},
        {"new texture", 0, 0, {true, true, true, true}, {0, 0, 2, 3}, 2, 3,
         {{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 2, 2, 2}, {3, 2, 3, 2}}},
        {"64x64 at 2.5 x 2: margins round to even", 64, 64, {true, true, true, true}, {0, 0, 165, 198}, 66, 99,
         {{2, 2, 162, 130}, {2, 132, 82, 196}, {84, 132, 124, 164}, {126, 132, 146, 148}}},
        {"64x64 without level 0", 64, 64, {false, true, true, true}, {10, 20, 70, 55}, 60, 35,
         {{11, 21, 43, 53}, {44, 21, 60, 37}, {61, 21, 69, 29}}},
        {"32x64 tall, levels 0 and 2", 32, 64, {true, false, true, false}, {0, 0, 43, 66}, 43, 66,
         {{1, 1, 33, 65}, {34, 1, 42, 17}}},
        {"16x64 tall without level 0", 16, 64, {false, true, true, false}, {0, 0, 11, 51}, 11, 51,
         {{1, 1, 9, 33}, {1, 34, 5, 50}}},
        {"nothing visible", 64, 64, {false, false, false, false}, {0, 0, 2, 2}, 2, 2, {}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto mip = MipOfSize(c.Width, c.Height);
        for (int i = 0; i < 4; ++i)
            mip->SetSubMipVisible(i, c.Visible[static_cast<std::size_t>(i)]);
        EXPECT_EQ(mip->GetWidth(), c.LayoutWidth);
        EXPECT_EQ(mip->GetHeight(), c.LayoutHeight);
        TRecordingCanvas canvas;
        mip->Draw(canvas, c.DrawInto);
        std::vector<TRect> drawn;
        for (const auto& s : canvas.Stretches)
            drawn.push_back(s.Rect);
        EXPECT_EQ(drawn, c.Levels);
        // No fill calls are made; only the visible levels are stretched onto the canvas.
        EXPECT_TRUE(canvas.Fills.empty());
    }
}

TEST(MipMapGraphic, ShowFirstSubMipOnlySignalsOnlyAChange) {
    auto mip = MipOfSize(64, 64);
    int changes = 0;
    // A second ShowFirstSubMipOnly with that state already set fires nothing, and ShowAllSubMips
    // restores the 99-pixel layout height without firing.
    mip->OnChange = [&](TGraphic&) { ++changes; };
    mip->ShowFirstSubMipOnly();
    mip->ShowFirstSubMipOnly();
    EXPECT_EQ(changes, 1);
    mip->ShowAllSubMips();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(mip->GetHeight(), 99);
}

TEST(MipMapGraphic, RecordLayout) {
    // Each level follows the one before it, and the record is padded to a multiple of four. An 8 x
    // 8 texture gives 40 + 64 + 16 + 4 + 1 = 125, padded to 128, and a 16 x 8 texture gives 210,
    // padded to 212. A 0 x 0 texture is the 40-byte header alone, with every offset 40.
    struct TCase {
        std::int32_t Width, Height;
        std::size_t Length;
        std::array<std::int32_t, 4> Offsets;
    };
    // clang-format off
    const TCase cases[] = {
        {8, 8, 128, {40, 104, 120, 124}},
        {16, 8, 212, {40, 168, 200, 208}},
        {64, 64, 40 + 4096 + 1024 + 256 + 64, {40, 4136, 5160, 5416}},
        {0, 0, 40, {40, 40, 40, 40}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        auto mip = MipWithPixels(c.Width, c.Height);
        mip->SetTextureName("brick wall");
        const TBytes bytes = Saved(*mip);
        ASSERT_EQ(bytes.size(), c.Length);
        // The blank in the given name is stored as an underscore, and the rest of the 16 bytes are
        // zeros.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), std::string("brick_wall\0\0\0\0\0\0", 16));
        EXPECT_EQ(GetI32(bytes, 16), c.Width);
        EXPECT_EQ(GetI32(bytes, 20), c.Height);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(GetI32(bytes, 24 + 4 * i), c.Offsets[i]);
        if (c.Width == 8) {
            // Level 3 of an 8 x 8 texture is a single pixel at 124, holding the value 3 * 64 = 192
            // written by MipWithPixels.
            const TBytes level3(bytes.begin() + 124, bytes.end());
            EXPECT_EQ(level3, (TBytes{192, 0, 0, 0})) << "one pixel and three pad bytes of 0";
        }
    }
}

// A library item's name goes into the header byte for byte: blanks stay, at most 16 bytes, zeros after.
TEST(MipMapGraphic, TextureNameBytesAreStoredAsGiven) {
    const struct {
        std::string Given;
        std::string Stored;
    } cases[] = {
        {"my wall", std::string("my wall\0\0\0\0\0\0\0\0\0", 16)},
        {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
        {"", std::string(16, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Given);
        auto mip = MipWithPixels(8, 8);
        // An earlier name is set first, so the stored bytes can only have come from
        // SetTextureNameBytes. The 20-character name is cut to 16 bytes, and the empty name gives
        // 16 zeros.
        mip->SetTextureName("old name");
        mip->SetTextureNameBytes(c.Given);
        const TBytes bytes = Saved(*mip);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), c.Stored);
    }
}

TEST(MipMapGraphic, LevelsWithoutPixelsAreWrittenAsFiller) {
    auto mip = MipOfSize(8, 8);
    const TBytes bytes = Saved(*mip);
    ASSERT_EQ(bytes.size(), 128u);
    // The 85 bytes of the four levels and the three pad bytes are all 1 here, unlike the zero
    // padding that follows real pixels.
    EXPECT_EQ(TBytes(bytes.begin() + 40, bytes.end()), TBytes(88, 1));
}

TEST(MipMapGraphic, LoadFollowsTheOffsetsAndKeepsTheName) {
    TBytes record = MipTexture("", 8, 8, 0);
    const std::string name = "sixteen_chars_xy";
    // The name fills all 16 bytes with no terminating zero and must still come back whole.
    std::copy(name.begin(), name.end(), record.begin());
    // levels stored in reverse order
    PutI32(record, 24, 40 + 4 + 16 + 1 + 3);
    PutI32(record, 28, 40 + 4);
    PutI32(record, 32, 40);
    PutI32(record, 36, 40 + 4 + 16);
    record.resize(40 + 4 + 16 + 4 + 64, 0);
    // A marker byte at the start of each level shows which offset that level was read from.
    record[40] = 22;
    record[40 + 4] = 11;
    record[40 + 4 + 16] = 33;
    record[40 + 4 + 16 + 4] = 99;
    TMipMapGraphic mip;
    TMemoryStream stream(record);
    mip.LoadFromStream(stream);
    EXPECT_EQ(PixelsOf(mip.GetFlat(0))[0], 99);
    EXPECT_EQ(PixelsOf(mip.GetFlat(1))[0], 11);
    EXPECT_EQ(PixelsOf(mip.GetFlat(2))[0], 22);
    EXPECT_EQ(PixelsOf(mip.GetFlat(3)), TBytes{33});
    EXPECT_EQ(std::string(mip.TextureName().begin(), mip.TextureName().end()), name);
    // The stream is left just after level 3's single byte at 60, not at the end of the 128-byte
    // record.
    EXPECT_EQ(stream.Position(), 40 + 4 + 16 + 1);
    // Saving writes the 16-character name back unchanged.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Saved(mip).data()), 16), name);
}

TEST(MipMapGraphic, RefusedRecords) {
    struct TCase {
        const char* Name;
        void (*Damage)(TBytes&);
        std::string Message;
    };
    // clang-format off
    const TCase cases[] = {
        {"level 1 beyond the end", [](TBytes& b) { PutI32(b, 28, 100000); },
         "TFlatGraphic.LoadFromStream error : Stream to small."},
        {"level 3 offset 0x7FFFFFFF", [](TBytes& b) { PutI32(b, 36, 0x7FFFFFFF); },
         "TFlatGraphic.LoadFromStream error : Stream to small."},
        {"last pixel missing", [](TBytes& b) { b.pop_back(); }, "TFlatGraphic.LoadFromStream error : Stream to small."},
        {"header cut short", [](TBytes& b) { b.resize(39); },
         "TMipMapGraphic.LoadFromStream error : Stream ends inside the mip header."},
        {"empty stream", [](TBytes& b) { b.clear(); },
         "TMipMapGraphic.LoadFromStream error : Stream ends inside the mip header."},
        {"width not a multiple of 8", [](TBytes& b) { PutI32(b, 16, 60); }, "TMipMapGraphic : Width : 60 not allowed"},
        {"negative width", [](TBytes& b) { PutI32(b, 16, -16); }, "TMipMapGraphic : Width : -16 not allowed"},
        {"negative height", [](TBytes& b) { PutI32(b, 20, -8); }, "TMipMapGraphic : Height : -8 not allowed"},
        {"size beyond 32 bits", [](TBytes& b) { PutI32(b, 16, 0x40000000); PutI32(b, 20, 0x40000000); },
         "Integer overflow"},
        {"negative offset", [](TBytes& b) { PutI32(b, 24, -40); },
         "TMipMapGraphic.LoadFromStream error : Level 0 offset -40 lies inside the mip header."},
        {"header only, offsets 0", [](TBytes& b) { b.resize(40); for (std::size_t i = 24; i < 40; ++i) b[i] = 0; },
         "TFlatGraphic.LoadFromStream error : Stream to small."},
        {"no pixels, levels inside the header", [](TBytes& b) { PutI32(b, 16, 0); PutI32(b, 36, 24); },
         "TMipMapGraphic.LoadFromStream error : Level 3 offset 24 lies inside the mip header."},
        {"no width, offsets 0", [](TBytes& b) { PutI32(b, 16, 0); for (std::size_t i = 24; i < 40; ++i) b[i] = 0; },
         "TMipMapGraphic.LoadFromStream error : Level 0 offset 0 lies inside the mip header."},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case damages a 16 x 16 record and loads it into a graphic that already holds 8 x 8
        // pixels, and each failure must leave all four levels without pixels. A width times height
        // of 0x40000000 squared overflows 32 bits. With width 0, an offset inside the header is
        // refused by the header check. With pixels, as in the header-only case, zero offsets are
        // followed and the level reader then finds the stream too short.
        TBytes record = MipTexture("rock", 16, 16);
        c.Damage(record);
        auto mip = MipWithPixels(8, 8);
        TMemoryStream stream(record);
        EXPECT_EQ(MESSAGE_OF(mip->LoadFromStream(stream)), c.Message);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(mip->GetFlat(i).PixelData(), nullptr) << "level " << i;
    }
}

TEST(MipMapGraphic, OffsetsIntoTheHeaderAreFollowed) {
    struct TCase {
        std::int32_t Offset;
        TBytes Level3; // what level 3 (2 x 2) of a 16 x 16 texture reads
    };
    // clang-format off
    const TCase cases[] = {
        {36, {36, 0, 0, 0}}, // level 3 reads its own offset field
        {0, {'w', 'a', 'l', 'l'}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Offset);
        // Level 0 of this record holds 256 bytes of 7, which stay intact while level 3 (2 x 2, 4
        // bytes) is pointed into the header.
        TBytes record = MipTexture("wall", 16, 16);
        // Stored little-endian, 36 reads back as the bytes 36, 0, 0, 0, while offset 0 reads the
        // first four bytes of the name.
        PutI32(record, 36, c.Offset);
        TMipMapGraphic mip;
        TMemoryStream stream(record);
        mip.LoadFromStream(stream);
        EXPECT_EQ(PixelsOf(mip.GetFlat(3)), c.Level3);
        EXPECT_EQ(PixelsOf(mip.GetFlat(0)), TBytes(256, 7));
    }
}

TEST(MipMapGraphic, SizeRules) {
    auto mip = MipWithPixels(16, 16);
    EXPECT_EQ(MESSAGE_OF(mip->SetWidth(60)), "TMipMapGraphic : Width : 60 not allowed");
    EXPECT_EQ(MESSAGE_OF(mip->SetHeight(-8)), "TMipMapGraphic : Height : -8 not allowed");
    // Both refused calls leave the graphic as it was, so level 0 keeps its width of 16 and its
    // pixels.
    EXPECT_EQ(mip->GetFlat(0).GetWidth(), 16);
    EXPECT_FALSE(mip->GetFlat(0).GetEmpty()) << "a refused size changes nothing";
    mip->SetWidth(16);
    EXPECT_FALSE(mip->GetFlat(0).GetEmpty()) << "the current width never fails and keeps the pixels";
    // A new width drops the pixels and resizes every level: at 32 x 16, level 3 becomes 32 >> 3 by
    // 16 >> 3, that is 4 x 2.
    mip->SetWidth(32);
    EXPECT_TRUE(mip->GetEmpty());
    EXPECT_EQ(mip->GetFlat(3).GetWidth(), 4);
    EXPECT_EQ(mip->GetFlat(3).GetHeight(), 2);
}

TEST(MipMapGraphic, LevelAndBitmapErrors) {
    auto mip = MipOfSize(64, 64);
    TBitmap small(10, 10);
    // Level 2 of a 64 x 64 texture must be 64 >> 2 = 16 square, so a 10 x 10 bitmap is refused.
    EXPECT_EQ(MESSAGE_OF(mip->SetBitMaps(2, small)),
              "TMipMapGraphic.SetBitMaps error : excpected (16,16) but bitmap was (10,10).");
    EXPECT_THROW(mip->SetBitMaps(2, small), EMipMapException);
    // GetFlat, GetBitMaps and SetSubMipVisible accept only the level indices 0 to 3.
    EXPECT_EQ(MESSAGE_OF(mip->GetFlat(4)), "TMipMapGraphic error : Index out of range");
    EXPECT_EQ(MESSAGE_OF(mip->GetBitMaps(-1)), "TMipMapGraphic error : Index out of range");
    EXPECT_EQ(MESSAGE_OF(mip->SetSubMipVisible(4, false)), "TMipMapGraphic error : Index out of range");
    auto flat = std::make_unique<TFlatGraphic>();
    flat->SetWidth(32);
    flat->SetHeight(16);
    // Level 1 must be 32 x 32, so a 32 x 16 level is refused.
    EXPECT_EQ(MESSAGE_OF(mip->SetFlat(1, flat)), "TMipMapGraphic.SetFlat error : Wrong size");
    ASSERT_NE(flat, nullptr) << "a refused level stays the caller's";
    flat->SetHeight(32);
    // On success the mip takes the level, leaving the caller's pointer null, and gives the level
    // the mip's palette.
    mip->SetFlat(1, flat);
    EXPECT_EQ(flat, nullptr);
    EXPECT_EQ(mip->GetFlat(1).GetPalette256(), mip->GetPalette256());
}

TEST(MipMapGraphic, SetFlatLevelIsWrittenWithoutSizeHeader) {
    auto mip = MipOfSize(8, 8);
    std::unique_ptr<TFlatGraphic> level = std::make_unique<TFlatSizeGraphic>();
    // The first eight bytes give the size 4 x 4 as two little-endian int32 values, followed by 16
    // pixels of 9.
    TMemoryStream stream(TBytes{4, 0, 0, 0, 4, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    level->LoadFromStream(stream);
    mip->SetFlat(1, level);
    const TBytes bytes = Saved(*mip);
    ASSERT_EQ(bytes.size(), 128u);
    // Level 1 sits at 104 and holds just its 16 pixels. The size header it was loaded with is not
    // written, so the record stays 128 bytes.
    EXPECT_EQ(TBytes(bytes.begin() + 104, bytes.begin() + 120), TBytes(16, 9));
}

TEST(MipMapGraphic, BitmapForALevelAndResampling) {
    auto mip = MipOfSize(16, 8);
    TMy256Palette* palette = mip->GetPalette256();
    TBitmap bitmap(16, 8);
    // Each pixel gets the palette colour of index y * 16 + x, so converting the bitmap back yields
    // those indices.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            bitmap.SetPixel(x, y, palette->GetColor(static_cast<std::uint8_t>(y * 16 + x)));
    int changes = 0;
    mip->OnChange = [&](TGraphic&) { ++changes; };
    mip->SetBitMaps(0, bitmap);
    EXPECT_EQ(changes, 1);
    mip->GetFlat(0).FreeBitmapCache();
    mip->ResampleSubMips();
    EXPECT_EQ(changes, 1) << "resampling signals no change";
    // each level keeps the top-left pixel of each block of level 0
    EXPECT_EQ(PixelsOf(mip->GetFlat(1)),
              (TBytes{0,  2,  4,  6,  8,  10, 12, 14, 32, 34, 36,  38,  40,  42,  44,  46,
                      64, 66, 68, 70, 72, 74, 76, 78, 96, 98, 100, 102, 104, 106, 108, 110}));
    // The second row of level 1 starts at 32, the index of level 0's pixel (0, 2). Level 2 keeps
    // every fourth pixel of rows 0 and 4, and level 3 keeps every eighth pixel of row 0.
    EXPECT_EQ(PixelsOf(mip->GetFlat(2)), (TBytes{0, 4, 8, 12, 64, 68, 72, 76}));
    EXPECT_EQ(PixelsOf(mip->GetFlat(3)), (TBytes{0, 8}));
    EXPECT_EQ(mip->GetPalette256(), palette);
}

TEST(MipMapGraphic, PaletteIsSharedWithEveryLevel) {
    auto mip = MipWithPixels(8, 8);
    TMy256Palette* palette = mip->GetPalette256();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mip->GetFlat(i).GetPalette256(), palette);
    auto* other = new TMy256Palette();
    mip->SetPalette256(other);
    // The caller's reference is released at once, yet every level still reports the new palette.
    TMy256Palette::Release(other);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mip->GetFlat(i).GetPalette256(), other);
}

TEST(MipMapGraphic, AssignCopiesLevelsNameAndFlags) {
    auto source = MipWithPixels(16, 8);
    source->SetTextureName("stone");
    source->SetSubMipVisible(2, false);
    source->GetPalette256();
    TMipMapGraphic copy;
    // Assign copies the name, the visibility flags and the level bytes, and the copy shares the
    // source's palette object down to level 3.
    copy.Assign(source.get());
    EXPECT_EQ(copy.TextureName(), source->TextureName());
    EXPECT_FALSE(copy.GetSubMipVisible(2));
    EXPECT_EQ(copy.GetPalette256(), source->GetPalette256());
    EXPECT_EQ(Saved(copy), Saved(*source));
    EXPECT_EQ(copy.GetFlat(3).GetPalette256(), source->GetPalette256());
}

TEST(MipMapGraphic, ClipboardRoundTripKeepsVisibility) {
    auto source = MipWithPixels(16, 16);
    source->SetTextureName("clipboard_texture");
    source->SetSubMipVisible(1, false);
    source->SetSubMipVisible(3, false);
    TMemoryClipboard clipboard;
    clipboard.Assign(*source);
    ASSERT_TRUE(clipboard.HasFormat(CF_MIPMAPGRAPHIC));
    EXPECT_EQ(GetClipboardFormatName(CF_MIPMAPGRAPHIC), "MipMap Graphic");
    const TBytes data = *clipboard.GetAsHandle(CF_MIPMAPGRAPHIC);
    // The clipboard data opens with one visibility byte per level, 1 for shown and 0 for hidden,
    // here with levels 1 and 3 hidden.
    EXPECT_EQ(TBytes(data.begin(), data.begin() + 4), (TBytes{1, 0, 1, 0}));
    // Twelve bytes of the name follow, cutting clipboard_texture to clipboard_te, so the prefix is
    // 16 bytes before the saved record.
    EXPECT_EQ(std::string(data.begin() + 4, data.begin() + 16), "clipboard_te");
    EXPECT_EQ(TBytes(data.begin() + 16, data.end()), Saved(*source))
        << "offsets count from the end of the prefix";
    // WithClipboardPrefix is false again once the copy is done.
    EXPECT_FALSE(source->WithClipboardPrefix);

    // The format maps to a graphic class whose New gives a TMipMapGraphic.
    auto pasted = TPicture::ClipboardFormatClass(CF_MIPMAPGRAPHIC)->New();
    pasted->LoadFromClipboardFormat(CF_MIPMAPGRAPHIC, clipboard.GetAsHandle(CF_MIPMAPGRAPHIC),
                                    clipboard.GetPalette());
    auto& mip = dynamic_cast<TMipMapGraphic&>(*pasted);
    EXPECT_FALSE(mip.WithClipboardPrefix);
    // Visibility is restored from the four prefix bytes.
    EXPECT_EQ((std::array<bool, 4>{mip.GetSubMipVisible(0), mip.GetSubMipVisible(1), mip.GetSubMipVisible(2),
                                   mip.GetSubMipVisible(3)}),
              (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(Saved(mip), Saved(*source));

    // Data of another clipboard format is refused, even though the bytes are the same.
    EXPECT_EQ(
        MESSAGE_OF(mip.LoadFromClipboardFormat(CF_FLATGRAPHIC, clipboard.GetAsHandle(CF_MIPMAPGRAPHIC), {})),
        "Unsupported clipboard format");
    // Ten bytes end before the 16-byte prefix is complete.
    const auto cut = std::make_shared<const TBytes>(data.begin(), data.begin() + 10);
    EXPECT_EQ(MESSAGE_OF(mip.LoadFromClipboardFormat(CF_MIPMAPGRAPHIC, cut, {})),
              "TMipMapGraphic.LoadFromStream error : Stream ends inside the clipboard prefix.");
    // The flag is cleared after a failed load as well.
    EXPECT_FALSE(mip.WithClipboardPrefix);
}

TEST(MipMapGraphic, RegistersFormatAndExtension) {
    const auto* mip = TPicture::FileFormatForExtension("mip");
    ASSERT_NE(mip, nullptr);
    EXPECT_EQ(mip->Description, "MipMap Graphic");
    EXPECT_EQ(mip->GraphicClass.New()->ClassName(), "TMipMapGraphic");
}

TEST(MipMapGraphic, TexturesOfSampleLibrariesSaveBackToTheSameBytes) {
    for (const char* file : {"librequake/lq_dev.wad", "ericw-tools/hintskip.wad"}) {
        SCOPED_TRACE(file);
        REQUIRE_FIXTURE(path, file);
        int textures = 0;
        for (const TWadEntry& entry : ReadWadEntries(path)) {
            // Only entries of type 'D' are loaded as textures, and each must save back to exactly
            // the bytes it was loaded from.
            if (entry.Type != 'D') continue;
            SCOPED_TRACE(entry.Name);
            TMipMapGraphic mip;
            TMemoryStream stream(entry.Data);
            mip.LoadFromStream(stream);
            EXPECT_EQ(Saved(mip), entry.Data);
            ++textures;
        }
        // Checking the texture count makes a fixture that yields no textures fail instead of
        // passing with no checks.
        EXPECT_EQ(textures, std::string(file).find("hintskip") != std::string::npos ? 4 : 228);
    }
}

TEST(MipMapGraphic, RawPictureStoredAsTextureFailsToLoad) {
    REQUIRE_FIXTURE(path, "librequake/lq_gfx.wad");
    for (const TWadEntry& entry : ReadWadEntries(path)) {
        // CONCHARS is a raw picture, not a texture, and its level 0 offset reads as 0, which the
        // header check refuses.
        if (entry.Name != "CONCHARS") continue;
        TMipMapGraphic mip;
        TMemoryStream stream(entry.Data);
        EXPECT_EQ(MESSAGE_OF(mip.LoadFromStream(stream)),
                  "TMipMapGraphic.LoadFromStream error : Level 0 offset 0 lies inside the mip header.");
        // The test returns at the first match, so reaching the end means the entry was absent.
        return;
    }
    FAIL() << "CONCHARS not found";
}
