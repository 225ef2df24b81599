/*
 * Checks the Qt bridge of the platform layer: TColor and QColor conversion, QImage views and
 * copies of TBitmap and the way back, Windows bitmap files saved and loaded through the file
 * system, and TQtCanvas drawing, compared pixel by pixel with TBitmapCanvas. Helpers build bitmaps
 * whose patterns expose any lost row or column. Other helpers write Windows bitmap files byte by
 * byte, so the loader meets files from other programs. The QtPlatformFiles fixture gives each file
 * test its own temporary directory. TTwoCanvases draws the same calls on both canvases, so the Qt
 * results can be checked against the bitmap reference.
 */
#include "app/QtPlatform.h"

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Gives every index a distinct colour: red equals the index, green is half of it, blue falls from
// 255. TRGBQuad is ordered blue, green, red, reserved, so entry 10 is blue 245, green 5, red 10.
TColorTable RampTable() {
    TColorTable table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2),
                    static_cast<std::uint8_t>(i), 0};
    return table;
}

// An 8-bit bitmap whose pixels make a pattern of many indexes, so that any lost row or column shows.
std::unique_ptr<TBitmap> IndexedBitmap(std::int32_t width, std::int32_t height,
                                       const TColorTable& table = RampTable()) {
    auto bitmap = TBitmap::CreateDIBSection(width, height, table);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            bitmap->ScanLine(y)[x] = static_cast<std::uint8_t>(x * 7 + y * 31 + 1);
    return bitmap;
}

TBitmap TrueColorBitmap(std::int32_t width, std::int32_t height) {
    // Each channel comes from the coordinates and wraps modulo 256. For example, pixel (2,1) is
    // red 80, green 50, blue 5, and x = 7 gives red 24.
    TBitmap bitmap(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            bitmap.SetPixel(x, y,
                            RGB(static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 50),
                                static_cast<std::uint8_t>(x * y + 3)));
    return bitmap;
}

// Drops Qt's alpha and builds the TColor through RGB, so the result has no highest byte.
TColor ColorOf(QRgb rgb) {
    return RGB(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
               static_cast<std::uint8_t>(qBlue(rgb)));
}

// Sizes are asserted first, so the pixel loop never reads out of range. It stops at the first
// mismatch and names that pixel.
void ExpectSamePixels(const TBitmap& expected, const TBitmap& actual) {
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    for (std::int32_t y = 0; y < expected.Height(); ++y)
        for (std::int32_t x = 0; x < expected.Width(); ++x)
            ASSERT_EQ(actual.Pixel(x, y), expected.Pixel(x, y)) << "at " << x << "," << y;
}

void ExpectImageShows(const QImage& image, const TBitmap& bitmap) {
    ASSERT_EQ(image.width(), bitmap.Width());
    ASSERT_EQ(image.height(), bitmap.Height());
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
        for (std::int32_t x = 0; x < bitmap.Width(); ++x)
            ASSERT_EQ(ColorOf(image.pixel(x, y)), bitmap.Pixel(x, y) & 0xFFFFFF) << "at " << x << "," << y;
}

