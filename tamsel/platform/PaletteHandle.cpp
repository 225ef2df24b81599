#include "platform/PaletteHandle.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#if KIT_WIDE_VECTORS
#include <immintrin.h>
#endif

namespace {

struct TBox {
    int Lo[3];
    int Span;
};

using TChildLists = std::array<std::vector<std::uint8_t>, 8>;

// Halves the box on every axis; for each of the 8 children, the candidates that can be nearest to some
// colour of it, in the order given: those whose least distance to the child is within the least of all
// greatest distances. Per axis a child is the low or the high half, so the distances are worked out once.
void PruneChildren(const TBox& box, const std::vector<TPaletteEntry>& entries,
                   const std::vector<std::uint8_t>& candidates, TChildLists& out) {
    const int half = box.Span / 2;
    std::array<std::array<int, 8>, 256> least;
    std::array<int, 8> bound;
    bound.fill(std::numeric_limits<int>::max());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const TPaletteEntry& e = entries[candidates[i]];
        const int c[3] = {e.peRed, e.peGreen, e.peBlue};
        int nearSq[3][2], farSq[3][2];
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                const int lo = box.Lo[axis] + side * half, hi = lo + half - 1, v = c[axis];
                const int near = v < lo ? lo - v : v > hi ? v - hi : 0;
                const int far = std::max(v - lo, hi - v);
                nearSq[axis][side] = near * near;
                farSq[axis][side] = far * far;
            }
        for (int child = 0; child < 8; ++child) {
            const int sr = (child >> 2) & 1, sg = (child >> 1) & 1, sb = child & 1;
            least[i][static_cast<std::size_t>(child)] = nearSq[0][sr] + nearSq[1][sg] + nearSq[2][sb];
            bound[static_cast<std::size_t>(child)] =
                std::min(bound[static_cast<std::size_t>(child)], farSq[0][sr] + farSq[1][sg] + farSq[2][sb]);
        }
    }
    for (std::size_t child = 0; child < 8; ++child) {
        out[child].clear();
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (least[i][child] <= bound[child]) out[child].push_back(candidates[i]);
    }
}

// Leaves out of the list every entry that another one of it beats everywhere in the box (or ties with and
// precedes): it is nearest to no colour there. The difference of two squared distances is linear in the
// colour, so one corner of the box decides.
void DropBeaten(const TBox& box, const std::vector<TPaletteEntry>& entries, std::vector<std::uint8_t>& list) {
    const std::size_t n = list.size();
    if (n < 2) return;
    // least over the box of |x - q|^2 - |x - p|^2 = K(q) - K(p) - 2 (span - 1) * sum of max(q - p, 0) over
    // the axes, where K(e) = |e|^2 - 2 lo.e: it is reached where each axis is at its end towards q
    std::array<std::array<int, 3>, 256> c;
    std::array<int, 256> k;
    for (std::size_t j = 0; j < n; ++j) {
        const TPaletteEntry& e = entries[list[j]];
        c[j] = {e.peRed, e.peGreen, e.peBlue};
        k[j] = 0;
        for (int axis = 0; axis < 3; ++axis)
            k[j] += c[j][axis] * (c[j][axis] - 2 * box.Lo[axis]);
    }
    const int reach = 2 * (box.Span - 1);
    std::uint64_t beaten[4] = {};
    for (std::size_t q = 0; q < n; ++q)
        for (std::size_t p = 0; p < n; ++p) {
            if (p == q) continue;
            const int ahead = std::max(c[q][0] - c[p][0], 0) + std::max(c[q][1] - c[p][1], 0) +
                              std::max(c[q][2] - c[p][2], 0);
            const int least = k[q] - k[p] - reach * ahead;
            if (least > 0 || (least == 0 && list[p] < list[q])) {
                beaten[q >> 6] |= std::uint64_t{1} << (q & 63);
                break;
            }
        }
    std::size_t kept = 0;
    for (std::size_t q = 0; q < n; ++q)
        if (!((beaten[q >> 6] >> (q & 63)) & 1)) list[kept++] = list[q];
    list.resize(kept);
}

} // namespace

// What can be nearest in a box can only be what can be nearest in a box around it, so each halving
// measures only its parent's candidates.
struct TLogicalPalette::TGridBuilder {
    const std::vector<TPaletteEntry>& Entries;
    TNearestGrid& Grid;
    std::vector<std::uint8_t> All;
    std::array<TChildLists, 8> Levels;

