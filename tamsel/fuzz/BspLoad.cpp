/*
 * Fuzz harness for the level reader. A failed load must leave the file empty and the input unread;
 * a successful one is saved, reloaded without a catch, and compared entry by entry, lump by lump
 * and BSPX lump by BSPX lump. SameBytes compares the optional streams of BSPX data.
 */
#include "library/LibBspFileUnit.h"
#include "platform/ByteOrder.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

bool SameBytes(const TMemoryStream* a, const TMemoryStream* b) {
    // Two missing streams count as equal, one missing as different.
    if (!a || !b) return a == b;
    const auto bytesA = a->Bytes();
    const auto bytesB = b->Bytes();
    return std::equal(bytesA.begin(), bytesA.end(), bytesB.begin(), bytesB.end());
}

} // namespace

// Loads any bytes as a level; whatever loads must save with every lump at a multiple of 4 and load again to
// the same entries, lumps and BSPX lumps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemoryStream input(std::span<const std::uint8_t>(data, size));
    TQuickBspFile bsp;
    try {
        bsp.LoadFromStream(input);
    } catch (const Exception&) {
        // A rejected input must add no entries or lumps and leave the stream at its start.
        if (bsp.Entries.Count() != 0 || bsp.Lumps.Count() != 0 || input.Position() != 0) __builtin_trap();
        return 0;
    }
    TMemoryStream saved;
    bsp.SaveToStream(saved);
    for (int i = 0; i < kBspLumpCount; ++i)
        if (GetLE32(saved.Bytes().data() + 4 + 8 * i) % 4 != 0) __builtin_trap();
    saved.SetPosition(0);
    TQuickBspFile again;
    // Not in a try: any exception from reloading saved output ends the run as a failure.
    again.LoadFromStream(saved);
    if (again.Entries.Count() != bsp.Entries.Count()) __builtin_trap();
    for (std::size_t i = 0; i < bsp.Entries.Count(); ++i) {
        const auto* a = static_cast<TBspMipEntryInfo*>(bsp.Entries[i]);
        const auto* b = static_cast<TBspMipEntryInfo*>(again.Entries[i]);
        const auto bytesA = a->Stream->Bytes();
        const auto bytesB = b->Stream->Bytes();
        if (a->Id != b->Id || a->EntryType != b->EntryType ||
            !std::equal(bytesA.begin(), bytesA.end(), bytesB.begin(), bytesB.end()))
            __builtin_trap();
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(kBspLumpCount); ++i) {
        // The texture lump is left out here; the entries loop above compares the textures.
        if (i == kBspTextureLump) continue;
        const auto bytesA = bsp.Lumps[i]->Bytes();
        const auto bytesB = again.Lumps[i]->Bytes();
        if (!std::equal(bytesA.begin(), bytesA.end(), bytesB.begin(), bytesB.end())) __builtin_trap();
    }
    // Data after the lumps that was no BSPX block may read as one once the lumps have moved.
    if (bsp.HasBspx) {
        // Only checked when the first load found BSPX, so the reload may gain a block but never
        // lose one.
        if (!again.HasBspx || again.BspxLumps.size() != bsp.BspxLumps.size()) __builtin_trap();
        for (std::size_t i = 0; i < bsp.BspxLumps.size(); ++i)
            if (bsp.BspxLumps[i].Name != again.BspxLumps[i].Name ||
                !SameBytes(bsp.BspxLumps[i].Data.get(), again.BspxLumps[i].Data.get()))
                __builtin_trap();
        if (!SameBytes(bsp.TrailingData.get(), again.TrailingData.get())) __builtin_trap();
    }
    return 0;
}
