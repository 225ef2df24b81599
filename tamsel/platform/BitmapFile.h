#pragma once

#include <cstdint>
#include <span>

// Whether a Windows bitmap file ends before all that the bitmap reader takes from it: the file header, the
// info header of the size it states (12, 40, 64, 108 or 124 bytes), the three colour masks that follow a 40-
// or 64-byte header of a BI_BITFIELDS bitmap, the colour table of a bitmap of up to 8 bits per pixel (the
// count it states or 2^bits entries, of 3 bytes after a 12-byte header, else 4) and the pixels. The reader
// takes the pixels from the pixel offset, or from the end of the colour table when the offset points before
// it, and leaves undefined whatever it finds no bytes for. So RLE pixels count as cut short unless every
// pixel is set by a run and the stream then ends or ends the line or the bitmap: the reader leaves skipped
// pixels unset and lets runs beyond the last pixel spill into other lines. Bytes that are no such bitmap
// (not "BM", another header size, no pixels, an unknown form) give false: the reader refuses them itself.
bool BitmapFileCutShort(std::span<const std::uint8_t> Bytes);
