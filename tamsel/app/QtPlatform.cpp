/*
 * Converts the program's colours, rectangles and bitmaps to and from Qt's types, reads and writes
 * Windows bitmap files through Qt's BMP reader and writer, and draws with a QPainter in TQtCanvas.
 * QImageViewOfBitmap is the common path out of a bitmap: QImageFromBitmap, SaveBitmapToFile and
 * StretchDraw all start from it. The way in runs from bytes through ReadBitmapBytes to
 * BitmapFromQImage, and LoadBitmapFromFile chains them. ReadBitmapBytes checks the bytes with
 * BitmapFileCutShort before Qt's reader sees them.
 */
#include "app/QtPlatform.h"

#include "platform/BitmapFile.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

namespace {

// Each entry becomes an opaque QRgb, and the table has as many entries as the bitmap's.
QList<QRgb> ColorTableOf(const TBitmap& Bitmap) {
    QList<QRgb> table(static_cast<qsizetype>(Bitmap.ColorTable().size()));
    std::ranges::transform(Bitmap.ColorTable(), table.begin(),
                           [](const TRGBQuad& q) { return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue); });
    return table;
}

QString FileNameOf(const std::string& FileName) {
    // decodeName uses the local file-name encoding, so non-ASCII paths reach QFile intact.
    return QFile::decodeName(QByteArray::fromStdString(FileName));
}

} // namespace

QColor QColorFromColor(TColor Color) {
    return QColor(GetRValue(Color), GetGValue(Color), GetBValue(Color));
}

TColor ColorFromQColor(const QColor& Color) {
    const QRgb rgb = Color.rgb();
    return RGB(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
               static_cast<std::uint8_t>(qBlue(rgb)));
}

QRect QRectFromRect(const TRect& Rect) {
    // Right and bottom are exclusive: {2, 3, 10, 7} gives a QRect at (2, 3) of size 8 × 4.
    return QRect(QPoint(Rect.Left, Rect.Top), QSize(Rect.Right - Rect.Left, Rect.Bottom - Rect.Top));
}

TRect RectFromQRect(const QRect& Rect) {
    // Uses left + width because QRect::right() is one less than the exclusive edge.
    return {Rect.left(), Rect.top(), Rect.left() + Rect.width(), Rect.top() + Rect.height()};
}

QImage QImageViewOfBitmap(const TBitmap& Bitmap) {
    if (Bitmap.Empty()) return {};
    if (Bitmap.PixelFormat() == TPixelFormat::pf8bit) {
        // The image points at the bitmap's own rows with its row stride, so nothing is copied.
        QImage image(Bitmap.ScanLine(0), Bitmap.Width(), Bitmap.Height(),
                     static_cast<qsizetype>(Bitmap.RowStride()), QImage::Format_Indexed8);
        image.setColorTable(ColorTableOf(Bitmap));
        return image;
    }
    // A TColor's bytes in memory are red, green, blue and a fourth that Qt would take for alpha where it
    // blends, so true colour is converted (in one pass) to a format without alpha.
    const QImage bytes(reinterpret_cast<const uchar*>(Bitmap.ColorLine(0)), Bitmap.Width(), Bitmap.Height(),
                       static_cast<qsizetype>(Bitmap.Width()) * 4, QImage::Format_RGBX8888);
    // The conversion makes the copy, so the returned true-colour image never refers to the bitmap.
    return bytes.convertToFormat(QImage::Format_RGB32);
}

QImage QImageFromBitmap(const TBitmap& Bitmap) {
    QImage image = QImageViewOfBitmap(Bitmap);
    // Only the 8-bit view shares memory with the bitmap, so only it needs a copy.
    if (Bitmap.PixelFormat() == TPixelFormat::pf8bit) image = image.copy();
    // A null image from a non-empty bitmap can only mean the conversion or copy failed to
    // allocate.
    if (!Bitmap.Empty() && image.isNull()) throw Exception("QImageFromBitmap error : out of memory");
    return image;
}

