#include "platform/BitmapFile.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
// headers below this size are followed by the masks of a BI_BITFIELDS bitmap; from it on they hold them
constexpr std::uint32_t kMasksInHeaderSize = 108;
constexpr std::uint64_t kMasksSize = 12;
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// A little-endian field of the headers, whose bytes the caller has found present.
std::uint32_t Field(std::span<const std::uint8_t> Bytes, std::size_t At, std::size_t Size) {
    assert(At <= Bytes.size() && Size <= Bytes.size() - At && Size <= 4);
    std::uint32_t v = 0;
    for (std::size_t i = Size; i-- > 0;)
        v = (v << 8) | Bytes[At + i];
    return v;
}

// Whether the RLE stream sets every pixel of a picture of Width x Rows (both at least 1), line by line from
// the first, and then ends, or ends the line or the bitmap.
bool RlePixelsComplete(std::span<const std::uint8_t> Stream, std::uint64_t Width, std::uint64_t Rows,
                       bool FourBits) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t left = Stream.size() - at;
        if (y == Rows - 1 && x == Width)
            return left == 0 || (left >= 2 && Stream[at] == 0 && Stream[at + 1] <= 1);
        if (left < 2) return false;
        const std::uint32_t count = Stream[at];
        const std::uint32_t value = Stream[at + 1];
        at += 2;
        if (count > 0) { // a run of one value
            if (count > Width - x) return false;
            x += count;
        } else if (value == 0) { // end of line
            if (x != Width) return false;
            x = 0;
            ++y;
        } else if (value <= 2) { // end of bitmap before the last pixel, or a move that skips pixels
            return false;
        } else { // that many pixels as they are, in bytes padded to an even count
            std::size_t bytes = FourBits ? (value + 1) / 2 : value;
            bytes += bytes % 2;
            if (value > Width - x || bytes > Stream.size() - at) return false;
            x += value;
            at += bytes;
        }
    }
}

} // namespace

bool BitmapFileCutShort(std::span<const std::uint8_t> Bytes) {
    const std::uint64_t size = Bytes.size();
    if (size < 2 || Bytes[0] != 'B' || Bytes[1] != 'M') return false;
    if (size < kFileHeaderSize + 4) return true;
    const std::uint32_t headerSize = Field(Bytes, 14, 4);
    if (headerSize != kCoreHeaderSize && headerSize != 40 && headerSize != 64 && headerSize != 108 &&
        headerSize != 124)
        return false;
    if (size < kFileHeaderSize + headerSize) return true;

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    if (headerSize == kCoreHeaderSize) {
        width = static_cast<std::int16_t>(Field(Bytes, 18, 2));
        height = static_cast<std::int16_t>(Field(Bytes, 20, 2));
        bits = Field(Bytes, 24, 2);
    } else {
        width = static_cast<std::int32_t>(Field(Bytes, 18, 4));
        height = static_cast<std::int32_t>(Field(Bytes, 22, 4));
        bits = Field(Bytes, 28, 2);
        compression = Field(Bytes, 30, 4);
        colorsUsed = Field(Bytes, 46, 4);
    }
    if (width <= 0 || height == 0) return false;
    const bool rle = (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4);
    const bool plain = (compression == kRgb || compression == kBitFields) &&
                       (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!rle && !plain) return false;

    std::uint64_t tableEnd = kFileHeaderSize + headerSize;
    if (compression == kBitFields && headerSize < kMasksInHeaderSize) tableEnd += kMasksSize;
    if (bits <= 8) {
        const std::uint64_t colors = colorsUsed != 0 ? colorsUsed : std::uint64_t{1} << bits;
        if (colors > 256) return false;
        tableEnd += colors * (headerSize == kCoreHeaderSize ? 3 : 4);
    }
    if (size < tableEnd) return true;
    const std::uint64_t start = std::max<std::uint64_t>(Field(Bytes, 10, 4), tableEnd);
    if (start > size) return true;
    const std::span<const std::uint8_t> pixels = Bytes.subspan(static_cast<std::size_t>(start));
    const auto rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    if (rle) return !RlePixelsComplete(pixels, static_cast<std::uint64_t>(width), rows, bits == 4);
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    return rows > pixels.size() / stride;
}
