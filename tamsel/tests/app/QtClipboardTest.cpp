/*
 * Checks TQtClipboard, which keeps tamsel's clipboard formats on the desktop clipboard as MIME
 * data, all within one process. The program-wide instance from QtClipboard() does the writing. A
 * second, freshly made TQtClipboard owns nothing, so its reads go through the MIME data the way
 * another tamsel process would. QGuiApplication::clipboard() plays the part of other programs,
 * putting text or images. TMemoryClipboard is the reference that graphics must match format by
 * format. Bitmaps take a separate path: they travel as the standard clipboard image rather than
 * under a tamsel MIME type.
 */
#include "app/QtClipboard.h"

#include "ClipboardCases.h"
#include "app/QtPlatform.h"
#include "platform/Exceptions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace clipboard_test;

namespace {

// Wraps literal bytes in a shared immutable block, so a test can compare blocks by pointer
// identity as well as by content.
TClipboardData Block(std::initializer_list<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes);
}

// Copies a block's bytes out for comparison. A null block yields an empty vector, so an absent
// format and an empty block compare equal here.
TBytes BytesOf(const TClipboardData& data) {
    return data ? TBytes(data->begin(), data->end()) : TBytes();
}

} // namespace

// Each tamsel format gets its own application/x-tamsel- type. A registered name is lowercased and
// percent-encoded ("/" as %2F, "+" as %2B). CF_BITMAP and 0xFFFE get an empty type, because
// bitmaps use the clipboard image instead.
TEST(QtClipboardFormats, EachNamedFormatHasAMimeTypeOfItsOwn) {
    struct TCase {
        TClipboardFormat Format;
        const char* Type;
    };
    const TCase cases[] = {
        {CF_FLATSIZEGRAPHIC, "application/x-tamsel-flat-size-graphic"},
        {CF_MIPMAPGRAPHIC, "application/x-tamsel-mipmap-graphic"},
        {CF_PALETTEGRAPHIC, "application/x-tamsel-palette-graphic"},
        {CF_FLATGRAPHIC, "application/x-tamsel-flat-graphic"},
        {CF_SUBFLATGRAPHIC, "application/x-tamsel-sub-flat-graphic"},
        {RegisterClipboardFormat("Odd/Name+1"), "application/x-tamsel-odd%2Fname%2B1"},
        {CF_BITMAP, ""},
        {0xFFFE, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        EXPECT_EQ(MimeTypeOfClipboardFormat(c.Format).toStdString(), c.Type);
    }
    // The palette has a MIME type of its own, which must not coincide with any graphic format's
    // type.
    EXPECT_NE(MimeTypeOfClipboardFormat(CF_FLATSIZEGRAPHIC).toStdString(), kClipboardPaletteMimeType);
}

// A second TQtClipboard does not own what the first put, so it reads the desktop clipboard's MIME data: in
// one process this is what another tamsel process reads.
TEST(QtClipboard, GivesTheGraphicsWhatTheMemoryClipboardGives) {
    TQtClipboard& writer = QtClipboard();
    // Owns none of what the writer puts, so each of its reads goes through the desktop clipboard's
    // MIME data rather than the writer's own blocks.
    TQtClipboard reader;
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TMemoryClipboard memory;
        std::unique_ptr<TGraphic> graphic = c.Make();
        memory.Assign(*graphic);
        writer.Assign(*graphic);
        for (TClipboard* clipboard : {static_cast<TClipboard*>(&writer), static_cast<TClipboard*>(&reader)}) {
            SCOPED_TRACE(clipboard == &writer ? "this clipboard" : "another clipboard");
            for (const TClipboardFormat format : AllFormats()) {
                SCOPED_TRACE(format);
                // Both presence and bytes must match the memory clipboard for every format,
                // including the formats the case never puts.
                EXPECT_EQ(clipboard->HasFormat(format), memory.HasFormat(format));
                EXPECT_EQ(BytesOf(clipboard->GetAsHandle(format)), BytesOf(memory.GetAsHandle(format)));
            }
            EXPECT_EQ(EntriesOf(clipboard->GetPalette()), EntriesOf(memory.GetPalette()));
            ExpectPastesAsCopied(*clipboard, c);
        }
    }
}

