/*
 * Fuzz harness for the mip texture reader, fed each input and each WAD2 entry inside it. A
 * successful stream load must give four levels, each with exactly width x height pixels, draw when
 * small, and save to bytes that survive a reload and second save. A clipboard paste is tried
 * separately.
 */
#include "GraphicFuzzInput.h"
#include "library/MipMapGraphicUnit.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <memory>
#include <vector>

namespace {

const bool kRegistered = (RegisterFlatGraphicFormats(), RegisterMipMapGraphicFormats(), true);

std::vector<std::uint8_t> Saved(TMipMapGraphic& mip) {
    TMemoryStream out;
    mip.SaveToStream(out);
    return {out.Bytes().begin(), out.Bytes().end()};
}

// Whatever loads must draw, and save and load again to the same bytes.
void CheckLoaded(TMipMapGraphic& mip) {
    // Each of the four levels is checked, not only the first.
    for (int i = 0; i < 4; ++i) {
        TFlatGraphic& level = mip.GetFlat(i);
        if (level.PixelData() == nullptr || static_cast<std::int64_t>(level.PixelData()->Bytes().size()) !=
                                                std::int64_t{level.GetWidth()} * level.GetHeight())
            __builtin_trap();
    }
    // Drawing is limited to a first level of at most 65,536 pixels, such as 256 x 256.
    if (std::int64_t{mip.GetFlat(0).GetWidth()} * mip.GetFlat(0).GetHeight() <= 1 << 16) {
        TBitmap screen(48, 48);
        TBitmapCanvas canvas(screen);
        mip.Draw(canvas, TRect{0, 0, 48, 48});
    }
    const auto saved = Saved(mip);
    TMipMapGraphic again;
    TMemoryStream in(saved);
    again.LoadFromStream(in);
    // Only the saved bytes are compared, so the reload must come back to exactly the same
    // encoding.
    if (Saved(again) != saved) __builtin_trap();
}

void ReadTexture(std::span<const std::uint8_t> bytes) {
    {
        TMipMapGraphic mip;
        TMemoryStream in(bytes);
        bool loaded = true;
        try {
            mip.LoadFromStream(in);
        } catch (const Exception&) {
            loaded = false;
        }
        if (loaded) CheckLoaded(mip);
    }
    {
        TMipMapGraphic pasted;
        const auto block = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        try {
            pasted.LoadFromClipboardFormat(CF_MIPMAPGRAPHIC, block, {});
        } catch (const Exception&) {
        }
        // A paste must never leave the texture marked with the clipboard prefix, whether or not it
        // threw.
        if (pasted.WithClipboardPrefix) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ForEachGraphicInput(data, size, ReadTexture);
    return 0;
}
