/*
 * Times how colours are mapped to their nearest palette index and how palettes load, using the
 * sample photo and the game palette from the fixtures folder. Each benchmark skips with an error
 * when its sample file is absent. The mapping benchmarks compare four ways: the palette's batch
 * call, that call forced onto one path, one call per colour, and PlainScan, an exhaustive search.
 * After timing, MismatchesOf counts how many indices differ from PlainScan's. The load benchmarks
 * time reading a palette from memory in two formats, and from a file by name.
 */
#include "library/PaletteUnit.h"
#include "platform/Streams.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The folder is given to the build. ReadFile and BM_PaletteLoadAsciiFile both name files under it.
const std::string kFixtures = TAMSEL_FIXTURES_DIR;

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& relative) {
    std::ifstream in(kFixtures + "/" + relative, std::ios::binary);
    // A file that cannot be opened gives nullopt rather than an empty vector, so callers can tell
    // absence from an empty file.
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The pixels of a binary PPM (P6, maxval 255) as colour values; empty when absent or not such a file.
const std::vector<TColor>& Photo() {
    // Parsed once on the first call and kept for the process.
    static const std::vector<TColor> pixels = [] {
        std::vector<TColor> out;
        const auto bytes = ReadFile("generated/photo1024.ppm");
        if (!bytes) return out;
        std::string text(bytes->begin(), bytes->begin() + std::min<std::size_t>(bytes->size(), 64));
        std::istringstream header(text);
        std::string magic;
        std::size_t width = 0, height = 0, maxval = 0;
        header >> magic >> width >> height >> maxval;
        // Skips the single whitespace byte that ends the header.
        const auto offset = static_cast<std::size_t>(header.tellg()) + 1;
        // Width and height come from the header, not from a fixed size. A 1024 x 1024 photo needs
        // 3,145,728 bytes after the header.
        if (magic != "P6" || maxval != 255 || (bytes->size() - offset) / 3 < width * height) return out;
        out.reserve(width * height);
        for (std::size_t i = 0; i < width * height; ++i) {
            // Three bytes per pixel: pixel i starts at offset + 3 * i.
            const std::uint8_t* p = bytes->data() + offset + i * 3;
            out.push_back(RGB(p[0], p[1], p[2]));
        }
        return out;
    }();
    return pixels;
}

bool LoadGamePalette(TMy256Palette& palette) {
    const auto bytes = ReadFile("librequake/palette.lmp");
    // No size check here: any file that opens is handed to LoadFromStream.
    if (!bytes) return false;
    TMemoryStream stream(*bytes);
    palette.LoadFromStream(stream);
    return true;
}

std::uint8_t PlainScan(const TMy256Palette& palette, TColor c) {
    // The starting distance exceeds the largest possible one, 3 * 255 * 255 = 195,075, so entry 0
    // always becomes the first best.
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = palette.Entries()[static_cast<std::size_t>(i)];
        const int dr = e.peRed - GetRValue(c), dg = e.peGreen - GetGValue(c), db = e.peBlue - GetBValue(c);
        // Squared distance in RGB. Comparing squares gives the same order as comparing distances,
        // so no square root is taken.
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index on a tie: if entries 3 and 7 are equally
        // near, 3 is returned.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// Counts pixels whose index differs from PlainScan's. A path that breaks ties toward another
// equally near entry also counts, so a nonzero count does not by itself mean a worse colour.
std::size_t MismatchesOf(const TMy256Palette& palette, const std::vector<TColor>& pixels,
                         const std::vector<std::uint8_t>& out) {
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        mismatches += out[i] != PlainScan(palette, pixels[i]);
    return mismatches;
}

// The photo mapped as a picture's import maps it: all pixels in one call, through the palette (the fastest
// path present) or by the path given.
void MapPhoto(benchmark::State& state, std::optional<TNearestPath> path) {
    // When the requested path cannot run on this processor, the benchmark is skipped before any
    // file is read.
    if (path && !TLogicalPalette::PathPresent(*path))
        return state.SkipWithError("this processor lacks the path");
    TMy256Palette palette;
    const std::vector<TColor>& pixels = Photo();
    if (pixels.empty() || !LoadGamePalette(palette)) return state.SkipWithError("sample files absent");
    // The handle is taken once, before timing. The forced path is called on it directly.
    const HPALETTE handle = palette.GetHandle();
    // Sized once, so allocation stays outside the timing; each iteration overwrites it.
    std::vector<std::uint8_t> out(pixels.size());
    for (auto _ : state) {
        if (path)
            handle->NearestIndices(pixels, out.data(), *path);
        else
            palette.NearestIndices(pixels, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Computed after the timed loop, on the last iteration's output.
    state.counters["mismatches"] = static_cast<double>(MismatchesOf(palette, pixels, out));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}

void BM_NearestIndexPhoto(benchmark::State& state) {
    MapPhoto(state, std::nullopt);
}
BENCHMARK(BM_NearestIndexPhoto)->Unit(benchmark::kMillisecond);

// The same by one path, as on processors whose fastest path it is.
void BM_NearestIndexPhotoNarrow(benchmark::State& state) {
    MapPhoto(state, TNearestPath::Portable);
}
BENCHMARK(BM_NearestIndexPhotoNarrow)->Unit(benchmark::kMillisecond);

void BM_NearestIndexPhotoAvx2(benchmark::State& state) {
    MapPhoto(state, TNearestPath::Avx2);
}
BENCHMARK(BM_NearestIndexPhotoAvx2)->Unit(benchmark::kMillisecond);

void BM_NearestIndexPhotoAvx512(benchmark::State& state) {
    MapPhoto(state, TNearestPath::Avx512);
}
BENCHMARK(BM_NearestIndexPhotoAvx512)->Unit(benchmark::kMillisecond);

// The photo mapped one colour per call.
void BM_NearestIndexPhotoEach(benchmark::State& state) {
    TMy256Palette palette;
    const std::vector<TColor>& pixels = Photo();
    if (pixels.empty() || !LoadGamePalette(palette)) return state.SkipWithError("sample files absent");
    std::vector<std::uint8_t> out(pixels.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            out[i] = palette.NearestIndex(pixels[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["mismatches"] = static_cast<double>(MismatchesOf(palette, pixels, out));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}
BENCHMARK(BM_NearestIndexPhotoEach)->Unit(benchmark::kMillisecond);

void BM_NearestIndexPlainScan(benchmark::State& state) {
    TMy256Palette palette;
    const std::vector<TColor>& pixels = Photo();
    if (pixels.empty() || !LoadGamePalette(palette)) return state.SkipWithError("sample files absent");
    std::vector<std::uint8_t> out(pixels.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            out[i] = PlainScan(palette, pixels[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}
BENCHMARK(BM_NearestIndexPlainScan)->Unit(benchmark::kMillisecond);

// What the first import after a palette change pays: a new handle and its lookup index.
void BM_NearestIndexFirstLookup(benchmark::State& state) {
    TMy256Palette palette;
    if (!LoadGamePalette(palette)) return state.SkipWithError("sample files absent");
    for (auto _ : state) {
        // Rebuilt in each iteration, so every NearestIndex call pays for a fresh handle.
        palette.RebuildHandle();
        benchmark::DoNotOptimize(palette.NearestIndex(RGB(1, 2, 3)));
    }
    // Reported as 256 items per iteration, one per palette entry.
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_NearestIndexFirstLookup)->Unit(benchmark::kMillisecond);

void LoadPaletteBytes(benchmark::State& state, const char* relative) {
    const auto bytes = ReadFile(relative);
    if (!bytes) return state.SkipWithError("sample files absent");
    TMy256Palette palette;
    for (auto _ : state) {
        // A fresh stream in each iteration, so every load starts at the first byte; the palette
        // object is reused.
        TMemoryStream stream(*bytes);
        palette.LoadFromStream(stream);
        benchmark::DoNotOptimize(palette.Entries().data());
    }
    state.SetItemsProcessed(state.iterations() * 256);
    // Bytes are counted by the file's size, so the raw and text forms compare per byte as well as
    // per palette.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes->size()));
}

void BM_PaletteLoadRaw(benchmark::State& state) {
    LoadPaletteBytes(state, "librequake/palette.lmp");
}
BENCHMARK(BM_PaletteLoadRaw);

void BM_PaletteLoadAscii(benchmark::State& state) {
    LoadPaletteBytes(state, "generated/lq_palette_jasc.pal");
}
BENCHMARK(BM_PaletteLoadAscii);

void BM_PaletteLoadAsciiFile(benchmark::State& state) {
    const std::string name = kFixtures + "/generated/lq_palette_jasc.pal";
    // The file is read here only to check that it exists. The loop loads it by name, so opening
    // and reading it fall inside the timing, unlike in BM_PaletteLoadAscii.
    if (!ReadFile("generated/lq_palette_jasc.pal")) return state.SkipWithError("sample files absent");
    TMy256Palette palette;
    for (auto _ : state)
        palette.LoadFromFile(name);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_PaletteLoadAsciiFile);

} // namespace
