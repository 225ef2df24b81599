#include "library/ListUnit.h"

#include "library/PaletteUnit.h"
#include "platform/Streams.h"

#include <limits>

namespace {

const char* const kNoHandle = "Create256ColorBitmapFromStream error : could not create handle for bitmap";

} // namespace

std::unique_ptr<TBitmap> Create256ColorBitmapFromStream(TStream& stream, TMy256Palette& palette,
                                                        std::int32_t width, std::int32_t height) {
    // A size no section can take fails as making the section would, before the pixels are asked for;
    // both checks come before anything is allocated, so a size read from a damaged file costs nothing.
    const std::int64_t stride = (std::int64_t{width} + 3) / 4 * 4;
    if (width < 1 || height < 1 || stride * height > std::numeric_limits<std::int32_t>::max())
        throw Exception(kNoHandle);
    if (stream.Size() - stream.Position() < std::int64_t{width} * height) throw EReadError();
    TColorTable colors;
    for (int i = 0; i < 256; ++i)
        colors[static_cast<std::size_t>(i)] = palette.GetRGBQuad(static_cast<std::uint8_t>(i));
    std::unique_ptr<TBitmap> bitmap = TBitmap::CreateDIBSection(width, height, colors);
    if (!bitmap) throw Exception(kNoHandle);
    for (std::int32_t y = 0; y < height; ++y)
        stream.ReadBuffer(bitmap->ScanLine(y), static_cast<std::size_t>(width));
    return bitmap;
}