    void Refine(const TBox& box, const std::vector<std::uint8_t>& candidates, std::size_t level) {
        const int half = box.Span / 2;
        TChildLists& children = Levels[level];
        PruneChildren(box, Entries, candidates, children);
        for (int child = 0; child < 8; ++child) {
            const TBox sub{{box.Lo[0] + ((child >> 2) & 1) * half, box.Lo[1] + ((child >> 1) & 1) * half,
                            box.Lo[2] + (child & 1) * half},
                           half};
            std::vector<std::uint8_t>& mine = children[static_cast<std::size_t>(child)];
            // in large boxes one entry seldom beats another everywhere: not worth the pairs' cost there
            if (half <= 64) DropBeaten(sub, Entries, mine);
            // Down to single cells, so that every cell of one nearest entry names that entry alone: a lookup
            // of many colours answers those with one table read.
            if (mine.size() <= 1 || (half == 4 && mine.size() <= SlotCount))
                Fill(sub, mine);
            else if (half > 4)
                Refine(sub, mine, level + 1);
            else
                Overflow(sub, mine);
        }
    }

    static std::uint32_t CellAt(const TBox& box, int r, int g, int b) {
        return TNearestGrid::CellOf(RGB(static_cast<std::uint8_t>(box.Lo[0] + r),
                                        static_cast<std::uint8_t>(box.Lo[1] + g),
                                        static_cast<std::uint8_t>(box.Lo[2] + b)));
    }

    std::unordered_map<std::uint32_t, std::uint16_t> RecordIds; // by the record's entry indexes
    std::unordered_map<std::string, std::uint16_t> RunIds;      // by the list's bytes

    // Up to SlotCount entries of the list from first on, a short record repeating its first slot.
    TNearestGrid::TCell RecordOf(const std::vector<std::uint8_t>& list, std::size_t first) const {
        TNearestGrid::TCell slots;
        for (std::size_t i = 0; i < SlotCount; ++i) {
            const std::uint8_t index = list[first + i < list.size() ? first + i : first];
            const TPaletteEntry& e = Entries[index];
            slots.RedGreen[2 * i] = e.peRed;
            slots.RedGreen[2 * i + 1] = e.peGreen;
            slots.Blue[i] = e.peBlue;
            slots.Index[i] = index;
        }
        return slots;
    }

    void Fill(const TBox& box, const std::vector<std::uint8_t>& list) {
        // the records of single entries come first, at their entries' indexes
        if (list.size() == 1) return SetCells(box, list[0]);
        const TNearestGrid::TCell slots = RecordOf(list, 0);
        std::uint32_t key;
        static_assert(sizeof key == sizeof slots.Index);
        std::memcpy(&key, slots.Index, sizeof key);
        auto found = RecordIds.find(key);
        if (found == RecordIds.end()) {
            if (Grid.Records.size() >= TNearestGrid::kLong) return Overflow(box, list);
            found = RecordIds.emplace(key, static_cast<std::uint16_t>(Grid.Records.size())).first;
            Grid.Records.push_back(slots);
        }
        SetCells(box, found->second);
    }

    void Overflow(const TBox& box, const std::vector<std::uint8_t>& list) {
        const std::string key(list.begin(), list.end());
        auto found = RunIds.find(key);
        if (found == RunIds.end()) {
            // Past the last id such cells measure every entry: slower, still exact.
            const std::size_t last = TNearestGrid::kLong - 1;
            if (Grid.Runs.size() > last) return SetCells(box, TNearestGrid::kLong | last);
            const std::vector<std::uint8_t>& stored = Grid.Runs.size() < last ? list : All;
            const TNearestGrid::TRun run{
                static_cast<std::uint32_t>(Grid.RunRecords.size()),
                static_cast<std::uint32_t>((stored.size() + SlotCount - 1) / SlotCount)};
            for (std::size_t first = 0; first < stored.size(); first += SlotCount)
                Grid.RunRecords.push_back(RecordOf(stored, first));
            found = RunIds
                        .emplace(Grid.Runs.size() < last ? key : std::string(),
                                 static_cast<std::uint16_t>(Grid.Runs.size()))
                        .first;
            Grid.Runs.push_back(run);
        }
        SetCells(box, TNearestGrid::kLong | found->second);
    }

