/*
 * Times the graphic units on pictures made in memory: a 1024 x 1024 true-colour photo converted
 * into a palette picture, a 512 x 512 mip texture given its first level and resampled, and 2,000
 * thumbnail textures drawn onto a 1024 x 1024 bitmap canvas. Photo is built once and shared by the
 * first two benchmarks, and each benchmark calls GamePalette once, before its loop. Setup runs
 * outside the timed loops: level 0, the palette and the thumbnails. The thumbnail benchmarks time
 * the first draw of fresh thumbnails separately from later draws of the same ones.
 */
#include "library/FlatGraphicUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Streams.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kPhotoSide = 1024;
constexpr std::int32_t kMipSide = 512;
// There are more thumbnails than the 8 x 8 grid of DrawThumbnails holds, so later ones are drawn
// over earlier ones.
constexpr int kThumbnails = 2000;
constexpr std::int32_t kThumbnailSide = 128;

// A file that cannot be opened reads as an empty vector, and Photo and GamePalette both treat that
// as absent.
std::vector<std::uint8_t> ReadFixture(const std::string& relative) {
    std::ifstream in(std::string(TAMSEL_FIXTURES_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The sample photo as a true-colour bitmap; without the sample file, a gradient with noise of the same size.
const TBitmap& Photo() {
    // Built on the first call and kept for the process, so the file is read and parsed only once
    // for all benchmarks.
    static const TBitmap photo = [] {
        TBitmap bitmap(kPhotoSide, kPhotoSide);
        const auto bytes = ReadFixture("generated/photo1024.ppm");
        // Only the first 64 bytes are parsed as text, which is enough for the header. For an
        // absent file the header is empty, magic stays empty and usable is false.
        std::istringstream header(
            std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64)));
        std::string magic;
        int width = 0, height = 0, maxval = 0;
        header >> magic >> width >> height >> maxval;
        // Skips the one whitespace byte after maxval; the pixel bytes follow it.
        const auto offset = static_cast<std::size_t>(header.tellg()) + 1;
        // The file is used only when it has exactly this size and holds all 3 * 1024 * 1024 =
        // 3,145,728 pixel bytes after the header.
        const bool usable = magic == "P6" && width == kPhotoSide && height == kPhotoSide && maxval == 255 &&
                            bytes.size() >= offset + std::size_t{3} * kPhotoSide * kPhotoSide;
        std::uint32_t noise = 12345;
        for (std::int32_t y = 0; y < kPhotoSide; ++y)
            for (std::int32_t x = 0; x < kPhotoSide; ++x) {
                if (usable) {
                    // Three bytes per pixel in row order: x = 2, y = 1 starts at offset + 3 * 1026
                    // = offset + 3078.
                    const std::uint8_t* p =
                        bytes.data() + offset + 3 * (static_cast<std::size_t>(y) * kPhotoSide + x);
                    bitmap.SetPixel(x, y, RGB(p[0], p[1], p[2]));
                } else {
                    // A linear congruential step from a fixed seed, so the substitute picture is
                    // the same on each run.
                    noise = noise * 1664525u + 1013904223u;
                    // Red and green are ramps of x / 4 and y / 4, each with up to 7 added from
                    // bits of the noise. Blue is a diagonal ramp.
                    bitmap.SetPixel(x, y,
                                    RGB(static_cast<std::uint8_t>(x / 4 + (noise >> 29)),
                                        static_cast<std::uint8_t>(y / 4 + (noise >> 26 & 7)),
                                        static_cast<std::uint8_t>((x + y) / 8)));
                }
            }
        return bitmap;
    }();
    return photo;
}

// The game palette when the sample is there, else the default one; the caller holds the reference.
TPaletteRef GamePalette() {
    TPaletteRef palette = TPaletteRef::Create();
    const auto bytes = ReadFixture("librequake/palette.lmp");
    // Only a file of exactly 768 bytes is loaded. An absent file reads as empty and leaves the
    // palette that Create made.
    if (bytes.size() == 768) {
        TMemoryStream stream(bytes);
        palette->LoadFromStream(stream);
    }
    return palette;
}

void BM_SetBitmapTrueColour1024(benchmark::State& state) {
    const TBitmap& photo = Photo();
    TPaletteRef palette = GamePalette();
    TFlatSizeGraphic flat;
    // The palette is set once, outside the loop, so only SetBitmap is timed.
    flat.SetPalette256(palette.Get());
    for (auto _ : state) {
        flat.SetBitmap(photo);
        benchmark::DoNotOptimize(flat.PixelData());
    }
    // Counts pixels: 1024 * 1024 = 1,048,576 items per iteration.
    state.SetItemsProcessed(state.iterations() * kPhotoSide * kPhotoSide);
}
BENCHMARK(BM_SetBitmapTrueColour1024)->Unit(benchmark::kMillisecond);

void BM_MipTakeBitmapAndResample512(benchmark::State& state) {
    // Level 0 takes every second pixel of the photo in both directions, built before timing.
    TBitmap level0(kMipSide, kMipSide);
    for (std::int32_t y = 0; y < kMipSide; ++y)
        for (std::int32_t x = 0; x < kMipSide; ++x)
            level0.SetPixel(x, y, Photo().Pixel(x * 2, y * 2));
    TPaletteRef palette = GamePalette();
    TMipMapGraphic mip;
    mip.SetWidth(kMipSide);
    mip.SetHeight(kMipSide);
    mip.SetPalette256(palette.Get());
    for (auto _ : state) {
        mip.SetBitMaps(0, level0);
        mip.ResampleSubMips();
        // Reading level 3's pixels keeps the resample from being optimised away.
        benchmark::DoNotOptimize(mip.GetFlat(3).PixelData());
    }
    // Items count level 0 pixels only, 262,144 per iteration.
    state.SetItemsProcessed(state.iterations() * kMipSide * kMipSide);
}
BENCHMARK(BM_MipTakeBitmapAndResample512)->Unit(benchmark::kMillisecond);

// 2,000 thumbnail textures of 128 x 128 with all four levels, shown as the browser shows them.
std::vector<std::unique_ptr<TMipMapGraphic>> MakeThumbnails(TMy256Palette* palette) {
    std::vector<std::unique_ptr<TMipMapGraphic>> mips;
    for (int t = 0; t < kThumbnails; ++t) {
        // Each texture goes through a saved record and LoadFromStream rather than being given
        // bitmaps.
        TMipMapGraphic source;
        source.SetWidth(kThumbnailSide);
        source.SetHeight(kThumbnailSide);
        TMemoryStream record;
        source.SaveToStream(record);
        // Leaves the first 40 bytes of the record as saved and overwrites the rest with a pattern
        // shifted by t.
        std::uint8_t* pixels = record.Memory() + 40;
        for (std::int64_t i = 0; i < record.Size() - 40; ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 7 + t);
        auto mip = std::make_unique<TMipMapGraphic>();
        record.SetPosition(0);
        mip->LoadFromStream(record);
        mip->SetPalette256(palette);
        mip->ShowFirstSubMipOnly();
        mips.push_back(std::move(mip));
    }
    return mips;
}

void DrawThumbnails(std::vector<std::unique_ptr<TMipMapGraphic>>& mips, TCanvas& canvas) {
    constexpr std::int32_t kColumns = 8;
    for (std::size_t i = 0; i < mips.size(); ++i) {
        // Cells run from 0 to 63 and repeat: i = 70 gives cell 6, drawn at x = 768, y = 0.
        const auto cell = static_cast<std::int32_t>(i % (kColumns * kColumns));
        const std::int32_t x = cell % kColumns * kThumbnailSide, y = cell / kColumns * kThumbnailSide;
        mips[i]->Draw(canvas, TRect{x, y, x + kThumbnailSide, y + kThumbnailSide});
    }
}

void BM_ThumbnailsBuildAndDraw(benchmark::State& state) {
    TPaletteRef palette = GamePalette();
    TBitmap screen(8 * kThumbnailSide, 8 * kThumbnailSide);
    TBitmapCanvas canvas(screen);
    for (auto _ : state) {
        // Building and, below, destroying the thumbnails are untimed, so only the draw of
        // thumbnails never drawn before is measured.
        state.PauseTiming();
        auto mips = MakeThumbnails(palette.Get());
        state.ResumeTiming();
        DrawThumbnails(mips, canvas);
        state.PauseTiming();
        mips.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kThumbnails);
}
BENCHMARK(BM_ThumbnailsBuildAndDraw)->Unit(benchmark::kMillisecond);

void BM_ThumbnailsDrawAgain(benchmark::State& state) {
    TPaletteRef palette = GamePalette();
    TBitmap screen(8 * kThumbnailSide, 8 * kThumbnailSide);
    TBitmapCanvas canvas(screen);
    auto mips = MakeThumbnails(palette.Get());
    // One draw before timing, so the loop measures only repeated draws.
    DrawThumbnails(mips, canvas);
    std::vector<const TBitmap*> built;
    for (auto& mip : mips)
        built.push_back(&mip->GetBitMaps(0));
    for (auto _ : state)
        DrawThumbnails(mips, canvas);
    // A different address after the loop means a later draw replaced the level 0 bitmap. The run
    // is then reported as an error instead of a timing.
    for (std::size_t i = 0; i < mips.size(); ++i)
        if (&mips[i]->GetBitMaps(0) != built[i]) state.SkipWithError("a thumbnail bitmap was rebuilt");
    state.SetItemsProcessed(state.iterations() * kThumbnails);
}
BENCHMARK(BM_ThumbnailsDrawAgain)->Unit(benchmark::kMillisecond);

} // namespace
