/*
 * Makes the two kinds of bitmap: CreateDIBSection makes an 8-bit one with padded rows and reports
 * failure as null, and the constructor makes a true-colour one and throws for a negative size.
 */
#include "platform/Bitmap.h"

#include "platform/CheckedArithmetic.h"

#include <limits>
#include <new>

std::unique_ptr<TBitmap> TBitmap::CreateDIBSection(std::int32_t width, std::int32_t height,
                                                   const TColorTable& colorTable) {
    if (width < 1 || height < 1) return nullptr;
    // Rows round up to 4 bytes: width 5 gives a stride of 8.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
    const std::uint64_t bytes = stride * static_cast<std::uint64_t>(height);
    // The product is taken in 64 bits, so 65536 x 65536 (2^32 bytes) is seen as too big rather
    // than wrapping.
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
    try {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->FBits.assign(static_cast<std::size_t>(bytes), 0);
        bitmap->FWidth = width;
        bitmap->FHeight = height;
        bitmap->FStride = static_cast<std::size_t>(stride);
        bitmap->FColorTable = colorTable;
        return bitmap;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// FWidth and FHeight are declared before FColors, so they are checked before the pixel count is
// taken from them.
TBitmap::TBitmap(std::int32_t width, std::int32_t height)
    : FPixelFormat(TPixelFormat::pf32bit),
      FWidth(CheckRange(width, 0, std::numeric_limits<std::int32_t>::max())),
      FHeight(CheckRange(height, 0, std::numeric_limits<std::int32_t>::max())),
      FColors(static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight), 0) {}