    void SetCells(const TBox& box, int id) {
        for (int r = 0; r < box.Span; r += 4)
            for (int g = 0; g < box.Span; g += 4)
                for (int b = 0; b < box.Span; b += 4)
                    Grid.CellIds[CellAt(box, r, g, b)] = static_cast<std::uint16_t>(id);
    }
};

TLogicalPalette::TLogicalPalette(std::uint16_t version, std::span<const TPaletteEntry> entries)
    : FVersion(version), FEntries(entries.begin(), entries.end()) {
    assert(!FEntries.empty());
}

TLogicalPalette::~TLogicalPalette() = default;

std::uint32_t TLogicalPalette::NearestIndexFirst(TColor color) const {
    if (FEntries.size() > 256) {
        const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
        std::uint32_t best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < FEntries.size(); ++i) {
            const int dr = FEntries[i].peRed - r, dg = FEntries[i].peGreen - g, db = FEntries[i].peBlue - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<std::uint32_t>(i);
            }
        }
        return best;
    }

    auto grid = std::make_unique<TNearestGrid>();
    // one spare id past the last cell: a lookup of 16 cells at once reads each id as 32 bits
    grid->CellIds.resize((std::size_t{1} << 18) + 1);
    TGridBuilder builder{FEntries, *grid, {}, {}, {}, {}};
    for (std::size_t i = 0; i < TNearestGrid::kSingles; ++i)
        grid->Records.push_back(
            builder.RecordOf({static_cast<std::uint8_t>(i < FEntries.size() ? i : 0)}, 0));
    // An entry of the same colour as an earlier one never wins (equal distance, higher index); leaving it
    // out keeps a palette of many equal entries from making every list long.
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
        const auto entry = FEntries.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::none_of(FEntries.begin(), entry, [&](const TPaletteEntry& e) {
                return e.peRed == entry->peRed && e.peGreen == entry->peGreen && e.peBlue == entry->peBlue;
            }))
            builder.All.push_back(static_cast<std::uint8_t>(i));
    }
    builder.Refine(TBox{{0, 0, 0}, 256}, builder.All, 0);
    grid->Slots.reserve(grid->Records.size() * SlotCount);
    for (const TNearestGrid::TCell& record : grid->Records)
        for (std::size_t i = 0; i < SlotCount; ++i)
            grid->Slots.push_back(
                std::uint32_t{record.RedGreen[2 * i]} | (std::uint32_t{record.RedGreen[2 * i + 1]} << 8) |
                (std::uint32_t{record.Blue[i]} << 16) | (std::uint32_t{record.Index[i]} << 24));
    FGrid = std::move(grid);
    FCellIds = FGrid->CellIds.data();
    FRecords = FGrid->Records.data();
    return NearestIndex(color);
}

std::uint32_t TLogicalPalette::NearestIndexLong(std::uint16_t id, TColor color) const {
    const TNearestGrid::TRun run = FGrid->Runs[id & ~TNearestGrid::kLong];
    std::uint32_t best = 0xFFFFFFFF;
    for (std::uint32_t i = 0; i < run.Count; ++i)
        best = std::min(best, TNearestGrid::KeyOf(FGrid->RunRecords[run.First + i], GetRValue(color),
                                                  GetGValue(color), GetBValue(color)));
    return best & 0xFF;
}

#if KIT_WIDE_VECTORS
namespace {

struct TVectorUnits {
    bool Avx2, Avx512;
};

const TVectorUnits& VectorUnits() {
    // may be asked while globals are made, which may come before the compiler's own processor check has run
    static const TVectorUnits present = [] {
        __builtin_cpu_init();
        return TVectorUnits{__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"),
                            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vl")};
    }();
    return present;
}

// For each mask of eight lanes, the lanes set, one a byte from the lowest: the permutation that packs them
// to the front of a register.
constexpr std::array<std::uint64_t, 256> kPackedLanes = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask)
        for (unsigned lane = 0, packed = 0; lane < 8; ++lane)
            if ((mask >> lane) & 1) table[mask] |= std::uint64_t{lane} << (8 * packed++);
    return table;
}();

} // namespace