// Writes little-endian, low byte first, as the Windows bitmap format stores its fields. Put32 is
// two Put16 calls.
void Put16(TBytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(TBytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
std::uint32_t Get32(const TBytes& b, std::size_t at) {
    // The top byte is widened to uint32 before the 24-bit shift. Otherwise a byte of 128 or more
    // would overflow int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A Windows bitmap file made by hand, rows from the bottom: Pixel gives each pixel's bytes as stored (an
// index for up to 8 bits, packed high nibble first for 4 bits; blue, green, red [, x] for 24 and 32).
template <class F>
TBytes BuildBmp(int bits, int width, int height, const std::vector<TRGBQuad>& table, F pixel,
                bool topDown = false) {
    // Rows are padded to whole 32-bit words. For example, 3 pixels at 24 bits is 72 bits, which
    // rounds up to 3 words, or 12 bytes; 5 pixels at 4 bits is 20 bits, or 4 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per
    // table entry. With 16 entries that is 118.
    const std::size_t offset = 14 + 40 + 4 * table.size();
    TBytes b(offset + stride * static_cast<std::size_t>(height), 0);
    b[0] = 'B';
    b[1] = 'M';
    // Header fields by offset: 2 file size, 10 pixel offset, 14 info size, 18 width, 22 height, 26
    // planes, 28 bits per pixel, 46 colours used. Compression at 30 is left 0.
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, static_cast<std::uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    // A negative height marks the file as top-down, with its first row at the top.
    Put32(b, 22, static_cast<std::uint32_t>(topDown ? -height : height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint32_t>(bits));
    Put32(b, 46, static_cast<std::uint32_t>(table.size()));
    // Table entries start at byte 54; the zero-filled buffer leaves each reserved byte 0.
    for (std::size_t i = 0; i < table.size(); ++i) {
        b[54 + 4 * i] = table[i].rgbBlue;
        b[55 + 4 * i] = table[i].rgbGreen;
        b[56 + 4 * i] = table[i].rgbRed;
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row =
            b.data() + offset + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = pixel(x, y);
            if (bits == 4)
                row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v);
            else
                for (int k = 0; k < bits / 8; ++k)
                    row[x * bits / 8 + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
    return b;
}

// The QTemporaryDir is removed along with the fixture. Write closes the file when its QFile goes
// out of scope and returns the path, so the result can be passed straight to the loader.
class QtPlatformFiles : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return (Dir.path() + "/" + name).toStdString(); }
    std::string Write(const char* name, const TBytes& bytes) const {
        QFile file(QString::fromStdString(PathOf(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return PathOf(name);
    }
    static TBytes Read(const std::string& path) {
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        return TBytes(bytes.begin(), bytes.end());
    }

    QTemporaryDir Dir;
};

} // namespace

// TColor keeps red in its lowest byte, so 0x0000FF is pure red and 0x123456 is red 0x56, green
// 0x34, blue 0x12.
TEST(QtPlatformColors, TColorAndQColorMeetByteForByte) {
    struct TCase {
        TColor Color;
        QColor Qt;
    };
    const TCase cases[] = {
        {0x000000, QColor(0, 0, 0)},   {0x0000FF, QColor(255, 0, 0)},        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)}, {0x123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Color);
        EXPECT_EQ(QColorFromColor(c.Color), c.Qt);
        EXPECT_EQ(ColorFromQColor(c.Qt), c.Color);
        // the highest byte belongs to the colour's user, never to the colour
        EXPECT_EQ(QColorFromColor(c.Color | 0x80000000), c.Qt);
    }
    // Qt's alpha never reaches the TColor: a fully transparent QColor converts like an opaque one.
    EXPECT_EQ(ColorFromQColor(QColor(1, 2, 3, 0)), RGB(1, 2, 3));
}

// The view shares the bitmap's memory. The image starts at the first scan line and uses the
// bitmap's own padded row stride.
TEST(QtPlatformImages, EightBitViewSharesTheBitmapRows) {
    // widths around the 4-byte row padding of 8-bit bitmaps
    for (const std::int32_t width : {1, 3, 4, 5, 130}) {
        SCOPED_TRACE(width);
        const auto bitmap = IndexedBitmap(width, 3);
        const QImage image = QImageViewOfBitmap(*bitmap);
        EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        EXPECT_EQ(image.constBits(), bitmap->ScanLine(0));
        EXPECT_EQ(static_cast<std::size_t>(image.bytesPerLine()), bitmap->RowStride());
        // The view always carries a table of all 256 entries, whatever the pixels use.
        EXPECT_EQ(image.colorCount(), 256);
        ExpectImageShows(image, *bitmap);
    }
    TBitmap colors = TrueColorBitmap(5, 4);
    // Sets a highest byte on one pixel. The view must not take that byte for transparency.
    colors.ColorLine(1)[2] = 0xAB000000 | RGB(9, 8, 7); // a highest byte that is no alpha
    const QImage image = QImageViewOfBitmap(colors);
    ExpectImageShows(image, colors);
    // drawn smoothly onto a surface with alpha, a pixel stays opaque
    QImage blended(10, 8, QImage::Format_ARGB32_Premultiplied);
    blended.fill(Qt::transparent);
    {
        QPainter painter(&blended);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 10, 8), image);
    }
    // The centre of the scaled drawing samples the pixel with the odd highest byte. Alpha 255
    // there shows that the view is opaque.
    EXPECT_EQ(qAlpha(blended.pixel(5, 4)), 255);

    // An empty bitmap, or one with no columns, gives a null image instead of a view of nothing.
    EXPECT_TRUE(QImageViewOfBitmap(TBitmap()).isNull());
    EXPECT_TRUE(QImageViewOfBitmap(TBitmap(0, 5)).isNull());
}

// QImageFromBitmap copies the pixels. A later change to the bitmap leaves the image alone, and
// both images are read after their bitmaps are destroyed.
TEST(QtPlatformImages, CopiedImageOutlivesItsBitmap) {
    QImage indexed;
    QImage colors;
    {
        auto bitmap = IndexedBitmap(7, 5);
        indexed = QImageFromBitmap(*bitmap);
        bitmap->ScanLine(0)[0] = 200;
        EXPECT_NE(indexed.constBits(), bitmap->ScanLine(0));
        EXPECT_EQ(indexed.pixelIndex(0, 0), 1);
        TBitmap trueColor = TrueColorBitmap(3, 2);
        colors = QImageFromBitmap(trueColor);
    }
    auto expected = IndexedBitmap(7, 5);
    ExpectImageShows(indexed, *expected);
    ExpectImageShows(colors, TrueColorBitmap(3, 2));
}

// Images of 8 bits or fewer, mono and grayscale included, become pf8bit bitmaps; every other
// format becomes true colour. None of the results carries a Palette.
TEST(QtPlatformImages, ImagesBecomeBitmapsOfTheirDepth) {
    struct TCase {
        const char* Name;
        QImage::Format Format;
        bool Indexed;
    };
    const TCase cases[] = {
        {"mono", QImage::Format_Mono, true},        {"mono lsb", QImage::Format_MonoLSB, true},
        {"indexed", QImage::Format_Indexed8, true}, {"grayscale", QImage::Format_Grayscale8, true},
        {"rgb32", QImage::Format_RGB32, false},     {"argb32", QImage::Format_ARGB32, false},
        {"rgb888", QImage::Format_RGB888, false},   {"rgbx8888", QImage::Format_RGBX8888, false},
        {"rgb16", QImage::Format_RGB16, false},
    };
    // four colours that every format holds exactly
    const QRgb colors[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage source(9, 3, QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, colors[(x + y) % 4]);
        const QImage image = source.convertToFormat(c.Format);
        const auto bitmap = BitmapFromQImage(image);
        EXPECT_EQ(bitmap->PixelFormat() == TPixelFormat::pf8bit, c.Indexed);
        EXPECT_FALSE(bitmap->Palette());
        ExpectImageShows(image, *bitmap);
        if (!c.Indexed) {
            EXPECT_EQ(bitmap->ColorLine(0)[1], RGB(255, 255, 255)); // no highest byte left behind
        }
    }

    // A 16-entry table fills the first 16 entries and leaves the rest zero. Entry 15 is qRgb(240,
    // 240, 7), which becomes blue 7, green 240, red 240.
    QImage sixteen(4, 4, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 16; ++i)
        table.append(qRgb(i * 16, 255 - i, 7));
    sixteen.setColorTable(table);
    sixteen.fill(15);
    const auto bitmap = BitmapFromQImage(sixteen);
    EXPECT_EQ(bitmap->ColorTable()[15], (TRGBQuad{7, 240, 240, 0}));
    EXPECT_EQ(bitmap->ColorTable()[16], TRGBQuad{});
    EXPECT_EQ(bitmap->PixelIndex(3, 3), 15);

    // A null image gives an empty bitmap rather than an exception.
    EXPECT_TRUE(BitmapFromQImage(QImage())->Empty());
}

TEST(QtPlatformImages, BitmapRoundTripKeepsIndexesAndTable) {
    const auto bitmap = IndexedBitmap(13, 6);
    const auto back = BitmapFromQImage(QImageViewOfBitmap(*bitmap));
    ASSERT_EQ(back->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(back->ColorTable(), bitmap->ColorTable());
    for (std::int32_t y = 0; y < 6; ++y)
        EXPECT_EQ(std::memcmp(back->ScanLine(y), bitmap->ScanLine(y), 13), 0);

    const TBitmap colors = TrueColorBitmap(6, 7);
    ExpectSamePixels(colors, *BitmapFromQImage(QImageViewOfBitmap(colors)));
}

// Saving must write the table of all 256 entries. The header checks read byte 28 for bits per
// pixel, offset 46 for colours used (0 also means all of them) and offset 10 for the pixel start:
// 14 + 40 + 1024 = 1078.
TEST_F(QtPlatformFiles, EightBitFileKeepsItsWholeColourTable) {
    // a bitmap using few colours, whose table has only a few that are not black: Qt would write it in
    // 4 bits if the writer did not get all 256 entries
    TColorTable table{};
    table[1] = {0, 0, 255, 0};
    table[2] = {0, 255, 0, 0};
    auto bitmap = TBitmap::CreateDIBSection(5, 3, table);
    bitmap->ScanLine(1)[4] = 2;
    bitmap->ScanLine(2)[0] = 1;
    const std::string path = PathOf("few.bmp");
    SaveBitmapToFile(*bitmap, path);

    const TBytes file = Read(path);
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[28], 8) << "bits per pixel";
    const std::uint32_t used = Get32(file, 46);
    EXPECT_TRUE(used == 0 || used == 256) << used;
    EXPECT_EQ(Get32(file, 10), 14u + 40u + 1024u) << "pixels start after a table of 256 entries";

    const auto loaded = LoadBitmapFromFile(path);
    ASSERT_EQ(loaded->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(loaded->ColorTable(), table);
    EXPECT_EQ(loaded->PixelIndex(4, 1), 2);
    EXPECT_EQ(loaded->PixelIndex(0, 2), 1);
    // This pixel was never set, so it keeps index 0 of the table.
    EXPECT_EQ(loaded->PixelIndex(1, 2), 0);

    const auto full = IndexedBitmap(33, 17);
    SaveBitmapToFile(*full, path); // replaces the file
    const auto again = LoadBitmapFromFile(path);
    EXPECT_EQ(again->ColorTable(), full->ColorTable());
    ExpectSamePixels(*full, *again);
}

// Byte 28 of the header is the bit depth. Saving writes 24 bits, and loading widens the file to
// pf32bit.
TEST_F(QtPlatformFiles, TrueColourSavesAsTwentyFourBitsAndLoadsAsTrueColour) {
    const TBitmap colors = TrueColorBitmap(7, 3);
    const std::string path = PathOf("colors.bmp");
    SaveBitmapToFile(colors, path);
    EXPECT_EQ(Read(path)[28], 24);
    const auto loaded = LoadBitmapFromFile(path);
    EXPECT_EQ(loaded->PixelFormat(), TPixelFormat::pf32bit);
    ExpectSamePixels(colors, *loaded);
}

TEST_F(QtPlatformFiles, FilesOfOtherProgramsLoadByTheirDepth) {
    const auto colour = [](int x, int y) {
        return RGB(static_cast<std::uint8_t>(x * 60), static_cast<std::uint8_t>(y * 90), 17);
    };
    // Packs blue, green and red from low to high, which BuildBmp stores as a file would. For
    // example, colour(1,2) is red 60, green 180, blue 17.
    const auto stored = [&](int x, int y) {
        const TColor c = colour(x, y);
        return static_cast<std::uint32_t>(GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16));
    };
    std::vector<TRGBQuad> sixteen(16);
    for (std::size_t i = 0; i < sixteen.size(); ++i)
        sixteen[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 16), 200, 0};

    // Covers bottom-up files at 24 and 32 bits, the 32-bit one with its fourth byte zero, and a
    // top-down 24-bit file with negative height.
    for (const auto& [bits, topDown] : {std::pair{24, false}, std::pair{32, false}, std::pair{24, true}}) {
        SCOPED_TRACE(testing::Message() << bits << (topDown ? " top-down" : ""));
        const auto bitmap = LoadBitmapFromFile(Write("deep.bmp", BuildBmp(bits, 3, 4, {}, stored, topDown)));
        ASSERT_EQ(bitmap->PixelFormat(), TPixelFormat::pf32bit);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(bitmap->Pixel(x, y), colour(x, y)) << x << "," << y;
    }

    // A 4-bit file loads as pf8bit, its 16 entries followed by zeroed ones. Pixel (x,y) holds x +
    // 5y, so (4,1) is 9 and (0,0) is 0.
    const auto four = LoadBitmapFromFile(Write("four.bmp", BuildBmp(4, 5, 2, sixteen, [](int x, int y) {
                                                   return static_cast<std::uint32_t>(x + 5 * y);
                                               })));
    ASSERT_EQ(four->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(four->ColorTable()[9], sixteen[9]);
    EXPECT_EQ(four->ColorTable()[16], TRGBQuad{});
    EXPECT_EQ(four->PixelIndex(4, 1), 9);
    EXPECT_EQ(four->PixelIndex(0, 0), 0);
}

TEST_F(QtPlatformFiles, NoBitmapFailsWithAClearMessage) {
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    const QString pngPath = QString::fromStdString(PathOf("png.bmp"));
    ASSERT_TRUE(QImageWriter(pngPath, "png").write(png));
    // An 8 by 8 file at 24 bits cut to 60 bytes: the 54-byte headers are whole, but only 6 pixel
    // bytes remain.
    TBytes cut = BuildBmp(24, 8, 8, {}, [](int, int) { return 0u; });
    cut.resize(60);
    TBytes huge = BuildBmp(24, 2, 2, {}, [](int, int) { return 0u; });
    // The header claims 0x7FFFFFFF by 0x7FFFFFFF pixels while the file holds a 2 by 2 image.
    Put32(huge, 18, 0x7FFFFFFF);
    Put32(huge, 22, 0x7FFFFFFF);

    struct TCase {
        const char* Name;
        std::string Path;
    };
    const TCase cases[] = {
        {"a PNG named .bmp", pngPath.toStdString()},
        {"text", Write("text.bmp", TBytes{'h', 'e', 'l', 'l', 'o'})},
        {"empty file", Write("empty.bmp", {})},
        {"pixels cut short", Write("cut.bmp", cut)},
        {"size past any memory", Write("huge.bmp", huge)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            LoadBitmapFromFile(c.Path);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            // Each failure is EInvalidGraphic, and its message must name both the path and the
            // reason.
            EXPECT_NE(e.Message().find(c.Path), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("not a Windows bitmap"), std::string::npos) << e.Message();
        }
    }

    const std::string missing = PathOf("missing.bmp");
    try {
        LoadBitmapFromFile(missing);
        ADD_FAILURE() << "loaded";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing + " : No such file or directory");
    }
}

