#pragma once

#include "platform/Colors.h"
#include "platform/PaletteHandle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using TColorTable = std::array<TRGBQuad, 256>;

enum class TPixelFormat { pf8bit, pf32bit };

// A device-independent bitmap, rows from the top: 8-bit (one colour-table index per pixel, each row padded to
// a multiple of 4 bytes) or true colour (one TColor per pixel). It may carry a palette. A default-made bitmap
// is empty (0 x 0). Copies, by construction or assignment, are independent.
class TBitmap {
public:
    TBitmap() = default;
    // A true-colour bitmap with every pixel black. Throws ERangeError for a negative size.
    TBitmap(std::int32_t width, std::int32_t height);

    // A zero-filled bitmap, or null when one of that size cannot be made: width or height below 1, or
    // more than 2^31 - 1 bytes of pixels, or no memory for them.
    static std::unique_ptr<TBitmap> CreateDIBSection(std::int32_t width, std::int32_t height,
                                                     const TColorTable& colorTable);

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    std::int32_t Width() const { return FWidth; }
    std::int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // Bytes per row of an 8-bit bitmap, padding included.
    std::size_t RowStride() const { return FStride; }
    const TColorTable& ColorTable() const { return FColorTable; }

    std::uint8_t* ScanLine(std::int32_t y) { return FBits.data() + static_cast<std::size_t>(y) * FStride; }
    const std::uint8_t* ScanLine(std::int32_t y) const {
        return FBits.data() + static_cast<std::size_t>(y) * FStride;
    }
    std::uint8_t PixelIndex(std::int32_t x, std::int32_t y) const { return ScanLine(y)[x]; }
    // The colour of the pixel: through the colour table, or as stored in a true-colour bitmap.
    TColor Pixel(std::int32_t x, std::int32_t y) const {
        if (FPixelFormat == TPixelFormat::pf32bit) return ColorLine(y)[x];
        const TRGBQuad& q = FColorTable[PixelIndex(x, y)];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    // Rows of a true-colour bitmap.
    TColor* ColorLine(std::int32_t y) {
        return FColors.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth);
    }
    const TColor* ColorLine(std::int32_t y) const {
        return FColors.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth);
    }
    // Sets a pixel of a true-colour bitmap (its highest byte is dropped).
    void SetPixel(std::int32_t x, std::int32_t y, TColor color) { ColorLine(y)[x] = color & 0xFFFFFF; }

    // The bitmap's palette, or null.
    const HPALETTE& Palette() const { return FPalette; }
    void SetPalette(HPALETTE palette) { FPalette = std::move(palette); }

private:
    TPixelFormat FPixelFormat = TPixelFormat::pf8bit;
    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::size_t FStride = 0;
    TColorTable FColorTable{};
    std::vector<std::uint8_t> FBits;
    std::vector<TColor> FColors;
    HPALETTE FPalette;
};