// Successive SetAsHandle calls add formats to the clipboard rather than replacing them. Clear
// removes them all, along with the palette.
TEST(QtClipboard, BlocksAddUpUntilClearedAndOwnBlocksComeBackAsPut) {
    TQtClipboard& clipboard = QtClipboard();
    TQtClipboard reader;
    clipboard.Clear();
    EXPECT_FALSE(reader.HasFormat(CF_MIPMAPGRAPHIC));
    const TClipboardData mip = Block({1, 2, 3});
    clipboard.SetAsHandle(CF_MIPMAPGRAPHIC, mip);
    clipboard.SetAsHandle(CF_FLATSIZEGRAPHIC, Block({4}));
    const auto entries = std::vector<TPaletteEntry>(256, TPaletteEntry{1, 2, 3, 0});
    clipboard.SetPalette(CreatePalette(0x300, entries));
    clipboard.SetAsHandle(CF_BITMAP, ClipboardDataFromBitmap(*CaseBitmap(true)));

    // The owning clipboard returns the very shared_ptr it was given, so this equality is pointer
    // equality.
    EXPECT_EQ(clipboard.GetAsHandle(CF_MIPMAPGRAPHIC), mip) << "the very block, not a copy";
    EXPECT_EQ(BytesOf(reader.GetAsHandle(CF_MIPMAPGRAPHIC)), (TBytes{1, 2, 3}));
    EXPECT_EQ(BytesOf(reader.GetAsHandle(CF_FLATSIZEGRAPHIC)), (TBytes{4}));
    EXPECT_EQ(EntriesOf(reader.GetPalette()), entries);
    // The palette's version number survives the trip through MIME data along with its entries.
    EXPECT_EQ(reader.GetPalette()->Version(), 0x300);
    EXPECT_TRUE(reader.HasFormat(CF_BITMAP));
    // A CF_BITMAP block is also published as a standard image that any program can read.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage()) << "other programs see the bitmap";

    clipboard.Clear();
    for (TClipboard* c : {static_cast<TClipboard*>(&clipboard), static_cast<TClipboard*>(&reader)}) {
        for (const TClipboardFormat format : AllFormats())
            EXPECT_FALSE(c->HasFormat(format)) << format;
        EXPECT_FALSE(c->GetPalette());
        EXPECT_FALSE(c->GetAsHandle(CF_MIPMAPGRAPHIC));
    }
}

// When another program takes the clipboard, the next SetAsHandle starts from nothing. It does not
// merge with the foreign content or bring back tamsel's own earlier blocks.
TEST(QtClipboard, ContentOfAnotherProgramIsReplacedNotMerged) {
    TQtClipboard& clipboard = QtClipboard();
    clipboard.Clear();
    clipboard.SetAsHandle(CF_MIPMAPGRAPHIC, Block({1}));
    QGuiApplication::clipboard()->setText("from another program");
    EXPECT_FALSE(clipboard.HasFormat(CF_MIPMAPGRAPHIC));
    clipboard.SetAsHandle(CF_FLATSIZEGRAPHIC, Block({2}));
    // After the text replaced it, only the block put after that copy is present.
    EXPECT_FALSE(clipboard.HasFormat(CF_MIPMAPGRAPHIC)) << "the block put before the other program's copy";
    EXPECT_TRUE(clipboard.HasFormat(CF_FLATSIZEGRAPHIC));
    // The foreign text is gone too, because the new block replaced the whole clipboard.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());
}

// Puts MIME data directly, as another tamsel would. The graphic block is read in every case, but
// only a well-formed palette yields entries; each malformed case must yield none.
TEST(QtClipboard, ReadsWhatAnotherTamselPutAndRefusesAMalformedPalette) {
    struct TCase {
        const char* Name;
        QByteArray Palette;
        std::size_t Entries;
    };
    const TCase cases[] = {
        {"two entries", QByteArray("\x00\x03\x02\x00\x01\x02\x03\x00\x04\x05\x06\x00", 12), 2},
        {"count above the entries", QByteArray("\x00\x03\x03\x00\x01\x02\x03\x00", 8), 0},
        {"count below the entries", QByteArray("\x00\x03\x01\x00\x01\x02\x03\x00\x04\x05\x06\x00", 12), 0},
        {"entry cut short", QByteArray("\x00\x03\x01\x00\x01\x02", 6), 0},
        {"no header", QByteArray("\x00", 1), 0},
    };
    TQtClipboard& clipboard = QtClipboard();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* mime = new QMimeData();
        mime->setData("application/x-tamsel-mipmap-graphic", QByteArray("\x07\x08", 2));
        mime->setData(kClipboardPaletteMimeType, c.Palette);
        // QClipboard takes ownership of the QMimeData, which is why the raw new is never deleted
        // here.
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_TRUE(clipboard.HasFormat(CF_MIPMAPGRAPHIC));
        EXPECT_FALSE(clipboard.HasFormat(CF_FLATSIZEGRAPHIC));
        EXPECT_FALSE(clipboard.HasFormat(CF_BITMAP));
        EXPECT_EQ(BytesOf(clipboard.GetAsHandle(CF_MIPMAPGRAPHIC)), (TBytes{7, 8}));
        EXPECT_EQ(EntriesOf(clipboard.GetPalette()).size(), c.Entries);
    }
}