TEST_F(QtPlatformFiles, FailedSaveLeavesTheOldFile) {
    const std::string path = Write("old.bmp", TBytes{'o', 'l', 'd'});
    // A refused save leaves the existing file's bytes exactly as they were.
    EXPECT_THROW(SaveBitmapToFile(TBitmap(), path), Exception);
    EXPECT_EQ(Read(path), (TBytes{'o', 'l', 'd'}));

    const std::string nowhere = PathOf("no-such-dir/new.bmp");
    try {
        SaveBitmapToFile(*IndexedBitmap(2, 2), nowhere);
        ADD_FAILURE() << "saved";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + nowhere + " : No such file or directory");
    }
    // After both failed saves, the directory holds only the original file.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"old.bmp"}) << "no temporary file left";
}

// A bitmap is saved as every other file is: a file with a second name keeps it.
TEST_F(QtPlatformFiles, SaveKeepsHardLinksTogether) {
    // Both names must show the new bytes afterwards. A new file renamed over path would leave the
    // other name holding "old".
    const std::string path = Write("old.bmp", TBytes{'o', 'l', 'd'});
    const std::string other = PathOf("other.bmp");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    SaveBitmapToFile(*IndexedBitmap(2, 2), path);
    const TBytes saved = Read(path);
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved[0], 'B');
    EXPECT_EQ(saved[1], 'M');
    EXPECT_EQ(Read(other), saved);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), (QStringList{"old.bmp", "other.bmp"}));
}

