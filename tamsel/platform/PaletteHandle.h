#pragma once

#include "platform/Colors.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// A logical palette: a table of colour entries, fixed once made, so one may be shared freely.
// Its nearest-colour index is built on the first lookup and is safe to build from any thread.
class TLogicalPalette {
public:
    TLogicalPalette(std::uint16_t version, std::span<const TPaletteEntry> entries);
    ~TLogicalPalette();
    TLogicalPalette(const TLogicalPalette&) = delete;
    TLogicalPalette& operator=(const TLogicalPalette&) = delete;

    std::uint16_t Version() const { return FVersion; }
    std::size_t Count() const { return FEntries.size(); }
    std::span<const TPaletteEntry> Entries() const { return FEntries; }

    // The entry nearest to the colour (its highest byte ignored): least squared distance in red, green and
    // blue; of equally near entries the lowest index.
    std::uint32_t NearestIndex(TColor color) const {
        const TNearestGrid* grid = FGrid.load(std::memory_order_acquire);
        if (grid == nullptr) grid = &BuildGrid();
        return grid->Lookup(color, FEntries);
    }

private:
    // Colour space cut into 32 x 32 x 32 cells; each cell lists, in index order, the only entries that can
    // be nearest to some colour inside it, so a lookup measures a handful of entries instead of all.
    struct TNearestGrid {
        struct TCell {
            std::uint32_t First;
            std::uint32_t Count;
        };
        std::vector<TCell> Cells;
        std::vector<std::uint16_t> Candidates;

        std::uint32_t Lookup(TColor color, const std::vector<TPaletteEntry>& entries) const {
            const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
            const TCell cell = Cells[static_cast<std::size_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))];
            const std::uint16_t* candidate = Candidates.data() + cell.First;
            std::uint32_t best = candidate[0];
            if (cell.Count == 1) return best;
            int bestDistance = Distance(entries[best], r, g, b);
            for (std::uint32_t i = 1; i < cell.Count; ++i) {
                const int d = Distance(entries[candidate[i]], r, g, b);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = candidate[i];
                }
            }
            return best;
        }
        static int Distance(const TPaletteEntry& e, int r, int g, int b) {
            const int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
            return dr * dr + dg * dg + db * db;
        }
    };

    const TNearestGrid& BuildGrid() const;

    std::uint16_t FVersion;
    std::vector<TPaletteEntry> FEntries;
    mutable std::mutex FGridLock;
    mutable std::unique_ptr<TNearestGrid> FGridOwner;
    mutable std::atomic<const TNearestGrid*> FGrid{nullptr};
};

// A palette handle; null is no palette. Holders share the palette object, which goes with the last one.
using HPALETTE = std::shared_ptr<const TLogicalPalette>;

// A new logical palette of those entries, or null for none.
HPALETTE CreatePalette(std::uint16_t version, std::span<const TPaletteEntry> entries);
// Number of entries of the palette, or nothing when the handle is no valid palette.
std::optional<std::size_t> GetPaletteEntryCount(const HPALETTE& palette);
// Copies up to count entries from index start into out; returns how many were copied (0 for no palette).
std::size_t GetPaletteEntries(const HPALETTE& palette, std::size_t start, std::size_t count, TPaletteEntry* out);
// Index of the entry nearest to the colour (see TLogicalPalette::NearestIndex); CLR_INVALID for no palette.
constexpr std::uint32_t CLR_INVALID = 0xFFFFFFFF;
std::uint32_t GetNearestPaletteIndex(const HPALETTE& palette, TColor color);
