#include "library/ListUnit.h"

#include "library/PaletteUnit.h"
#include "platform/Streams.h"

std::unique_ptr<TBitmap> Create256ColorBitmapFromStream(TStream& stream, TMy256Palette& palette,
                                                        std::int32_t width, std::int32_t height) {
    // Checked before anything is allocated, so that a size read from a damaged file costs nothing.
    if (width > 0 && height > 0) {
        const std::int64_t need = std::int64_t{width} * height;
        if (stream.Size() - stream.Position() < need) throw EReadError();
    }
    TColorTable colors;
    for (int i = 0; i < 256; ++i)
        colors[static_cast<std::size_t>(i)] = palette.GetRGBQuad(static_cast<std::uint8_t>(i));
    std::unique_ptr<TBitmap> bitmap = TBitmap::CreateDIBSection(width, height, colors);
    if (!bitmap) throw Exception("Create256ColorBitmapFromStream error : could not create handle for bitmap");
    for (std::int32_t y = 0; y < height; ++y)
        stream.ReadBuffer(bitmap->ScanLine(y), static_cast<std::size_t>(width));
    return bitmap;
}