namespace {

// Background for drawing tests: any pixel that still holds this value was not drawn.
constexpr QRgb kSentinel = 0xFF0A0B0C;

// Draws with TQtCanvas into a true-colour image and with TBitmapCanvas into a bitmap of the same size, so
// that both results can be compared.
struct TTwoCanvases {
    // Both surfaces start as the sentinel colour, the reference by a full FillRect through its own
    // canvas.
    TTwoCanvases(int width, int height)
        : Image(width, height, QImage::Format_RGB32), Reference(width, height) {
        Image.fill(kSentinel);
        TBitmapCanvas canvas(Reference);
        canvas.SetBrushColor(ColorOf(kSentinel));
        canvas.FillRect({0, 0, width, height});
    }
    // The QPainter is closed before the reference is drawn, so the image is complete when
    // compared. The clip applies only to the Qt side.
    template <class F> void Draw(F draw, const QRect& clip = QRect()) {
        {
            QPainter painter(&Image);
            if (!clip.isNull()) painter.setClipRect(clip);
            TQtCanvas canvas(painter);
            draw(canvas);
        }
        TBitmapCanvas canvas(Reference);
        draw(canvas);
    }
    QImage Image;
    TBitmap Reference;
};

} // namespace

// FillRect excludes the right and bottom edges, so {2,3,7,4} fills only x 2 to 6 on row 3. Pixels
// (7,3) and (6,4) stay untouched.
TEST(QtPlatformCanvas, FillsWithTheBrushUpToTheExcludedEdges) {
    TTwoCanvases two(12, 10);
    two.Draw([](TCanvas& canvas) {
        canvas.SetBrushColor(RGB(200, 10, 30));
        canvas.FillRect({2, 3, 7, 4});
        // The highest byte must not change the fill colour.
        canvas.SetBrushColor(RGB(1, 2, 3) | 0x02000000);
        canvas.FillRect({-5, 8, 4, 20});
        canvas.FillRect({9, 1, 9, 5});   // empty
        canvas.FillRect({11, 5, 10, 7}); // reversed
    });
    ExpectImageShows(two.Image, two.Reference);
    EXPECT_EQ(ColorOf(two.Image.pixel(6, 3)), RGB(200, 10, 30));
    EXPECT_EQ(two.Image.pixel(7, 3), kSentinel);
    EXPECT_EQ(two.Image.pixel(6, 4), kSentinel);
}

