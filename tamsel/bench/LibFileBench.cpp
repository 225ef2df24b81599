#include "bench/BenchFiles.h"
#include "bench/PeakHeap.h"
#include "library/LibBspFileUnit.h"
#include "library/LibWadFileUnit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

using namespace bench;

constexpr int kWadTextures = 4000;
constexpr int kBspTextures = 1000;

// Sides of the large textures: 256 x 256 to 512 x 512, as in libraries of terrain textures.
constexpr int kLargeTextures = 64;
std::int32_t LargeWidth(int index) {
    return index % 2 == 0 ? 512 : 256;
}
std::int32_t LargeHeight(int index) {
    return index % 4 < 2 ? 512 : 256;
}

// A level whose texture lump holds kBspTextures textures; the other lumps are filler of level-like sizes.
std::size_t MakeBsp(const fs::path& path) {
    const auto lumpLength = [](int lump) {
        return lump == 2 ? 4 + 4 * kBspTextures + kBspTextures * kMipSize : 40000 + 4096 * lump;
    };
    TOutFile out(path);
    TBytes header;
    AppendI32(header, 29);
    std::int32_t offset = 4 + 8 * 15;
    for (int lump = 0; lump < 15; ++lump) {
        AppendI32(header, offset);
        AppendI32(header, lumpLength(lump));
        offset += lumpLength(lump);
    }
    out.Write(header);
    for (int lump = 0; lump < 15; ++lump) {
        if (lump != 2) {
            TBytes filler(static_cast<std::size_t>(lumpLength(lump)));
            for (std::size_t i = 0; i < filler.size(); ++i)
                filler[i] = static_cast<std::uint8_t>(i ^ static_cast<std::size_t>(lump));
            out.Write(filler);
            continue;
        }
        TBytes table;
        AppendI32(table, kBspTextures);
        for (int i = 0; i < kBspTextures; ++i)
            AppendI32(table, 4 + 4 * kBspTextures + i * kMipSize);
        out.Write(table);
        for (int i = 0; i < kBspTextures; ++i)
            out.Write(MipTexture(i));
    }
    return out.Size();
}