std::unique_ptr<TBitmap> BitmapFromQImage(const QImage& Image) {
    if (Image.isNull()) return std::make_unique<TBitmap>();
    if (Image.depth() <= 8) {
        const QImage indexed = Image.format() == QImage::Format_Indexed8
                                   ? Image
                                   : Image.convertToFormat(QImage::Format_Indexed8);
        TColorTable table{};
        const QList<QRgb> colors = indexed.colorTable();
        // Entries are stored blue, green, red with flags 0. Entries past 256 are ignored, and
        // missing ones stay zero, which is black.
        for (qsizetype i = 0; i < std::min<qsizetype>(colors.size(), 256); ++i)
            table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(qBlue(colors[i])),
                                                  static_cast<std::uint8_t>(qGreen(colors[i])),
                                                  static_cast<std::uint8_t>(qRed(colors[i])), 0};
        auto bitmap = TBitmap::CreateDIBSection(indexed.width(), indexed.height(), table);
        // A failed conversion leaves indexed null, which is reported the same way as a failed
        // allocation.
        if (!bitmap || indexed.isNull())
            throw Exception("BitmapFromQImage error : no bitmap of " + std::to_string(Image.width()) + " x " +
                            std::to_string(Image.height()) + " pixels can be made");
        // Copied row by row because the two strides can differ; each row is width bytes at one
        // byte per pixel.
        for (int y = 0; y < indexed.height(); ++y)
            std::memcpy(bitmap->ScanLine(y), indexed.constScanLine(y),
                        static_cast<std::size_t>(indexed.width()));
        return bitmap;
    }
    // ARGB32 has the same pixel layout as RGB32, and qRed, qGreen and qBlue ignore alpha, so it
    // needs no conversion.
    const QImage rgb = Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32
                           ? Image
                           : Image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        throw Exception("BitmapFromQImage error : no bitmap of " + std::to_string(Image.width()) + " x " +
                        std::to_string(Image.height()) + " pixels can be made");
    auto bitmap = std::make_unique<TBitmap>(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        TColor* out = bitmap->ColorLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = RGB(static_cast<std::uint8_t>(qRed(in[x])), static_cast<std::uint8_t>(qGreen(in[x])),
                         static_cast<std::uint8_t>(qBlue(in[x])));
    }
    return bitmap;
}

QImage ReadBitmapBytes(const QByteArray& Bytes, std::string& Error) {
    // Qt's reader would make pixels of whatever memory held where the bytes end early
    if (BitmapFileCutShort(std::span(reinterpret_cast<const std::uint8_t*>(Bytes.constData()),
                                     static_cast<std::size_t>(Bytes.size())))) {
        Error = "pixel data cut short";
        return {};
    }
    // QBuffer needs a non-const array; the copy shares the data and is only read.
    QByteArray bytes = Bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // With detection off, only the BMP reader is tried, so bytes in any other image format fail
    // instead of decoding.
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image)) {
        Error = reader.errorString().toStdString();
        return {};
    }
    return image;
}

std::unique_ptr<TBitmap> LoadBitmapFromFile(const std::string& FileName) {
    QByteArray bytes;
    // ":/" paths are Qt resources, which only QFile can open.
    if (FileName.starts_with(":/")) {
        QFile file(FileNameOf(FileName));
        if (!file.open(QIODevice::ReadOnly)) throw EFOpenError(FileName, file.errorString().toStdString());
        bytes = file.readAll();
    } else {
        // through the file stream, which refuses what is no regular file before anything waits on it
        TFileStream file(FileName, TFileMode::fmOpenRead);
        const std::int64_t size = file.Size();
        // The limit makes sure the file size fits in a QByteArray's qsizetype.
        if (size > std::numeric_limits<qsizetype>::max() - 1) throw EOutOfMemory();
        bytes.resize(static_cast<qsizetype>(size));
        file.ReadBuffer(bytes.data(), static_cast<std::size_t>(size));
    }
    std::string error;
    const QImage image = ReadBitmapBytes(bytes, error);
    if (image.isNull())
        throw EInvalidGraphic("Cannot load " + FileName + " : not a Windows bitmap file (" + error + ")");
    return BitmapFromQImage(image);
}