// At a whole zoom, each source pixel becomes a zoom-by-zoom block that must match the reference
// exactly.
TEST(QtPlatformCanvas, WholeZoomsDrawEveryPixelAsABlock) {
    const auto indexed = IndexedBitmap(5, 3);
    const TBitmap colors = TrueColorBitmap(4, 6);
    for (const std::int32_t zoom : {1, 2, 3, 5, 8}) {
        SCOPED_TRACE(zoom);
        TTwoCanvases two(60, 60);
        two.Draw([&](TCanvas& canvas) {
            canvas.StretchDraw({1, 2, 1 + 5 * zoom, 2 + 3 * zoom}, *indexed);
            canvas.StretchDraw({-3 * zoom, 30, zoom, 30 + 6 * zoom}, colors); // partly left of the surface
        });
        ExpectImageShows(two.Image, two.Reference);
    }
}

// A 512-pixel bitmap stretched to 4096 is a zoom of 8, offset far to the top left. Only the
// clipped part may change; everything outside it stays sentinel.
TEST(QtPlatformCanvas, ZoomedBoxDrawsItsExposedPartOnly) {
    // the editor paints a part of a huge zoomed box: the painter's clip gives the part
    const auto bitmap = IndexedBitmap(512, 512);
    TTwoCanvases two(300, 200);
    const QRect exposed(40, 30, 200, 120);
    two.Draw(
        [&](TCanvas& canvas) {
            canvas.StretchDraw({-2000, -3000, -2000 + 4096, -3000 + 4096}, *bitmap);
        },
        exposed);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const QRgb expected = exposed.contains(x, y) ? qRgb(GetRValue(two.Reference.Pixel(x, y)),
                                                                GetGValue(two.Reference.Pixel(x, y)),
                                                                GetBValue(two.Reference.Pixel(x, y)))
                                                         : kSentinel;
            ASSERT_EQ(two.Image.pixel(x, y), expected) << x << "," << y;
        }
}

