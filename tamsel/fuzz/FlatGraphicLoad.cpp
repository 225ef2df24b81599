/*
 * Fuzz harness for the flat picture reader. Each input, and each WAD2 entry inside it, is read
 * three ways: with a size header, as a bare picture whose size comes from its first two bytes, and
 * as a clipboard block. CheckLoaded then demands an exact pixel count and byte consumption, draws
 * small pictures, and requires that saving and reloading reproduce the same pixels and bytes.
 */
#include "GraphicFuzzInput.h"
#include "library/FlatGraphicUnit.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Registers the formats during static initialization, before the first input arrives.
const bool kRegistered = (RegisterFlatGraphicFormats(), true);

std::vector<std::uint8_t> Saved(TFlatGraphic& flat) {
    TMemoryStream out;
    flat.SaveToStream(out);
    return {out.Bytes().begin(), out.Bytes().end()};
}

std::vector<std::uint8_t> Pixels(const TFlatGraphic& flat) {
    if (flat.PixelData() == nullptr) return {};
    return {flat.PixelData()->Bytes().begin(), flat.PixelData()->Bytes().end()};
}

// Whatever loads must have exactly its width x height pixels, draw, and save and load again unchanged.
void CheckLoaded(TFlatGraphic& flat, std::int64_t consumed) {
    // A sized 4 x 3 picture must hold 12 pixels and have consumed 12 + 8 = 20 bytes; without the
    // header, 12.
    if (flat.PixelData() == nullptr || flat.GetWidth() < 0 || flat.GetHeight() < 0 ||
        static_cast<std::int64_t>(flat.PixelData()->Bytes().size()) !=
            std::int64_t{flat.GetWidth()} * flat.GetHeight() ||
        consumed !=
            static_cast<std::int64_t>(flat.PixelData()->Bytes().size()) + (flat.WithSizeHeader ? 8 : 0))
        __builtin_trap();
    // Only pictures of at most 65,536 pixels are drawn.
    if (static_cast<std::int64_t>(flat.PixelData()->Bytes().size()) <= 1 << 16) {
        TBitmap screen(32, 32);
        TBitmapCanvas canvas(screen);
        flat.Draw(canvas, TRect{0, 0, 32, 32});
    }
    const auto saved = Saved(flat);
    if (saved.size() % 4 != 0) __builtin_trap();
    // The reload gets the same kind and dimensions, because a plain flat takes its size from
    // outside the stream.
    std::unique_ptr<TFlatGraphic> again =
        flat.WithSizeHeader ? std::make_unique<TFlatSizeGraphic>() : std::make_unique<TFlatGraphic>();
    again->SetWidth(flat.GetWidth());
    again->SetHeight(flat.GetHeight());
    TMemoryStream in(saved);
    again->LoadFromStream(in);
    if (Pixels(*again) != Pixels(flat) || Saved(*again) != saved) __builtin_trap();
}

void ReadPicture(std::span<const std::uint8_t> bytes) {
    {
        TFlatSizeGraphic sized;
        TMemoryStream in(bytes);
        try {
            sized.LoadFromStream(in);
        } catch (const Exception&) {
            // A rejected load must leave no pixel data behind.
            if (sized.PixelData() != nullptr) __builtin_trap();
            sized.SetWidth(0);
        }
        if (sized.PixelData() != nullptr) CheckLoaded(sized, in.Position());
    }
    if (bytes.size() >= 2) {
        TFlatGraphic console; // size from the first two bytes, pixels after them
        console.SetWidth(bytes[0]);
        console.SetHeight(bytes[1]);
        // For bytes 3, 2, … this reads a 3 x 2 picture from the six bytes after the size.
        TMemoryStream in(bytes.subspan(2));
        try {
            console.LoadFromStream(in);
            CheckLoaded(console, in.Position());
        } catch (const Exception&) {
        }
    }
    {
        TFlatGraphic pasted;
        const auto block = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        try {
            pasted.LoadFromClipboardFormat(CF_FLATGRAPHIC, block, {});
        } catch (const Exception&) {
        }
        // Whether or not the paste threw, it must not produce a picture with a size header.
        if (pasted.WithSizeHeader) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ForEachGraphicInput(data, size, ReadPicture);
    return 0;
}