std::unique_ptr<std::uint8_t[]> ReadAll(const fs::path& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = ::read(fd, data.get() + done, size - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return data;
}

// The input files, made once in a fresh temporary folder that is removed at exit.
struct TBenchFiles {
    fs::path Dir, Wad, Bsp, LargeWad;
    std::size_t WadSize = 0, BspSize = 0, LargeWadSize = 0;

    TBenchFiles() {
        Dir = MakeTemporaryFolder("tamsel-bench");
        Wad = Dir / "bench.wad";
        Bsp = Dir / "bench.bsp";
        LargeWad = Dir / "large.wad";
        WadSize = MakeWad(Wad, kWadTextures);
        BspSize = MakeBsp(Bsp);
        LargeWadSize = MakeWad(LargeWad, kLargeTextures, LargeWidth, LargeHeight);
    }
    ~TBenchFiles() {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
};

TBenchFiles& Files() {
    static TBenchFiles files;
    return files;
}

// While one of these benchmarks runs, freed memory stays with the process, and one untimed round before
// the timed ones makes the memory they need: handing out fresh pages costs a virtual machine so much, and
// so unevenly, that it would swamp both the floors and the library's work. The allocator's defaults come
// back afterwards for the other benchmarks of the binary.
class TKeepFreedMemory {
public:
    TKeepFreedMemory() {
        ::mallopt(M_MMAP_MAX, 0);
        ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    }
    ~TKeepFreedMemory() {
        ::mallopt(M_MMAP_MAX, 65536);
        ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
    TKeepFreedMemory(const TKeepFreedMemory&) = delete;
    TKeepFreedMemory& operator=(const TKeepFreedMemory&) = delete;
};

void SetBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// The floors of a load and a save, for the library of many textures (file:0), the level (file:1) and the
// library of large textures (file:2).
const fs::path& InputPath(const benchmark::State& state) {
    return state.range(0) == 0 ? Files().Wad : state.range(0) == 1 ? Files().Bsp : Files().LargeWad;
}
std::size_t InputSize(const benchmark::State& state) {
    return state.range(0) == 0   ? Files().WadSize
           : state.range(0) == 1 ? Files().BspSize
                                 : Files().LargeWadSize;
}

// The most memory one more run of load held at once, as a share of the file's size.
template <class TLoad> void CountPeakMemory(benchmark::State& state, std::size_t fileSize, TLoad load) {
    const std::int64_t before = HeapBytesNow();
    ResetHeapPeak();
    load();
    state.counters["peak_per_file_byte"] =
        static_cast<double>(HeapBytesPeak() - before) / static_cast<double>(fileSize);
}

// The file's bytes read into one new buffer.
void BM_FileReadRaw(benchmark::State& state) {
    const fs::path& path = InputPath(state);
    const std::size_t size = InputSize(state);
    TKeepFreedMemory keep;
    ReadAll(path, size);
    for (auto _ : state) {
        auto data = ReadAll(path, size);
        benchmark::DoNotOptimize(data.get());
    }
    CountPeakMemory(state, size, [&] { benchmark::DoNotOptimize(ReadAll(path, size).get()); });
    SetBytes(state, size);
}

// Like the library's save, the plain write goes to a temporary file that is synced and renamed over the
// target, so the two differ only in the work of the library.
void BM_FileWriteRaw(benchmark::State& state) {
    const std::size_t size = InputSize(state);
    TKeepFreedMemory keep;
    const auto data = ReadAll(InputPath(state), size);
    const fs::path target = Files().Dir / "raw-out";
    const fs::path temporary = Files().Dir / ".raw-out.tmp";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // In blocks of 1 MiB, which this machine writes faster than one call for the whole file.
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(fd, data.get() + done, std::min<std::size_t>(size - done, 1 << 20));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
        fs::rename(temporary, target);
    }
    SetBytes(state, size);
}

void LoadWad(benchmark::State& state, const fs::path& path, std::size_t size) {
    TKeepFreedMemory keep;
    TQuickWadFile().LoadFromFile(path.string());
    std::size_t entries = 0;
    for (auto _ : state) {
        TQuickWadFile wad;
        wad.LoadFromFile(path.string());
        entries = wad.Entries.Count();
    }
    CountPeakMemory(state, size, [&] { TQuickWadFile().LoadFromFile(path.string()); });
    state.counters["entries"] = static_cast<double>(entries);
    SetBytes(state, size);
}

// 4000 textures of 128 x 128 (file:0 of the floors).
void BM_WadLoad(benchmark::State& state) {
    LoadWad(state, Files().Wad, Files().WadSize);
}

// 64 textures of 256 x 256 to 512 x 512 (file:2 of the floors).
void BM_WadLoadLargeEntries(benchmark::State& state) {
    LoadWad(state, Files().LargeWad, Files().LargeWadSize);
}

void BM_WadSave(benchmark::State& state) {
    const TBenchFiles& files = Files();
    TKeepFreedMemory keep;
    TQuickWadFile wad;
    wad.LoadFromFile(files.Wad.string());
    const std::string target = (files.Dir / "out.wad").string();
    wad.SaveToFile(target);
    for (auto _ : state)
        wad.SaveToFile(target);
    SetBytes(state, files.WadSize);
}

void BM_BspLoad(benchmark::State& state) {
    const TBenchFiles& files = Files();
    TKeepFreedMemory keep;
    TQuickBspFile().LoadFromFile(files.Bsp.string());
    std::size_t entries = 0;
    for (auto _ : state) {
        TQuickBspFile bsp;
        bsp.LoadFromFile(files.Bsp.string());
        entries = bsp.Entries.Count();
    }
    CountPeakMemory(state, files.BspSize, [&] { TQuickBspFile().LoadFromFile(files.Bsp.string()); });
    state.counters["entries"] = static_cast<double>(entries);
    SetBytes(state, files.BspSize);
}

void BM_BspSave(benchmark::State& state) {
    const TBenchFiles& files = Files();
    TKeepFreedMemory keep;
    TQuickBspFile bsp;
    bsp.LoadFromFile(files.Bsp.string());
    const std::string target = (files.Dir / "out.bsp").string();
    bsp.SaveToFile(target);
    for (auto _ : state)
        bsp.SaveToFile(target);
    SetBytes(state, files.BspSize);
}

} // namespace

BENCHMARK(BM_FileReadRaw)
    ->ArgName("file")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FileWriteRaw)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WadLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WadLoadLargeEntries)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WadSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BspLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BspSave)->Unit(benchmark::kMillisecond)->UseRealTime();
