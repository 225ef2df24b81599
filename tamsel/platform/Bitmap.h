#pragma once

#include "platform/Colors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using TColorTable = std::array<TRGBQuad, 256>;

// An 8-bit device-independent bitmap: one colour-table index per pixel, rows from the top, each row padded
// to a multiple of 4 bytes. A default-made bitmap is empty (0 x 0). Copies are independent.
class TBitmap {
public:
    TBitmap() = default;

    // A zero-filled bitmap, or null when one of that size cannot be made: width or height below 1, or
    // more than 2^31 - 1 bytes of pixels, or no memory for them.
    static std::unique_ptr<TBitmap> CreateDIBSection(std::int32_t width, std::int32_t height,
                                                     const TColorTable& colorTable);

    std::int32_t Width() const { return FWidth; }
    std::int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // Bytes per row, padding included.
    std::size_t RowStride() const { return FStride; }
    const TColorTable& ColorTable() const { return FColorTable; }

    std::uint8_t* ScanLine(std::int32_t y) { return FBits.data() + static_cast<std::size_t>(y) * FStride; }
    const std::uint8_t* ScanLine(std::int32_t y) const {
        return FBits.data() + static_cast<std::size_t>(y) * FStride;
    }
    std::uint8_t PixelIndex(std::int32_t x, std::int32_t y) const { return ScanLine(y)[x]; }
    // The colour of the pixel through the colour table.
    TColor Pixel(std::int32_t x, std::int32_t y) const {
        const TRGBQuad& q = FColorTable[PixelIndex(x, y)];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }

private:
    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::size_t FStride = 0;
    TColorTable FColorTable{};
    std::vector<std::uint8_t> FBits;
};
