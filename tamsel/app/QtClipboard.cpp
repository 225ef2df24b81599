/*
 * Connects the program's clipboard interface to Qt's desktop clipboard. TQtClipboard keeps the
 * blocks and palette this process put in FData and FPalette, and rebuilds one QMimeData from all
 * of them on each SetAsHandle or SetPalette. FPublished records that object, so OwnsContent can
 * tell whether the clipboard still shows it; while it does, reads come straight from FData.
 * Otherwise reads go to Qt's current mime data: registered formats by MimeTypeOfClipboardFormat,
 * and CF_BITMAP from the clipboard's image or a lone BMP, both delivered as Windows bitmap file
 * bytes. Clipboard() returns an installed clipboard or the lazily made Qt one.
 */
#include "app/QtClipboard.h"

#include "app/QtPlatform.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Not owned and set only through SetClipboard; while it is null, Clipboard() falls back to
// QtClipboard().
TClipboard* InstalledClipboard = nullptr;

// Qt makes the clipboard's image of another program's PNG when there is one, else of its Windows bitmap,
// which is read here instead, as ours are.
const QString kBitmapMimeType = QStringLiteral("image/bmp");
const QString kPngMimeType = QStringLiteral("image/png");

// This is the one case where the raw BMP bytes are used instead of the image Qt decodes.
bool OffersOnlyBitmapFile(const QMimeData& Mime) {
    return Mime.hasFormat(kBitmapMimeType) && !Mime.hasFormat(kPngMimeType);
}

// A null block gives an empty array; otherwise the block's bytes are copied.
QByteArray BytesOf(const TClipboardData& Data) {
    return Data
               ? QByteArray(reinterpret_cast<const char*>(Data->data()), static_cast<qsizetype>(Data->size()))
               : QByteArray();
}

// Copies into a new shared, immutable vector; an empty array gives an empty block that is still
// non-null.
TClipboardData DataOf(const QByteArray& Bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(
        reinterpret_cast<const std::uint8_t*>(Bytes.data()),
        reinterpret_cast<const std::uint8_t*>(Bytes.data()) + Bytes.size());
}

// A palette travels as a version and a count (16 bits each, little-endian) and 4 bytes per entry: red,
// green, blue, flags.
QByteArray PaletteBytes(const TClipboardPalette& Palette) {
    QByteArray bytes;
    const auto entries = Palette->Entries();
    // Low byte first: for example, 300 (0x012C) is written as 0x2C and then 0x01.
    const auto put16 = [&bytes](std::size_t v) {
        bytes.append(static_cast<char>(v & 0xFF));
        bytes.append(static_cast<char>((v >> 8) & 0xFF));
    };
    put16(Palette->Version());
    put16(entries.size());
    for (const TPaletteEntry& e : entries) {
        bytes.append(static_cast<char>(e.peRed));
        bytes.append(static_cast<char>(e.peGreen));
        bytes.append(static_cast<char>(e.peBlue));
        bytes.append(static_cast<char>(e.peFlags));
    }
    return bytes;
}

// Data from another process: a palette whose count does not match its size is none.
TClipboardPalette PaletteOfBytes(const QByteArray& Bytes) {
    // Fewer than 4 bytes cannot hold the version and the count.
    if (Bytes.size() < 4) return {};
    const auto* b = reinterpret_cast<const std::uint8_t*>(Bytes.data());
    const std::uint16_t version = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    const std::size_t count = static_cast<std::size_t>(b[2] | (b[3] << 8));
    // For example, 12 bytes leave 8 after the header, so the count must be 2; 11 bytes fail the
    // remainder test whatever the count says.
    if (count != (static_cast<std::size_t>(Bytes.size()) - 4) / 4 || (Bytes.size() - 4) % 4 != 0) return {};
    std::vector<TPaletteEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i)
        entries[i] = {b[4 + 4 * i], b[5 + 4 * i], b[6 + 4 * i], b[7 + 4 * i]};
    return CreatePalette(version, entries);
}

// Throws instead of returning a null image, so Publish, SetAsHandle and BitmapFromClipboardData
// never go on with an unreadable block.
QImage ImageOfBitmapData(const TClipboardData& Data) {
    std::string error;
    QImage image = ReadBitmapBytes(BytesOf(Data), error);
    if (image.isNull()) throw EInvalidGraphic("The clipboard bitmap is not valid (" + error + ")");
    return image;
}

TClipboardData BitmapDataOfImage(const QImage& Image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage image = Image;
    // the bitmap writer stores 16 or fewer colours in 4 bits; a full table keeps 8
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() < 256) {
        QList<QRgb> table = image.colorTable();
        // Pads with black up to 256 entries, so a 10-colour image is still written at 8 bits per
        // pixel; pixel indices do not change.
        table.resize(256, qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(image)) throw Exception("The bitmap cannot be put on the clipboard");
    return DataOf(bytes);
}

} // namespace

// Example: the name "Mipmap Graphic" gives "application/x-tamsel-mipmap-graphic", and a character
// outside the allowed set, such as '+', becomes '%' and two upper-case hex digits ("%2B"). An
// unnamed format gives an empty string, which callers treat as having no MIME type.
QString MimeTypeOfClipboardFormat(TClipboardFormat Format) {
    const std::string name = GetClipboardFormatName(Format);
    if (name.empty()) return {};
    QString type = QStringLiteral("application/x-tamsel-");
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u == ' ')
            type += QLatin1Char('-');
        else if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || u == '-' || u == '.' || u == '_')
            type += QLatin1Char(c);
        else if (u >= 'A' && u <= 'Z')
            type += QLatin1Char(static_cast<char>(u - 'A' + 'a'));
        else
            type += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return type;
}

