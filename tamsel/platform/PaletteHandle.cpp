#include "platform/PaletteHandle.h"

#include <algorithm>
#include <cassert>
#include <limits>

TLogicalPalette::TLogicalPalette(std::uint16_t version, std::span<const TPaletteEntry> entries)
    : FVersion(version), FEntries(entries.begin(), entries.end()) {
    assert(!FEntries.empty() && FEntries.size() <= std::numeric_limits<std::uint16_t>::max() + std::size_t{1});
}

TLogicalPalette::~TLogicalPalette() = default;

namespace {

constexpr int kCellBits = 3;             // a cell spans 8 values per channel
constexpr int kCellsPerAxis = 256 >> kCellBits;
constexpr int kBlockCells = 4;           // cells per block edge in the coarse pass

struct TBox {
    int Lo[3];
    int Hi[3];
};

// Least and greatest squared distance from any colour in the box to the entry.
void BoxDistances(const TBox& box, const TPaletteEntry& e, int& least, int& greatest) {
    const int c[3] = {e.peRed, e.peGreen, e.peBlue};
    least = 0;
    greatest = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const int lo = box.Lo[axis], hi = box.Hi[axis], v = c[axis];
        const int near = v < lo ? lo - v : v > hi ? v - hi : 0;
        const int far = std::max(v - lo, hi - v);
        least += near * near;
        greatest += far * far;
    }
}

// The entries among candidates that can be nearest to a colour of the box, in the order given.
void Prune(const TBox& box, const std::vector<TPaletteEntry>& entries, const std::vector<std::uint16_t>& candidates,
           std::vector<int>& least, std::vector<std::uint16_t>& out) {
    least.resize(candidates.size());
    int bound = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        int greatest;
        BoxDistances(box, entries[candidates[i]], least[i], greatest);
        bound = std::min(bound, greatest);
    }
    out.clear();
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (least[i] <= bound) out.push_back(candidates[i]);
}

} // namespace

const TLogicalPalette::TNearestGrid& TLogicalPalette::BuildGrid() const {
    std::lock_guard lock(FGridLock);
    if (const TNearestGrid* built = FGrid.load(std::memory_order_acquire)) return *built;

    auto grid = std::make_unique<TNearestGrid>();
    grid->Cells.resize(std::size_t{kCellsPerAxis} * kCellsPerAxis * kCellsPerAxis);
    std::vector<std::uint16_t> all(FEntries.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint16_t>(i);

    // Coarse blocks first: what can be nearest in a cell can be nearest in the block around it, so each
    // cell only has to measure its block's candidates.
    std::vector<int> least;
    std::vector<std::uint16_t> blockCandidates, cellCandidates;
    const int cellSpan = 1 << kCellBits;
    for (int br = 0; br < kCellsPerAxis; br += kBlockCells)
        for (int bg = 0; bg < kCellsPerAxis; bg += kBlockCells)
            for (int bb = 0; bb < kCellsPerAxis; bb += kBlockCells) {
                const int span = cellSpan * kBlockCells;
                const TBox block{{br * cellSpan, bg * cellSpan, bb * cellSpan},
                                 {br * cellSpan + span - 1, bg * cellSpan + span - 1, bb * cellSpan + span - 1}};
                Prune(block, FEntries, all, least, blockCandidates);
                for (int r = br; r < br + kBlockCells; ++r)
                    for (int g = bg; g < bg + kBlockCells; ++g)
                        for (int b = bb; b < bb + kBlockCells; ++b) {
                            const TBox cell{{r * cellSpan, g * cellSpan, b * cellSpan},
                                            {r * cellSpan + cellSpan - 1, g * cellSpan + cellSpan - 1,
                                             b * cellSpan + cellSpan - 1}};
                            Prune(cell, FEntries, blockCandidates, least, cellCandidates);
                            auto& slot = grid->Cells[static_cast<std::size_t>((r << 10) | (g << 5) | b)];
                            slot.First = static_cast<std::uint32_t>(grid->Candidates.size());
                            slot.Count = static_cast<std::uint32_t>(cellCandidates.size());
                            grid->Candidates.insert(grid->Candidates.end(), cellCandidates.begin(),
                                                    cellCandidates.end());
                        }
            }
    FGridOwner = std::move(grid);
    FGrid.store(FGridOwner.get(), std::memory_order_release);
    return *FGridOwner;
}

HPALETTE CreatePalette(std::uint16_t version, std::span<const TPaletteEntry> entries) {
    if (entries.empty() || entries.size() > std::size_t{65536}) return nullptr;
    return std::make_shared<const TLogicalPalette>(version, entries);
}

std::optional<std::size_t> GetPaletteEntryCount(const HPALETTE& palette) {
    if (!palette) return std::nullopt;
    return palette->Count();
}

std::size_t GetPaletteEntries(const HPALETTE& palette, std::size_t start, std::size_t count, TPaletteEntry* out) {
    if (!palette || start >= palette->Count()) return 0;
    const std::size_t n = std::min(count, palette->Count() - start);
    std::copy_n(palette->Entries().begin() + static_cast<std::ptrdiff_t>(start), n, out);
    return n;
}

std::uint32_t GetNearestPaletteIndex(const HPALETTE& palette, TColor color) {
    if (!palette) return CLR_INVALID;
    return palette->NearestIndex(color);
}