bool TLogicalPalette::PathPresent(TNearestPath path) {
    switch (path) {
    case TNearestPath::Portable: return true;
    case TNearestPath::Avx2: return VectorUnits().Avx2;
    case TNearestPath::Avx512: return VectorUnits().Avx512;
    }
    return false;
}

TNearestPath TLogicalPalette::FastestPath() {
    static const TNearestPath fastest = VectorUnits().Avx512 ? TNearestPath::Avx512
                                        : VectorUnits().Avx2 ? TNearestPath::Avx2
                                                             : TNearestPath::Portable;
    return fastest;
}

// Eight colours per register, as the 512-bit path below does it with sixteen; compress is a permute by a
// table indexed by the lane mask.
__attribute__((target("avx2,popcnt"))) void
TLogicalPalette::NearestIndicesAvx2(std::span<const TColor> colors, std::uint8_t* out) const {
    const std::uint16_t* cells = FCellIds;
    const std::uint32_t* slots = FGrid->Slots.data();
    constexpr std::size_t kChunk = 2048, kLanes = 8;
    // The unsure colours, and their ids with their places in the chunk above them; room for a whole
    // register written past the last one kept.
    alignas(32) std::uint32_t pendingColor[kChunk + kLanes], pendingIdAt[kChunk + kLanes];
    const __m256i red = _mm256_set1_epi32(0xFC), green = _mm256_set1_epi32(0xFC00),
                  blue = _mm256_set1_epi32(0xFC0000);
    const __m256i idMask = _mm256_set1_epi32(0xFFFF),
                  lastSingle = _mm256_set1_epi32(TNearestGrid::kSingles - 1);
    const __m256i lastShort = _mm256_set1_epi32(TNearestGrid::kLong - 1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i redBlue = _mm256_set1_epi32(0x00FF00FF), low = _mm256_set1_epi32(0xFF);
    // the low byte of each lane to the first eight bytes
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,
                                              4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i lowBytesTogether = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
    const __m256i nextAt = _mm256_set1_epi32(kLanes << 16);
    for (std::size_t start = 0; start < colors.size(); start += kChunk) {
        const std::size_t n = std::min(kChunk, colors.size() - start);
        const TColor* in = colors.data() + start;
        std::uint8_t* to = out + start;
        std::size_t count = 0;
        __m256i at = _mm256_slli_epi32(lanes, 16);
        std::size_t i = 0;
        for (; i + kLanes <= n; i += kLanes, at = _mm256_add_epi32(at, nextAt)) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
            const __m256i cell =
                _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(c, red), 10),
                                                _mm256_srli_epi32(_mm256_and_si256(c, green), 4)),
                                _mm256_srli_epi32(_mm256_and_si256(c, blue), 18));
            // eight loads cost less than a gather on the processors of this path
            alignas(32) std::uint32_t cellOf[kLanes];
            _mm256_store_si256(reinterpret_cast<__m256i*>(cellOf), cell);
            const __m256i id =
                _mm256_setr_epi32(cells[cellOf[0]], cells[cellOf[1]], cells[cellOf[2]], cells[cellOf[3]],
                                  cells[cellOf[4]], cells[cellOf[5]], cells[cellOf[6]], cells[cellOf[7]]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i),
                             _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                                 _mm256_shuffle_epi8(id, lowBytes), lowBytesTogether)));
            const unsigned unsure = static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(id, lastSingle))));
            const __m256i packed = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kPackedLanes[unsure])));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pendingColor + count),
                                _mm256_permutevar8x32_epi32(c, packed));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pendingIdAt + count),
                                _mm256_permutevar8x32_epi32(_mm256_or_si256(id, at), packed));
            count += static_cast<std::size_t>(_mm_popcnt_u32(unsure));
        }
        for (; i < n; ++i) {
            const std::uint16_t id = cells[TNearestGrid::CellOf(in[i])];
            to[i] = static_cast<std::uint8_t>(id);
            if (id < TNearestGrid::kSingles) continue;
            pendingColor[count] = in[i];
            pendingIdAt[count++] = id | static_cast<std::uint32_t>(i << 16);
        }
        // lanes past the last colour kept measure black against record 0
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pendingColor + count), _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pendingIdAt + count), _mm256_setzero_si256());
        for (std::size_t k = 0; k < count; k += kLanes) {
            const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(pendingColor + k));
            const __m256i id = _mm256_and_si256(
                _mm256_load_si256(reinterpret_cast<const __m256i*>(pendingIdAt + k)), idMask);
            // runs are measured one colour at a time, below
            const __m256i runs = _mm256_cmpgt_epi32(id, lastShort);
            // Each lane's record is four words in a row: eight loads and a transpose. Lanes of no record
            // read record 0.
            alignas(32) std::uint32_t recordOf[kLanes];
            _mm256_store_si256(reinterpret_cast<__m256i*>(recordOf), _mm256_andnot_si256(runs, id));
            const auto row = [&](std::size_t j) {
                return _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(slots + std::size_t{recordOf[j]} * SlotCount));
            };
            __m256i rows[4];
            for (std::size_t a = 0; a < 4; ++a)
                rows[a] = _mm256_inserti128_si256(_mm256_castsi128_si256(row(a)), row(a + 4), 1);
            const __m256i t0 = _mm256_unpacklo_epi32(rows[0], rows[1]),
                          t1 = _mm256_unpacklo_epi32(rows[2], rows[3]);
            const __m256i t2 = _mm256_unpackhi_epi32(rows[0], rows[1]),
                          t3 = _mm256_unpackhi_epi32(rows[2], rows[3]);
            const __m256i slot[SlotCount] = {_mm256_unpacklo_epi64(t0, t1), _mm256_unpackhi_epi64(t0, t1),
                                             _mm256_unpacklo_epi64(t2, t3), _mm256_unpackhi_epi64(t2, t3)};
            const __m256i colourRedBlue = _mm256_and_si256(c, redBlue);
            const __m256i colourGreen = _mm256_and_si256(_mm256_srli_epi32(c, 8), low);
            __m256i best = _mm256_set1_epi32(-1);
            for (std::size_t s = 0; s < SlotCount; ++s) {
                const __m256i dRedBlue = _mm256_sub_epi16(_mm256_and_si256(slot[s], redBlue), colourRedBlue);
                const __m256i dGreen =
                    _mm256_sub_epi16(_mm256_and_si256(_mm256_srli_epi32(slot[s], 8), low), colourGreen);
                const __m256i distance = _mm256_add_epi32(_mm256_madd_epi16(dRedBlue, dRedBlue),
                                                          _mm256_madd_epi16(dGreen, dGreen));
                best = _mm256_min_epu32(
                    best, _mm256_or_si256(_mm256_slli_epi32(distance, 8), _mm256_srli_epi32(slot[s], 24)));
            }
            alignas(32) std::uint32_t nearest[kLanes];
            _mm256_store_si256(reinterpret_cast<__m256i*>(nearest), best);
            for (std::size_t j = 0, m = std::min(kLanes, count - k); j < m; ++j)
                to[pendingIdAt[k + j] >> 16] = static_cast<std::uint8_t>(nearest[j]);
            for (unsigned rest = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(runs)));
                 rest != 0; rest &= rest - 1) {
                const std::size_t j = k + static_cast<std::size_t>(__builtin_ctz(rest));
                to[pendingIdAt[j] >> 16] = static_cast<std::uint8_t>(
                    NearestIndexLong(static_cast<std::uint16_t>(pendingIdAt[j]), pendingColor[j]));
            }
        }
    }
}

