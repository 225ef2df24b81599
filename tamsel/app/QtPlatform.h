#pragma once

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Geometry.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>

class QFont;
class QPainter;

// The Qt colour of a TColor (0x00BBGGRR; its highest byte is ignored), and back (alpha dropped).
QColor QColorFromColor(TColor Color);
TColor ColorFromQColor(const QColor& Color);
// The Qt rectangle of a TRect (right and bottom excluded), and back.
QRect QRectFromRect(const TRect& Rect);
TRect RectFromQRect(const QRect& Rect);

// The image to draw a bitmap with. 8-bit: Format_Indexed8 with the 256-colour table over the bitmap's own
// rows, no copy; valid while the bitmap lives and keeps its size, read-only (writing to it detaches a copy).
// True colour: a Format_RGB32 copy (Qt would read the fourth byte of a TColor as alpha). An empty bitmap
// gives a null image.
QImage QImageViewOfBitmap(const TBitmap& Bitmap);
// An image with its own copy of the bitmap's pixels, in the formats of QImageViewOfBitmap.
QImage QImageFromBitmap(const TBitmap& Bitmap);
// A bitmap copy of the image: up to 8 bits per pixel gives an 8-bit bitmap with the image's colour table
// (filled up to 256 entries with black), more gives true colour. A null image gives an empty bitmap. The
// bitmap carries no palette. Throws Exception when no bitmap of that size can be made.
std::unique_ptr<TBitmap> BitmapFromQImage(const QImage& Image);

// Reads the bytes of a Windows bitmap file with Qt's reader: the image, or a null image and the reason in
// Error ("pixel data cut short" for bytes that end before all the reader takes, see BitmapFileCutShort).
QImage ReadBitmapBytes(const QByteArray& Bytes, std::string& Error);
// Reads a Windows bitmap file (.bmp; also a Qt resource path ":/..."): 1, 4 and 8 bits per pixel give an
// 8-bit bitmap with the file's colour table, 16, 24 and 32 bits true colour. Throws EFOpenError when the file
// cannot be opened and EInvalidGraphic when it is no Windows bitmap or ends before all its pixels.
std::unique_ptr<TBitmap> LoadBitmapFromFile(const std::string& FileName);
// Writes the bitmap as a Windows bitmap file: 8-bit with its whole 256-entry colour table, true colour as 24
// bits. Saved through SaveFileReplacing, whose errors it throws (the file keeps its owner, mode and other
// names); throws Exception for an empty bitmap (a .bmp file cannot hold one).
void SaveBitmapToFile(const TBitmap& Bitmap, const std::string& FileName);

// A canvas that draws with a QPainter (on a widget: in the widget's font). Bitmaps are stretched without
// smoothing, so pixel art stays crisp at every zoom. The painter must outlive the canvas; GUI thread only.
class TQtCanvas final : public TCanvas {
public:
    explicit TQtCanvas(QPainter& Painter);

    void FillRect(const TRect& Rect) override;
    void StretchDraw(const TRect& Rect, const TBitmap& Bitmap) override;

    // Width and height of the text (UTF-8) in the painter's font; the height is the font's line height.
    std::int32_t TextWidth(const std::string& Text) const;
    std::int32_t TextHeight(const std::string& Text) const;
    // Draws the text with its top-left corner at (X, Y) in the painter's pen colour; the background stays.
    void TextOut(std::int32_t X, std::int32_t Y, const std::string& Text);

    // The extent of the text in a font, for sizes measured before anything is painted (a widget's font()).
    static QSize TextExtent(const QFont& Font, const std::string& Text);

    QPainter& Painter() const { return FPainter; }

private:
    QPainter& FPainter;
};
