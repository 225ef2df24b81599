/*
 * Exercises TMyList's ownership rules, RectWidth and RectHeight, and
 * Create256ColorBitmapFromStream. TLogged appends its Id to a shared vector when it is destroyed,
 * so the order in which a list frees its items can be read from that vector. The bitmap tests
 * check three things: the reader takes exactly width times height bytes into rows padded to four
 * bytes, the colour table is copied from the palette at the moment of the call, and a particular
 * error wins for each short stream or impossible size.
 */
#include "library/ListUnit.h"

#include "library/PaletteUnit.h"

#include "platform/Exceptions.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Notes its own destruction in a shared log.
struct TLogged {
    TLogged(std::vector<int>& log, int id) : Log(log), Id(id) {}
    ~TLogged() { Log.push_back(Id); }
    // Held by reference, so the vector must outlive every TLogged that writes to it.
    std::vector<int>& Log;
    int Id;
};

TEST(MyList, FreesItsItemsFromTheLastToTheFirst) {
    std::vector<int> log;
    {
        // The list is destroyed at the closing brace, and items added as 1, 2, 3 are freed as 3,
        // 2, 1.
        TMyList<TLogged> list;
        for (int id = 1; id <= 3; ++id)
            list.Add(std::make_unique<TLogged>(log, id));
    }
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));

    log.clear();
    TMyList<TLogged> list;
    for (int id = 1; id <= 4; ++id)
        list.Add(std::make_unique<TLogged>(log, id));
    // The index is zero-based, so this removes the item with Id 2 and frees it at once.
    list.Delete(1);
    EXPECT_EQ(log, (std::vector<int>{2}));
    list.FreeItems();
    // FreeItems frees the remaining items from the last, appending 4, 3, 1 after the 2 already
    // logged.
    EXPECT_EQ(log, (std::vector<int>{2, 4, 3, 1}));
    EXPECT_EQ(list.Count(), 0u);
    // With the list emptied, index 0 is out of range and the access raises a range check error.
    EXPECT_EQ(MESSAGE_OF(list[0]), "Range check error");
}

TEST(MyList, ListThatDoesNotOwnItsItemsLetsThemGo) {
    std::vector<int> log;
    TLogged kept(log, 9);
    {
        TMyList<TLogged> list;
        // Without ownership the list must release the pointer instead of deleting it. kept lives
        // on the stack and is destroyed only at the end of the test, after the check.
        list.OwnsItems = false;
        list.Add(std::unique_ptr<TLogged>(&kept));
    }
    EXPECT_TRUE(log.empty());
}

TEST(Rect, WidthAndHeight) {
    // Width is Right minus Left (30 - 10 = 20) and height is Bottom minus Top (25 - 20 = 5).
    EXPECT_EQ(RectWidth(TRect{10, 20, 30, 25}), 20);
    EXPECT_EQ(RectHeight(TRect{10, 20, 30, 25}), 5);
    constexpr auto min32 = std::numeric_limits<std::int32_t>::min();
    // 1 minus the smallest int32 does not fit in 32 bits, so the result is reported as an overflow
    // rather than wrapped.
    EXPECT_EQ(MESSAGE_OF(RectWidth(TRect{min32, 0, 1, 0})), "Integer overflow");
}

} // namespace

namespace {

TEST(Create256ColorBitmapFromStream, RowsArePaddedToFourBytes) {
    TMy256Palette palette;
    // Stride is the width rounded up to a multiple of four: 5 becomes 8 and 1 becomes 4, while 4
    // and 8 stay as they are.
    const struct {
        std::int32_t Width, Height;
        std::size_t Stride;
    } cases[] = {{4, 2, 4}, {5, 2, 8}, {1, 3, 4}, {8, 1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Width);
        std::vector<std::uint8_t> pixels;
        // Three spare bytes follow the pixels, so the stream position can show that the reader
        // stops after width times height bytes.
        for (int i = 0; i < c.Width * c.Height + 3; ++i)
            pixels.push_back(static_cast<std::uint8_t>(10 + i));
        TMemoryStream stream(pixels);
        auto bitmap = Create256ColorBitmapFromStream(stream, palette, c.Width, c.Height);
        EXPECT_EQ(stream.Position(), c.Width * c.Height);
        ASSERT_EQ(bitmap->RowStride(), c.Stride);
        EXPECT_EQ(bitmap->Width(), c.Width);
        EXPECT_EQ(bitmap->Height(), c.Height);
        for (std::int32_t y = 0; y < c.Height; ++y)
            for (std::int32_t x = 0; x < c.Width; ++x) {
                const std::uint8_t index = pixels[static_cast<std::size_t>(y * c.Width + x)];
                EXPECT_EQ(bitmap->PixelIndex(x, y), index);
                // The default palette maps index i to RGB(i, i / 2, 255 - i), so the first pixel,
                // index 10, gives RGB(10, 5, 245).
                EXPECT_EQ(bitmap->Pixel(x, y), RGB(index, index / 2, static_cast<std::uint8_t>(255 - index)));
            }
    }
}

TEST(Create256ColorBitmapFromStream, ColourTableIsThePalettesAtTheTimeOfTheCall) {
    TMy256Palette palette;
    palette.SetHandle(CreatePalette(0x300, std::vector<TPaletteEntry>(256, TPaletteEntry{1, 2, 3, 4})));
    TMemoryStream stream(std::vector<std::uint8_t>{0, 200});
    auto bitmap = Create256ColorBitmapFromStream(stream, palette, 2, 1);
    // Resetting the palette after the call must leave the bitmap unchanged, because its colour
    // table was taken when the call was made.
    palette.SetDefaultEntries();
    // The quad holds the palette entry's first three bytes in reverse order and keeps the fourth.
    EXPECT_EQ(bitmap->ColorTable()[200], (TRGBQuad{3, 2, 1, 4}));
    EXPECT_EQ(bitmap->Pixel(1, 0), RGB(1, 2, 3));
}

TEST(Create256ColorBitmapFromStream, Failures) {
    TMy256Palette palette;
    // A 4 x 2 bitmap needs 8 bytes and a 5 x 2 bitmap needs 10, so one byte short fails the read.
    // 0x7FFF squared passes creation and only then runs out of stream.
    const struct {
        std::int32_t Width, Height;
        std::size_t Bytes;
        const char* Error;
    } cases[] = {
        {4, 2, 7, "Stream read error"},
        {5, 2, 9, "Stream read error"},
        {0x7FFF, 0x7FFF, 16, "Stream read error"},
        {0, 2, 16, "Create256ColorBitmapFromStream error : could not create handle for bitmap"},
        {2, -1, 16, "Create256ColorBitmapFromStream error : could not create handle for bitmap"},
        // too large for any section: that failure comes first, also when the stream is short
        {0x7FFFFFFF, 1, 16, "Create256ColorBitmapFromStream error : could not create handle for bitmap"},
        {0x10000, 0x10000, 16, "Create256ColorBitmapFromStream error : could not create handle for bitmap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Width);
        TMemoryStream stream(std::vector<std::uint8_t>(c.Bytes, 1));
        EXPECT_EQ(MESSAGE_OF(Create256ColorBitmapFromStream(stream, palette, c.Width, c.Height)), c.Error);
    }
}

} // namespace