// With the painter shifted by -origin, surface pixel (x,y) shows box point origin + (x,y), which
// comes from source pixel at/8. From origin 4000 the surface runs past 4096, and there it must
// stay sentinel.
TEST(QtPlatformCanvas, TranslatedPainterDrawsTheRightPartOfAZoomedBox) {
    // a paint of only the exposed part: a small surface, the box moved onto it by the painter
    const auto bitmap = IndexedBitmap(512, 512);
    const TRect box{0, 0, 4096, 4096};
    for (const QPoint origin : {QPoint(0, 0), QPoint(2000, 3000), QPoint(4000, 4000)}) {
        SCOPED_TRACE(origin.x());
        QImage part(120, 90, QImage::Format_RGB32);
        part.fill(kSentinel);
        {
            QPainter painter(&part);
            painter.translate(-origin);
            painter.setClipRect(QRect(origin, part.size()));
            TQtCanvas canvas(painter);
            canvas.StretchDraw(box, *bitmap);
        }
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) {
                const QPoint at = origin + QPoint(x, y);
                const TColor expected = at.x() < 4096 && at.y() < 4096 ? bitmap->Pixel(at.x() / 8, at.y() / 8)
                                                                       : ColorOf(kSentinel);
                ASSERT_EQ(ColorOf(part.pixel(x, y)), expected) << at.x() << "," << at.y();
            }
    }
}