void SaveBitmapToFile(const TBitmap& Bitmap, const std::string& FileName) {
    if (Bitmap.Empty())
        throw Exception("Cannot save " + FileName + " : a bitmap of " + std::to_string(Bitmap.Width()) +
                        " x " + std::to_string(Bitmap.Height()) + " pixels has no Windows bitmap file");
    // The whole file is encoded in memory first, so a failed encode throws before the existing
    // file is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    // the writer keeps an 8-bit table of 256 entries, where a shorter one would give 4 or 1 bits per pixel
    if (!writer.write(QImageViewOfBitmap(Bitmap)))
        throw EFCreateError(FileName, writer.errorString().toStdString());
    // as every other file is saved: the file keeps its owner, mode and other names
    SaveFileReplacing(FileName, [&bytes](TStream& stream) {
        stream.WriteBuffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    });
}

TQtCanvas::TQtCanvas(QPainter& Painter) : FPainter(Painter) {}

void TQtCanvas::FillRect(const TRect& Rect) {
    const QRect rect = QRectFromRect(Rect);
    // A rectangle with right ≤ left or bottom ≤ top draws nothing.
    if (rect.isEmpty()) return;
    FPainter.fillRect(rect, QColorFromColor(BrushColor()));
}

void TQtCanvas::StretchDraw(const TRect& Rect, const TBitmap& Bitmap) {
    const QRect rect = QRectFromRect(Rect);
    if (rect.isEmpty() || Bitmap.Empty()) return;
    // the part that can show, in device pixels
    const QTransform toDevice = FPainter.combinedTransform();
    // Maps the target to device pixels, then cuts it to the device and to any clip; the result
    // only decides whether to convert.
    QRect visible = toDevice.mapRect(QRectF(rect)).toAlignedRect();
    if (const QPaintDevice* device = FPainter.device())
        visible &= QRect(0, 0, device->width(), device->height());
    if (FPainter.hasClipping()) visible &= toDevice.mapRect(FPainter.clipBoundingRect()).toAlignedRect();
    if (visible.isEmpty()) return;
    QImage image = QImageViewOfBitmap(Bitmap);
    // Qt scales 32-bit images several times faster than indexed ones, so an 8-bit bitmap is converted
    // first, unless it has far more pixels than the part of it that shows (a large picture shrunk).
    if (image.format() == QImage::Format_Indexed8 &&
        std::int64_t{image.width()} * image.height() <= 4 * std::int64_t{visible.width()} * visible.height())
        image = image.convertToFormat(QImage::Format_RGB32);
    const bool smooth = FPainter.testRenderHint(QPainter::SmoothPixmapTransform);
    // Smoothing is turned off only for this draw and then restored, so the painter's other drawing
    // keeps its hint.
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    FPainter.drawImage(rect, image, image.rect());
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

std::int32_t TQtCanvas::TextWidth(const std::string& Text) const {
    return TextExtent(FPainter.font(), Text).width();
}

std::int32_t TQtCanvas::TextHeight(const std::string& Text) const {
    return TextExtent(FPainter.font(), Text).height();
}

void TQtCanvas::TextOut(std::int32_t X, std::int32_t Y, const std::string& Text) {
    const QFontMetrics metrics(FPainter.font());
    // drawText places text on its baseline, so adding the ascent makes Y the top of the text.
    FPainter.drawText(QPoint(X, Y + metrics.ascent()), QString::fromStdString(Text));
}

QSize TQtCanvas::TextExtent(const QFont& Font, const std::string& Text) {
    const QFontMetrics metrics(Font);
    // The height is the font's line height whatever the text, so an empty string still has height.
    return QSize(metrics.horizontalAdvance(QString::fromStdString(Text)), metrics.height());
}