// GCC 12's 512-bit intrinsics leave their unused source undefined on purpose, and warn of it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixteen colours per register: the cell ids are gathered, the unsure colours packed together, and those are
// then measured against their records sixteen at a time.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void
TLogicalPalette::NearestIndicesAvx512(std::span<const TColor> colors, std::uint8_t* out) const {
    const std::uint16_t* cells = FCellIds;
    const std::uint32_t* slots = FGrid->Slots.data();
    constexpr std::size_t kChunk = 2048, kLanes = 16;
    // room for a whole register written past the last colour kept
    alignas(64) std::uint32_t pendingAt[kChunk + kLanes], pendingColor[kChunk + kLanes],
        pendingId[kChunk + kLanes];
    const __m512i red = _mm512_set1_epi32(0xFC), green = _mm512_set1_epi32(0xFC00),
                  blue = _mm512_set1_epi32(0xFC0000);
    const __m512i idMask = _mm512_set1_epi32(0xFFFF), singles = _mm512_set1_epi32(TNearestGrid::kSingles);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i redBlue = _mm512_set1_epi32(0x00FF00FF), low = _mm512_set1_epi32(0xFF);
    const __m512i longFlag = _mm512_set1_epi32(TNearestGrid::kLong);
    for (std::size_t start = 0; start < colors.size(); start += kChunk) {
        const std::size_t n = std::min(kChunk, colors.size() - start);
        const TColor* in = colors.data() + start;
        std::uint8_t* to = out + start;
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; i += kLanes) {
            const __mmask16 live = n - i >= kLanes ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
            const __m512i c = _mm512_maskz_loadu_epi32(live, in + i);
            const __m512i cell =
                _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(c, red), 10),
                                                _mm512_srli_epi32(_mm512_and_si512(c, green), 4)),
                                _mm512_srli_epi32(_mm512_and_si512(c, blue), 18));
            const __m512i id = _mm512_and_si512(
                _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), live, cell, cells, 2), idMask);
            // a byte-narrowing store straight to memory is slow on some processors: narrow, then store
            const __m128i bytes = _mm512_cvtepi32_epi8(id);
            if (live == 0xFFFF)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), bytes);
            else
                _mm_mask_storeu_epi8(to + i, live, bytes);
            // the register forms of compress: storing a compressed register is slow on some processors
            const __mmask16 unsure = _mm512_mask_cmpge_epu32_mask(live, id, singles);
            _mm512_storeu_si512(
                pendingAt + count,
                _mm512_maskz_compress_epi32(unsure, _mm512_add_epi32(lanes, _mm512_set1_epi32(int(i)))));
            _mm512_storeu_si512(pendingColor + count, _mm512_maskz_compress_epi32(unsure, c));
            _mm512_storeu_si512(pendingId + count, _mm512_maskz_compress_epi32(unsure, id));
            count += static_cast<std::size_t>(__builtin_popcount(unsure));
        }
        for (std::size_t k = 0; k < count; k += kLanes) {
            const __mmask16 live =
                count - k >= kLanes ? __mmask16(0xFFFF) : __mmask16((1u << (count - k)) - 1);
            const __m512i c = _mm512_load_si512(pendingColor + k);
            const __m512i id = _mm512_load_si512(pendingId + k);
            // runs are measured one colour at a time, below
            const __mmask16 runs = _mm512_mask_test_epi32_mask(live, id, longFlag);
            const __mmask16 records = live & static_cast<__mmask16>(~runs);
            // Each lane's record is four words in a row: sixteen loads and a transpose cost less than four
            // gathers. Lanes of no record read record 0.
            alignas(64) std::uint32_t recordOf[kLanes];
            _mm512_store_si512(recordOf, _mm512_maskz_mov_epi32(records, id));
            const auto row = [&](std::size_t j) {
                return _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(slots + std::size_t{recordOf[j]} * SlotCount));
            };
            __m512i rows[4];
            for (std::size_t a = 0; a < 4; ++a) {
                __m512i v = _mm512_castsi128_si512(row(a));
                v = _mm512_inserti32x4(v, row(a + 4), 1);
                v = _mm512_inserti32x4(v, row(a + 8), 2);
                rows[a] = _mm512_inserti32x4(v, row(a + 12), 3);
            }
            const __m512i t0 = _mm512_unpacklo_epi32(rows[0], rows[1]),
                          t1 = _mm512_unpacklo_epi32(rows[2], rows[3]);
            const __m512i t2 = _mm512_unpackhi_epi32(rows[0], rows[1]),
                          t3 = _mm512_unpackhi_epi32(rows[2], rows[3]);
            const __m512i slot[SlotCount] = {_mm512_unpacklo_epi64(t0, t1), _mm512_unpackhi_epi64(t0, t1),
                                             _mm512_unpacklo_epi64(t2, t3), _mm512_unpackhi_epi64(t2, t3)};
            const __m512i colourRedBlue = _mm512_and_si512(c, redBlue);
            const __m512i colourGreen = _mm512_and_si512(_mm512_srli_epi32(c, 8), low);
            __m512i best = _mm512_set1_epi32(-1);
            for (std::size_t s = 0; s < SlotCount; ++s) {
                // red and blue are the two 16-bit halves of a lane, green the low half of another: one
                // multiply-add squares and sums each
                const __m512i dRedBlue = _mm512_sub_epi16(_mm512_and_si512(slot[s], redBlue), colourRedBlue);
                const __m512i dGreen =
                    _mm512_sub_epi16(_mm512_and_si512(_mm512_srli_epi32(slot[s], 8), low), colourGreen);
                const __m512i distance = _mm512_add_epi32(_mm512_madd_epi16(dRedBlue, dRedBlue),
                                                          _mm512_madd_epi16(dGreen, dGreen));
                best = _mm512_min_epu32(
                    best, _mm512_or_si512(_mm512_slli_epi32(distance, 8), _mm512_srli_epi32(slot[s], 24)));
            }
            alignas(16) std::uint8_t nearest[kLanes];
            _mm_store_si128(reinterpret_cast<__m128i*>(nearest), _mm512_cvtepi32_epi8(best));
            const std::size_t m = std::min(kLanes, count - k);
            for (std::size_t j = 0; j < m; ++j)
                to[pendingAt[k + j]] = nearest[j];
            for (unsigned rest = runs; rest != 0; rest &= rest - 1) {
                const std::size_t j = k + static_cast<std::size_t>(__builtin_ctz(rest));
                to[pendingAt[j]] = static_cast<std::uint8_t>(
                    NearestIndexLong(static_cast<std::uint16_t>(pendingId[j]), pendingColor[j]));
            }
        }
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#else
bool TLogicalPalette::PathPresent(TNearestPath path) {
    return path == TNearestPath::Portable;
}
TNearestPath TLogicalPalette::FastestPath() {
    return TNearestPath::Portable;
}
#endif