// Checks both directions: tamsel's bitmap read as an image by Qt, and Qt's image read as a
// CF_BITMAP block.
TEST(QtClipboard, BitmapsTravelAsTheClipboardImage) {
    TQtClipboard& clipboard = QtClipboard();
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "8-bit" : "true colour");
        const auto bitmap = CaseBitmap(indexed);

        // ours, as other programs see it
        clipboard.Clear();
        clipboard.SetAsHandle(CF_BITMAP, ClipboardDataFromBitmap(*bitmap));
        const QImage image = QGuiApplication::clipboard()->image();
        ASSERT_FALSE(image.isNull());
        ExpectSamePixels(*bitmap, *BitmapFromQImage(image));

        // another program's, as we see it
        QGuiApplication::clipboard()->setImage(QImageFromBitmap(*bitmap));
        ASSERT_TRUE(clipboard.HasFormat(CF_BITMAP));
        EXPECT_FALSE(clipboard.HasFormat(CF_FLATSIZEGRAPHIC));
        const auto pasted = BitmapFromClipboardData(clipboard.GetAsHandle(CF_BITMAP));
        // An 8-bit bitmap comes back as 8-bit, with its colour table intact, rather than being
        // widened to true colour.
        EXPECT_EQ(pasted->PixelFormat(), bitmap->PixelFormat());
        ExpectSamePixels(*bitmap, *pasted);
        if (indexed) {
            EXPECT_EQ(pasted->ColorTable(), bitmap->ColorTable());
        }
    }
}

// With only one non-black colour the table could shrink. It must stay 8-bit anyway, so the same
// indexes come back.
TEST(QtClipboard, BitmapBlockRoundTripAndRefusals) {
    // a table of few colours keeps its 8 bits: a paste must see the same indexes
    TColorTable table{};
    table[3] = {10, 20, 30, 0};
    auto bitmap = TBitmap::CreateDIBSection(6, 2, table);
    bitmap->ScanLine(1)[5] = 3;
    const auto back = BitmapFromClipboardData(ClipboardDataFromBitmap(*bitmap));
    ASSERT_EQ(back->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(back->PixelIndex(5, 1), 3);
    EXPECT_EQ(back->ColorTable(), table);

    // An empty bitmap is refused with the base Exception. A null block, or a block holding little
    // more than the "BM" signature, is refused as EInvalidGraphic.
    EXPECT_THROW(ClipboardDataFromBitmap(TBitmap()), Exception);
    EXPECT_THROW(BitmapFromClipboardData(nullptr), EInvalidGraphic);
    EXPECT_THROW(BitmapFromClipboardData(Block({'B', 'M', 0, 0})), EInvalidGraphic);

    TQtClipboard& clipboard = QtClipboard();
    clipboard.Clear();
    clipboard.SetAsHandle(CF_MIPMAPGRAPHIC, Block({1}));
    // The refusal happens before anything on the clipboard changes, so the earlier mipmap block is
    // still there.
    EXPECT_THROW(clipboard.SetAsHandle(CF_BITMAP, Block({1, 2, 3})), EInvalidGraphic);
    EXPECT_FALSE(clipboard.HasFormat(CF_BITMAP));
    EXPECT_TRUE(clipboard.HasFormat(CF_MIPMAPGRAPHIC)) << "a refused block changes nothing";
}

TEST(QtClipboard, ChangedTellsOfEveryChangeOfTheClipboard) {
    TQtClipboard& clipboard = QtClipboard();
    QSignalSpy spy(&clipboard, &TQtClipboard::Changed);
    std::unique_ptr<TGraphic> graphic = Cases().front().Make();
    clipboard.Assign(*graphic);
    // One Assign may put several formats, so only at least one signal is required. A foreign
    // change, by contrast, must signal exactly once.
    EXPECT_GE(spy.count(), 1);
    spy.clear();
    QGuiApplication::clipboard()->setText("another program");
    EXPECT_EQ(spy.count(), 1);
    spy.clear();
    QGuiApplication::clipboard()->setText("selection", QClipboard::Selection);
    EXPECT_EQ(spy.count(), 0) << "the selection is not the clipboard";
}

TEST(QtClipboard, ProgramClipboardCanBeReplacedForATest) {
    TMemoryClipboard memory;
    EXPECT_EQ(&Clipboard(), static_cast<TClipboard*>(&QtClipboard()));
    // SetClipboard returns the override it replaces: nullptr while none is set. Passing nullptr
    // brings back the QtClipboard() default.
    EXPECT_EQ(SetClipboard(&memory), nullptr);
    EXPECT_EQ(&Clipboard(), &memory);
    EXPECT_EQ(SetClipboard(nullptr), &memory);
    EXPECT_EQ(&Clipboard(), static_cast<TClipboard*>(&QtClipboard()));
}