// A checkerboard of red and cyan. Any smoothing would produce a third colour.
TEST(QtPlatformCanvas, AnyStretchTakesPixelsUnblended) {
    // two colours far apart: a blend of them would be neither
    TColorTable table{};
    table[0] = {0, 0, 255, 0};
    table[1] = {255, 255, 0, 0};
    auto bitmap = TBitmap::CreateDIBSection(7, 5, table);
    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 7; ++x)
            bitmap->ScanLine(y)[x] = static_cast<std::uint8_t>((x + y) % 2);
    struct TCase {
        const char* Name;
        TRect Rect;
    };
    const TCase cases[] = {
        {"shrunk", {3, 4, 6, 6}},
        {"odd growth", {0, 0, 17, 11}},
        {"stretched wide", {2, 1, 39, 4}},
        {"large", {5, 5, 64, 64}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage image(70, 70, QImage::Format_RGB32);
        image.fill(kSentinel);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true); // the canvas must not smooth anyway
            TQtCanvas canvas(painter);
            canvas.StretchDraw(c.Rect, *bitmap);
            // TQtCanvas drops smoothing only for its own draw, and the caller's render hint is
            // still set afterwards.
            EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform))
                << "the painter's hint stays";
        }
        const QRect rect = QRectFromRect(c.Rect);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (rect.contains(x, y))
                    ASSERT_TRUE(p == qRgb(255, 0, 0) || p == qRgb(0, 255, 255)) << x << "," << y;
                else
                    ASSERT_EQ(p, kSentinel) << x << "," << y;
            }
    }
}

// An empty bitmap, a bitmap with no columns, a box of zero width and a reversed box all leave
// every pixel as the sentinel.
TEST(QtPlatformCanvas, EmptyBitmapOrBoxDrawsNothing) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(kSentinel);
    {
        QPainter painter(&image);
        TQtCanvas canvas(painter);
        canvas.StretchDraw({0, 0, 10, 10}, TBitmap());
        canvas.StretchDraw({0, 0, 10, 10}, TBitmap(0, 4));
        canvas.StretchDraw({4, 4, 4, 9}, *IndexedBitmap(2, 2));
        canvas.StretchDraw({8, 8, 2, 2}, *IndexedBitmap(2, 2));
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(image.pixel(x, y), kSentinel);
}

// TextOut places the top-left of the text's box at (10,30), and all ink must fall within TextWidth
// by TextHeight. Those values match the static TextExtent.
TEST(QtPlatformCanvas, TextSitsBelowItsTopLeftCornerWithinItsMeasure) {
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QFont font;
    font.setPixelSize(20);
    std::int32_t width = 0;
    std::int32_t height = 0;
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        TQtCanvas canvas(painter);
        width = canvas.TextWidth("MMMMMMMiiiiiiiql");
        height = canvas.TextHeight("MMMMMMMiiiiiiiql");
        EXPECT_EQ(QSize(width, height), TQtCanvas::TextExtent(font, "MMMMMMMiiiiiiiql"));
        canvas.TextOut(10, 30, "MMMMMMMiiiiiiiql");
    }
    EXPECT_GT(width, TQtCanvas::TextExtent(font, "MMMM").width());
    EXPECT_GE(height, 20);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(QRect(10, 30, width, height).contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    // Ink must cover more than half the width, so a measure far wider than the text fails.
    EXPECT_GT(ink.width(), width / 2);
}