void TLogicalPalette::NearestIndices(std::span<const TColor> colors, std::uint8_t* out,
                                     TNearestPath path) const {
    assert(PathPresent(path));
    if (colors.empty()) return;
    if (FCellIds == nullptr) out[0] = static_cast<std::uint8_t>(NearestIndexFirst(colors[0]));
    if (FCellIds == nullptr) {
        for (std::size_t i = 0; i < colors.size(); ++i)
            out[i] = static_cast<std::uint8_t>(NearestIndex(colors[i]));
        return;
    }
#if KIT_WIDE_VECTORS
    if (path == TNearestPath::Avx512 && VectorUnits().Avx512) return NearestIndicesAvx512(colors, out);
    if (path == TNearestPath::Avx2 && VectorUnits().Avx2) return NearestIndicesAvx2(colors, out);
#else
    (void)path;
#endif
    // Most colours lie in cells with a single nearest entry: a first pass answers those with one table
    // read and no branch, and notes the others for a second pass that measures their candidates.
    const std::uint16_t* cells = FCellIds;
    const TNearestGrid::TCell* records = FRecords;
    constexpr std::size_t kChunk = 4096;
    std::uint32_t pending[kChunk];
    for (std::size_t start = 0; start < colors.size(); start += kChunk) {
        const std::size_t n = std::min(kChunk, colors.size() - start);
        const TColor* in = colors.data() + start;
        std::uint8_t* to = out + start;
        std::size_t count = 0, i = 0;
        const auto first = [&](std::size_t at, std::uint32_t cell) {
            const std::uint16_t id = cells[cell];
            to[at] = static_cast<std::uint8_t>(id);
            pending[count] = static_cast<std::uint32_t>(at);
            count += id >= TNearestGrid::kSingles;
        };
#if defined(__SSE2__)
        const __m128i red = _mm_set1_epi32(0xFC), green = _mm_set1_epi32(0xFC00),
                      blue = _mm_set1_epi32(0xFC0000);
        for (; i + 4 <= n; i += 4) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i cell = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(c, red), 10),
                                                           _mm_srli_epi32(_mm_and_si128(c, green), 4)),
                                              _mm_srli_epi32(_mm_and_si128(c, blue), 18));
            alignas(16) std::uint32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), cell);
            for (std::size_t k = 0; k < 4; ++k)
                first(i + k, at[k]);
        }
