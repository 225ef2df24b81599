#include "library/PaletteUnit.h"
#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Loads any bytes as a palette file. A failed load changes no entry; a successful one saves in both forms
// and loads again to the same colours.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemoryStream input(std::span<const std::uint8_t>(data, size));
    TMy256Palette palette;
    const auto defaults = palette.Entries();
    try {
        palette.LoadFromStream(input);
    } catch (const Exception&) {
        if (palette.Entries() != defaults) __builtin_trap();
        return 0;
    }
    for (const std::uint8_t format : {TMy256Palette::sfAscii, TMy256Palette::sfRaw}) {
        palette.SaveFormat = format;
        TMemoryStream saved;
        palette.SaveToStream(saved);
        saved.SetPosition(0);
        TMy256Palette again;
        again.LoadFromStream(saved);
        if (again.Entries() != palette.Entries()) __builtin_trap();
    }
    return 0;
}
