/*
 * Feeds any bytes to the WAD2 library loader. A failed load must leave no entries behind. A
 * successful load must survive a save and a reload with the same number of entries, and each entry
 * must keep its id, size, type, compression, uncompressed size and bytes. Any mismatch traps.
 */
#include "library/LibWadFileUnit.h"
#include "platform/Exceptions.h"
#include "platform/MessageSink.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// Loads any bytes as a WAD2 library; whatever loads must save and load again to the same entries.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMessageLog warnings;
    TMemoryStream input(std::span<const std::uint8_t>(data, size));
    TQuickWadFile wad;
    try {
        wad.LoadFromStream(input);
    } catch (const Exception&) {
        if (wad.Entries.Count() != 0) __builtin_trap();
        return 0;
    }
    TMemoryStream saved;
    wad.SaveToStream(saved);
    // The second load reads from the first byte that was written.
    saved.SetPosition(0);
    TQuickWadFile again;
    // No try here: an exception while reloading the saved output is left to end the run.
    again.LoadFromStream(saved);
    if (again.Entries.Count() != wad.Entries.Count()) __builtin_trap();
    // Entries are compared by index, so the save must keep their order.
    for (std::size_t i = 0; i < wad.Entries.Count(); ++i) {
        const auto* a = static_cast<TQuickWadEntryInfo*>(wad.Entries[i]);
        const auto* b = static_cast<TQuickWadEntryInfo*>(again.Entries[i]);
        const auto bytesA = a->Stream->Bytes();
        const auto bytesB = b->Stream->Bytes();
        if (a->Id != b->Id || a->Size != b->Size || a->WadType != b->WadType ||
            a->Compression != b->Compression || a->UncompressedSize != b->UncompressedSize ||
            !std::equal(bytesA.begin(), bytesA.end(), bytesB.begin(), bytesB.end()))
            __builtin_trap();
    }
    return 0;
}
