/*
 * Checks the two placeholder pictures, shown for a picture that is unknown or broken. Their 64 x
 * 64 pixels must match, one by one, the 4-bit bitmap files of the same names under resources. They
 * take any stream without reading it, draw by stretching their own bitmap, and refuse every save
 * and clipboard exchange.
 */
#include "library/DefaultGraphic.h"
#include "GraphicTestSupport.h"
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

using namespace graphic_test;
using libfile_test::GetI32;

namespace {

// tests/data may be absent from a clean clone, so the path is made without passing through it
const std::string kResources =
    (std::filesystem::path(TAMSEL_TEST_DATA_DIR).parent_path().parent_path() / "resources").string() + "/";

// Colour of pixel (x, y), rows from the top, of an uncompressed 4-bit bitmap file.
TColor BmpPixel(const TBytes& bmp, int x, int y) {
    // Offsets follow the bitmap file layout: at 10 the start of the pixels, at 18 the width, at 22
    // the height.
    const auto offset = static_cast<std::size_t>(GetI32(bmp, 10));
    const int height = GetI32(bmp, 22);
    // Each row is padded to whole 32-bit words: for width 64, (64 * 4 + 31) / 32 * 4 = 32 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(GetI32(bmp, 18)) * 4 + 31) / 32 * 4;
    // Rows are stored bottom up, hence height - 1 - y, and two pixels share each byte.
    const std::uint8_t pair = bmp.at(offset + static_cast<std::size_t>(height - 1 - y) * rowBytes +
                                     static_cast<std::size_t>(x / 2));
    // The even pixel is the high nibble: x = 4 reads pair >> 4, x = 5 reads pair & 15.
    const std::size_t index = x % 2 == 0 ? pair >> 4 : pair & 15;
    // The colour table starts after the 14-byte file header and the 40-byte info header.
    const std::size_t entry = 14 + 40 + 4 * index; // blue, green, red, 0
    // The entry's red lands in the low byte and its blue in the third.
    return TColor{bmp.at(entry + 2)} | TColor{bmp.at(entry + 1)} << 8 | TColor{bmp.at(entry)} << 16;
}

} // namespace

TEST(DefaultGraphic, PlaceholdersAreTheResourceDrawings) {
    struct TCase {
        const char* Resource;
        std::unique_ptr<TStaticFlatGraphic> Graphic;
        std::set<TColor> Colors;
    };
    TCase cases[] = {
        {"UNKNOWN", std::make_unique<TUnknownGraphic>(), {0x808080, 0xFFFFFF}},
        {"BROKEN", std::make_unique<TBrokenGraphic>(), {0x808080, 0xFFFFFF, 0xC0C0C0}},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Resource);
        const TBytes bmp = ReadFileBytes(kResources + c.Resource + ".bmp");
        // Both headers, 16 table entries of 4 bytes and 64 rows of 32 bytes.
        ASSERT_EQ(bmp.size(), 14u + 40 + 64 + 2048);
        EXPECT_EQ(GetI32(bmp, 18), 64);
        EXPECT_EQ(GetI32(bmp, 22), 64);
        EXPECT_EQ(bmp[28], 4) << "bits per pixel";
        EXPECT_EQ(c.Graphic->GetWidth(), 64);
        EXPECT_EQ(c.Graphic->GetHeight(), 64);
        const TBitmap& bitmap = c.Graphic->Bitmap();
        std::set<TColor> colors;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                colors.insert(bitmap.Pixel(x, y));
                ASSERT_EQ(bitmap.Pixel(x, y), BmpPixel(bmp, x, y)) << x << ", " << y;
            }
        // The exact colour set catches a drawing with a stray or a missing colour that a match
        // against a wrong file could hide.
        EXPECT_EQ(colors, c.Colors);
    }
}

TEST(DefaultGraphic, PlaceholdersAcceptAnyStreamAndStayAsTheyAre) {
    TBrokenGraphic broken;
    TMemoryStream stream(TBytes{1, 2, 3});
    // Three bytes that are no picture: the placeholder keeps its drawing and reads nothing, so the
    // position stays 0.
    broken.LoadFromStream(stream);
    EXPECT_EQ(broken.GetWidth(), 64);
    EXPECT_EQ(stream.Position(), 0);
    TRecordingCanvas canvas;
    broken.Draw(canvas, {0, 0, 32, 32});
    ASSERT_EQ(canvas.Stretches.size(), 1u);
    EXPECT_EQ(canvas.Stretches[0].Bitmap, &broken.Bitmap());
    EXPECT_EQ(canvas.Stretches[0].Rect, (TRect{0, 0, 32, 32}));
}

TEST(DefaultGraphic, PlaceholdersAreNeverWrittenInPlaceOfData) {
    TUnknownGraphic unknown;
    TMemoryStream stream;
    // Saving fails before writing a byte, so a placeholder never ends up in a file in place of the
    // picture it stands for.
    EXPECT_EQ(MESSAGE_OF(unknown.SaveToStream(stream)),
              "TUnknownGraphic.SaveToStream error : A placeholder picture cannot be saved");
    EXPECT_EQ(stream.Size(), 0);
    TClipboardFormat format = 0;
    TClipboardData data;
    TClipboardPalette palette{};
    EXPECT_THROW(unknown.SaveToClipboardFormat(format, data, palette), Exception);
    EXPECT_EQ(
        MESSAGE_OF(unknown.LoadFromClipboardFormat(CF_FLATGRAPHIC, std::make_shared<const TBytes>(), {})),
        "Unsupported clipboard format");
    EXPECT_EQ(MESSAGE_OF(LoadBitmapResource("NEW")), "Resource NEW not found");
}