// Checked here because QImageViewOfBitmap returns a null image for an empty bitmap.
TClipboardData ClipboardDataFromBitmap(const TBitmap& Bitmap) {
    if (Bitmap.Empty()) throw Exception("An empty bitmap cannot be put on the clipboard");
    return BitmapDataOfImage(QImageViewOfBitmap(Bitmap));
}

// A null or unreadable block throws EInvalidGraphic from ImageOfBitmapData.
std::unique_ptr<TBitmap> BitmapFromClipboardData(const TClipboardData& Data) {
    return BitmapFromQImage(ImageOfBitmapData(Data));
}

TQtClipboard::TQtClipboard(QClipboard::Mode Mode, QObject* Parent) : QObject(Parent), FMode(Mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // QClipboard::changed fires for every mode, so only this clipboard's mode is passed on; it
    // also fires after this object's own Publish and Clear.
    connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == FMode) emit Changed();
    });
}

TQtClipboard::~TQtClipboard() = default;

bool TQtClipboard::OwnsContent() const {
    // FPublished is a QPointer, so it turns null once the clipboard deletes the data it was given.
    // The comparison also fails while the clipboard shows someone else's data.
    return FPublished && QGuiApplication::clipboard()->mimeData(FMode) == FPublished.data();
}

// Builds a fresh QMimeData each time because the clipboard takes ownership of the one it is given.
// CF_BITMAP goes as image data so that other programs can paste it.
void TQtClipboard::Publish() {
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [format, data] : FData) {
        if (format == CF_BITMAP)
            mime->setImageData(ImageOfBitmapData(data));
        else
            mime->setData(MimeTypeOfClipboardFormat(format), BytesOf(data));
    }
    if (FPalette) mime->setData(QString::fromLatin1(kClipboardPaletteMimeType), PaletteBytes(FPalette));
    // Recorded before the release, because after setMimeData the clipboard owns the object.
    FPublished = mime.get();
    QGuiApplication::clipboard()->setMimeData(mime.release(), FMode);
}

void TQtClipboard::Clear() {
    FData.clear();
    FPalette = {};
    // With FPublished null, OwnsContent is false until the next Publish.
    FPublished = nullptr;
    QGuiApplication::clipboard()->clear(FMode);
}

bool TQtClipboard::HasFormat(TClipboardFormat Format) {
    if (OwnsContent()) return FData.contains(Format);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(FMode);
    if (mime == nullptr) return false;
    // CF_BITMAP counts as present for any image, or for BMP bytes offered without a PNG.
    if (Format == CF_BITMAP) return mime->hasImage() || OffersOnlyBitmapFile(*mime);
    const QString type = MimeTypeOfClipboardFormat(Format);
    return !type.isEmpty() && mime->hasFormat(type);
}

// For own content, returns the very shared block that was put. For foreign content: lone BMP bytes
// are returned unchecked, any other image is re-encoded as BMP, and registered formats come back
// as copied bytes.
TClipboardData TQtClipboard::GetAsHandle(TClipboardFormat Format) {
    if (OwnsContent()) {
        auto it = FData.find(Format);
        return it == FData.end() ? TClipboardData() : it->second;
    }
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(FMode);
    if (mime == nullptr) return {};
    if (Format == CF_BITMAP) {
        if (OffersOnlyBitmapFile(*mime)) return DataOf(mime->data(kBitmapMimeType));
        if (!mime->hasImage()) return {};
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        return image.isNull() ? TClipboardData() : BitmapDataOfImage(image);
    }
    const QString type = MimeTypeOfClipboardFormat(Format);
    if (type.isEmpty() || !mime->hasFormat(type)) return {};
    return DataOf(mime->data(type));
}

void TQtClipboard::SetAsHandle(TClipboardFormat Format, TClipboardData Data) {
    if (Format == CF_BITMAP) ImageOfBitmapData(Data); // refused before anything changes
    // Once another program has replaced our content, the old blocks and palette are no longer on
    // the clipboard, so they are dropped rather than republished. Otherwise the new block joins
    // them, replacing any block of the same format.
    if (!OwnsContent()) {
        FData.clear();
        FPalette = {};
    }
    FData[Format] = std::move(Data);
    Publish();
}

TClipboardPalette TQtClipboard::GetPalette() {
    if (OwnsContent()) return FPalette;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(FMode);
    const QString type = QString::fromLatin1(kClipboardPaletteMimeType);
    if (mime == nullptr || !mime->hasFormat(type)) return {};
    return PaletteOfBytes(mime->data(type));
}

void TQtClipboard::SetPalette(TClipboardPalette Palette) {
    // Only the blocks are dropped here, because the palette is replaced on the next line anyway.
    if (!OwnsContent()) FData.clear();
    FPalette = std::move(Palette);
    Publish();
}

TQtClipboard& QtClipboard() {
    // A QPointer, so if the first instance is destroyed (for example with the application object
    // that parents it), a new one is made on the next call.
    static QPointer<TQtClipboard> clipboard;
    if (!clipboard) clipboard = new TQtClipboard(QClipboard::Clipboard, QCoreApplication::instance());
    return *clipboard;
}

TClipboard& Clipboard() {
    return InstalledClipboard != nullptr ? *InstalledClipboard : QtClipboard();
}

TClipboard* SetClipboard(TClipboard* Clipboard) {
    // Returns the previous pointer, so a test can put it back.
    return std::exchange(InstalledClipboard, Clipboard);
}
