/*
 * Draws into a 32-bit bitmap. FillRect and StretchDraw both clip the rectangle to the bitmap with
 * Clip and write whole rows through ColorLine. StretchDraw maps each target pixel back to one
 * source pixel using 64-bit arithmetic. It reads 8-bit sources through their colour table and all
 * other sources as colours.
 */
#include "platform/Canvas.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace {

// A half-open range of indexes; after clipping, First can be at or past Last when nothing is left.
struct TSpan {
    std::int32_t First, Last; // Last excluded
};

// The part of [from, to) that lies inside [0, size).
TSpan Clip(std::int32_t from, std::int32_t to, std::int32_t size) {
    return {std::max(from, 0), std::min(to, size)};
}

} // namespace

TBitmapCanvas::TBitmapCanvas(TBitmap& Target) : FTarget(Target) {
    // An empty target is accepted whatever its pixel format.
    assert(Target.PixelFormat() == TPixelFormat::pf32bit || Target.Empty());
}

void TBitmapCanvas::FillRect(const TRect& Rect) {
    const TSpan xs = Clip(Rect.Left, Rect.Right, FTarget.Width());
    const TSpan ys = Clip(Rect.Top, Rect.Bottom, FTarget.Height());
    // The high byte is cleared, so every filled pixel holds only red, green and blue.
    const TColor color = BrushColor() & 0xFFFFFF;
    // The max keeps the fill's end from falling before its start when no columns are left, as for
    // a rectangle wholly left of the bitmap.
    for (std::int32_t y = ys.First; y < ys.Last; ++y)
        std::fill(FTarget.ColorLine(y) + xs.First, FTarget.ColorLine(y) + std::max(xs.First, xs.Last), color);
}

void TBitmapCanvas::StretchDraw(const TRect& Rect, const TBitmap& Bitmap) {
    // Widths are worked in 64 bits, so extreme edges and the products below cannot overflow.
    const std::int64_t width = std::int64_t{Rect.Right} - Rect.Left;
    const std::int64_t height = std::int64_t{Rect.Bottom} - Rect.Top;
    if (width <= 0 || height <= 0 || Bitmap.Empty()) return;
    const TSpan xs = Clip(Rect.Left, Rect.Right, FTarget.Width());
    const TSpan ys = Clip(Rect.Top, Rect.Bottom, FTarget.Height());
    if (xs.First >= xs.Last || ys.First >= ys.Last) return;
    // each target pixel takes the source pixel its top-left corner falls on
    std::vector<std::int32_t> columns(static_cast<std::size_t>(xs.Last - xs.First));
    // Columns are measured from the unclipped Rect.Left, so clipping leaves the mapping unchanged.
    // With Rect 200 wide and a 100-wide bitmap, x = Left + 3 takes column 3 * 100 / 200 = 1; since
    // x < Rect.Right the result stays below Bitmap.Width.
    for (std::int32_t x = xs.First; x < xs.Last; ++x)
        columns[static_cast<std::size_t>(x - xs.First)] =
            static_cast<std::int32_t>((std::int64_t{x} - Rect.Left) * Bitmap.Width() / width);
    const bool indexed = Bitmap.PixelFormat() == TPixelFormat::pf8bit;
    // The colour table is turned into colours once rather than per pixel; its reserved byte is
    // dropped.
    std::array<TColor, 256> colors{};
    if (indexed)
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const TRGBQuad& q = Bitmap.ColorTable()[i];
            colors[i] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
    for (std::int32_t y = ys.First; y < ys.Last; ++y) {
        // As with columns, rows come from the unclipped Rect.Top and stay below Bitmap.Height
        // because y < Rect.Bottom.
        const auto row = static_cast<std::int32_t>((std::int64_t{y} - Rect.Top) * Bitmap.Height() / height);
        TColor* out = FTarget.ColorLine(y) + xs.First;
        if (indexed) {
            const std::uint8_t* in = Bitmap.ScanLine(row);
            for (std::int32_t column : columns)
                *out++ = colors[in[column]];
        } else {
            const TColor* in = Bitmap.ColorLine(row);
            for (std::int32_t column : columns)
                *out++ = in[column];
        }
    }
}
