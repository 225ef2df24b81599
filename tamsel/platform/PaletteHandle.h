#pragma once

#include "platform/Colors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// x86-64 builds also carry paths of 256- and 512-bit vectors, taken where the processor has them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KIT_WIDE_VECTORS 1
#else
#define KIT_WIDE_VECTORS 0
#endif

// The ways of mapping many colours at once, all with the same results: plain code (with 128-bit vectors
// where the build targets them), 256-bit vectors (AVX2) and 512-bit vectors (AVX-512 F, BW and VL).
enum class TNearestPath { Portable, Avx2, Avx512 };

// A logical palette: a table of colour entries, fixed once made, so one may be shared freely. Its
// nearest-colour index is built on the first lookup; like the rest of the texture tool's model it is used
// from one thread at a time.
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
        if (FCellIds == nullptr) return NearestIndexFirst(color);
        const std::uint16_t id = FCellIds[TNearestGrid::CellOf(color)];
        if (id & TNearestGrid::kLong) return NearestIndexLong(id, color);
        return TNearestGrid::KeyOf(FRecords[id], GetRValue(color), GetGValue(color), GetBValue(color)) & 0xFF;
    }

    // NearestIndex of every colour, into out (as many bytes as colours). Faster than one call per colour;
    // for palettes of up to 256 entries. Takes the fastest path the processor has.
    void NearestIndices(std::span<const TColor> colors, std::uint8_t* out) const {
        NearestIndices(colors, out, FastestPath());
    }
    // The same by the path given, which must be present; the tests and benchmarks check each path.
    void NearestIndices(std::span<const TColor> colors, std::uint8_t* out, TNearestPath path) const;
    // Whether this build on this processor can take the path.
    static bool PathPresent(TNearestPath path);
    static TNearestPath FastestPath();

    // Colour space is cut into cells of 4 x 4 x 4 colours. Each cell names the entries that can be nearest
    // to some colour inside it: one entry, a record of up to SlotCount, all measured at once without a
    // branch, or a run of such records for a longer list.
    static constexpr int SlotCount = 4;

private:
    struct TNearestGrid {
        // red and green of the slots interleaved, then blue, then the entry indexes; a short list repeats
        // its first slot
        struct alignas(16) TCell {
            std::uint8_t RedGreen[2 * SlotCount];
            std::uint8_t Blue[SlotCount];
            std::uint8_t Index[SlotCount];
        };
        struct TRun {
            std::uint32_t First;
            std::uint32_t Count;
        };
        static constexpr std::uint16_t kLong = 0x8000;
        // Records 0 to 255 hold one entry each, its own: a cell of one nearest entry names that entry.
        static constexpr std::uint16_t kSingles = 256;
        // Neighbouring cells mostly share their list, so each cell names a shared record, or with kLong set
        // a run of records for a list longer than one record holds. Small tables stay in the caches.
        std::vector<std::uint16_t> CellIds;
        std::vector<TCell> Records;
        std::vector<TRun> Runs;
        std::vector<TCell> RunRecords;
        // Records again, a word per slot (red, green, blue, index from the low byte up): four colours'
        // records side by side turn into one slot of each per register.
        std::vector<std::uint32_t> Slots;

        static std::uint32_t CellOf(TColor c) {
            return ((c & 0xFC) << 10) | ((c & 0xFC00) >> 4) | ((c & 0xFC0000) >> 18);
        }
        // The least of the slots' words of distance above index: the nearest entry, ties to the lower index.
        static std::uint32_t KeyOf(const TCell& c, int r, int g, int b) {
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(&c));
            const __m128i rg = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), _mm_set1_epi32(r | (g << 16)));
            const __m128i blueIndex = _mm_unpackhi_epi8(bytes, zero);
            const __m128i db = _mm_sub_epi16(_mm_unpacklo_epi16(blueIndex, zero), _mm_set1_epi32(b));
            const __m128i distance = _mm_add_epi32(_mm_madd_epi16(rg, rg), _mm_madd_epi16(db, db));
            __m128i key = _mm_or_si128(_mm_slli_epi32(distance, 8), _mm_unpackhi_epi16(blueIndex, zero));
            __m128i other = _mm_shuffle_epi32(key, _MM_SHUFFLE(1, 0, 3, 2));
            __m128i less = _mm_cmplt_epi32(key, other);
            key = _mm_or_si128(_mm_and_si128(less, key), _mm_andnot_si128(less, other));
            other = _mm_shuffle_epi32(key, _MM_SHUFFLE(2, 3, 0, 1));
            less = _mm_cmplt_epi32(key, other);
            key = _mm_or_si128(_mm_and_si128(less, key), _mm_andnot_si128(less, other));
            return static_cast<std::uint32_t>(_mm_cvtsi128_si32(key));
#else
            std::uint32_t best = 0xFFFFFFFF;
            for (int i = 0; i < SlotCount; ++i) {
                const int dr = c.RedGreen[2 * i] - r, dg = c.RedGreen[2 * i + 1] - g, db = c.Blue[i] - b;
                best = std::min(best,
                                (static_cast<std::uint32_t>(dr * dr + dg * dg + db * db) << 8) | c.Index[i]);
            }
            return best;
#endif
        }
    };
    struct TGridBuilder;

    // Palettes of more than 256 entries are scanned; the others get their grid here.
    std::uint32_t NearestIndexFirst(TColor color) const;
    std::uint32_t NearestIndexLong(std::uint16_t id, TColor color) const;
#if KIT_WIDE_VECTORS
    void NearestIndicesAvx2(std::span<const TColor> colors, std::uint8_t* out) const;
    void NearestIndicesAvx512(std::span<const TColor> colors, std::uint8_t* out) const;
#endif

    std::uint16_t FVersion;
    std::vector<TPaletteEntry> FEntries;
    mutable std::unique_ptr<TNearestGrid> FGrid;
    // FGrid's tables, read straight from here on every lookup
    mutable const std::uint16_t* FCellIds = nullptr;
    mutable const TNearestGrid::TCell* FRecords = nullptr;
};

// A palette handle; null is no palette. Holders share the palette object, which goes with the last one.
using HPALETTE = std::shared_ptr<const TLogicalPalette>;

// A new logical palette of those entries, or null for none.
HPALETTE CreatePalette(std::uint16_t version, std::span<const TPaletteEntry> entries);
// Number of entries of the palette, or nothing when the handle is no valid palette.
std::optional<std::size_t> GetPaletteEntryCount(const HPALETTE& palette);
// Copies up to count entries from index start into out; returns how many were copied (0 for no palette).
std::size_t GetPaletteEntries(const HPALETTE& palette, std::size_t start, std::size_t count,
                              TPaletteEntry* out);
// Index of the entry nearest to the colour (see TLogicalPalette::NearestIndex); CLR_INVALID for no palette.
constexpr std::uint32_t CLR_INVALID = 0xFFFFFFFF;
inline std::uint32_t GetNearestPaletteIndex(const HPALETTE& palette, TColor color) {
    return palette ? palette->NearestIndex(color) : CLR_INVALID;
}
