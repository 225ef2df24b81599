/*
 * Fuzz harness for palette pictures, fed each input and each WAD2 entry inside it. A successful
 * load must draw 256 fills, and saving in ASCII and raw form must each reload to the same colours.
 */
#include "GraphicFuzzInput.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <memory>
#include <vector>

namespace {

const bool kRegistered = (RegisterFlatGraphicFormats(), RegisterPaletteGraphicFormats(), true);

// Whatever loads must draw its 256 cells and come back with the same colours from either saved form.
void ReadPalette(std::span<const std::uint8_t> bytes) {
    TPaletteGraphic graphic;
    TMemoryStream in(bytes);
    try {
        graphic.LoadFromStream(in);
    } catch (const Exception&) {
        return;
    }
    TRecordingCanvas canvas;
    graphic.Draw(canvas, TRect{0, 0, 128, 128});
    // The recording canvas keeps one fill per palette cell, so anything but 256 means cells were
    // lost or doubled.
    if (canvas.Fills.size() != 256) __builtin_trap();
    for (std::uint8_t format : {TMy256Palette::sfAscii, TMy256Palette::sfRaw}) {
        graphic.SetSaveFormat(format);
        TMemoryStream saved;
        graphic.SaveToStream(saved);
        saved.SetPosition(0);
        TPaletteGraphic again;
        again.LoadFromStream(saved);
        // Only the low 24 bits are compared, so a difference in the top byte of a colour is
        // allowed.
        for (int i = 0; i < 256; ++i)
            if ((again.GetPalette256()->GetColor(static_cast<std::uint8_t>(i)) & 0xFFFFFF) !=
                (graphic.GetPalette256()->GetColor(static_cast<std::uint8_t>(i)) & 0xFFFFFF))
                __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ForEachGraphicInput(data, size, ReadPalette);
    return 0;
}