#endif
        for (; i < n; ++i)
            first(i, TNearestGrid::CellOf(in[i]));
        std::size_t k = 0;
#if defined(__SSE2__)
        // Four colours at once, each lane one colour and its record: the least key is found lane by lane
        // instead of across a register.
        const std::uint32_t* slots = FGrid->Slots.data();
        const __m128i rgbMask = _mm_set1_epi32(0xFFFFFF), zero = _mm_setzero_si128();
        for (; k + 4 <= count; k += 4) {
            std::uint32_t at[4];
            TColor c[4];
            std::uint16_t id[4];
            for (std::size_t j = 0; j < 4; ++j) {
                at[j] = pending[k + j];
                c[j] = in[at[j]];
                id[j] = cells[TNearestGrid::CellOf(c[j])];
            }
            if ((id[0] | id[1] | id[2] | id[3]) & TNearestGrid::kLong) {
                for (std::size_t j = 0; j < 4; ++j)
                    to[at[j]] = static_cast<std::uint8_t>(
                        id[j] & TNearestGrid::kLong ? NearestIndexLong(id[j], c[j])
                                                    : TNearestGrid::KeyOf(records[id[j]], GetRValue(c[j]),
                                                                          GetGValue(c[j]), GetBValue(c[j])));
                continue;
            }
            const auto record = [&](std::size_t j) {
                return _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(slots + std::size_t{id[j]} * SlotCount));
            };
            const __m128i r0 = record(0), r1 = record(1), r2 = record(2), r3 = record(3);
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
            const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
            const __m128i slot[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                     _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
            const __m128i colour =
                _mm_and_si128(_mm_set_epi32(static_cast<int>(c[3]), static_cast<int>(c[2]),
                                            static_cast<int>(c[1]), static_cast<int>(c[0])),
                              rgbMask);
            const __m128i colourLo = _mm_unpacklo_epi8(colour, zero),
                          colourHi = _mm_unpackhi_epi8(colour, zero);
            __m128i best = _mm_setzero_si128();
            for (std::size_t s = 0; s < SlotCount; ++s) {
                const __m128i entry = _mm_and_si128(slot[s], rgbMask);
                const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(entry, zero), colourLo);
                const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(entry, zero), colourHi);
                const __m128 squaresLo = _mm_castsi128_ps(_mm_madd_epi16(lo, lo));
                const __m128 squaresHi = _mm_castsi128_ps(_mm_madd_epi16(hi, hi));
                const __m128i distance = _mm_add_epi32(
                    _mm_castps_si128(_mm_shuffle_ps(squaresLo, squaresHi, _MM_SHUFFLE(2, 0, 2, 0))),
                    _mm_castps_si128(_mm_shuffle_ps(squaresLo, squaresHi, _MM_SHUFFLE(3, 1, 3, 1))));
                const __m128i key = _mm_or_si128(_mm_slli_epi32(distance, 8), _mm_srli_epi32(slot[s], 24));
                if (s == 0) {
                    best = key;
                } else {
                    const __m128i less = _mm_cmplt_epi32(key, best);
                    best = _mm_or_si128(_mm_and_si128(less, key), _mm_andnot_si128(less, best));
                }
            }
            alignas(16) std::uint32_t keys[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(keys), best);
            for (std::size_t j = 0; j < 4; ++j)
                to[at[j]] = static_cast<std::uint8_t>(keys[j]);
        }
#endif
        for (; k < count; ++k) {
            const std::uint32_t at = pending[k];
            const TColor c = in[at];
            const std::uint16_t id = cells[TNearestGrid::CellOf(c)];
            to[at] = static_cast<std::uint8_t>(
                id & TNearestGrid::kLong
                    ? NearestIndexLong(id, c)
                    : TNearestGrid::KeyOf(records[id], GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
}

HPALETTE CreatePalette(std::uint16_t version, std::span<const TPaletteEntry> entries) {
    if (entries.empty() || entries.size() > std::size_t{65536}) return nullptr;
    return std::make_shared<const TLogicalPalette>(version, entries);
}

std::optional<std::size_t> GetPaletteEntryCount(const HPALETTE& palette) {
    if (!palette) return std::nullopt;
    return palette->Count();
}

std::size_t GetPaletteEntries(const HPALETTE& palette, std::size_t start, std::size_t count,
                              TPaletteEntry* out) {
    if (!palette || start >= palette->Count()) return 0;
    const std::size_t n = std::min(count, palette->Count() - start);
    std::copy_n(palette->Entries().begin() + static_cast<std::ptrdiff_t>(start), n, out);
    return n;
}
