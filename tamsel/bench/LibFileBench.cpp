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

namespace fs = std::filesystem;

constexpr int kWadTextures = 4000;
constexpr int kBspTextures = 1000;
constexpr std::int32_t kSide = 128;
constexpr std::int32_t kMipSize =
    40 + kSide * kSide + (kSide / 2) * (kSide / 2) + (kSide / 4) * (kSide / 4) + (kSide / 8) * (kSide / 8);

using TBytes = std::vector<std::uint8_t>;

void AppendI32(TBytes& bytes, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendName16(TBytes& bytes, const std::string& name) {
    for (std::size_t i = 0; i < 16; ++i) bytes.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

std::string TextureName(int index) {
    char name[17];
    std::snprintf(name, sizeof name, "tex%05d", index);
    return name;
}

// A mip texture with its three smaller levels; 128 x 128 gives kMipSize (21,800) bytes.
TBytes MipTexture(int index, std::int32_t width = kSide, std::int32_t height = kSide) {
    TBytes bytes;
    AppendName16(bytes, TextureName(index));
    AppendI32(bytes, width);
    AppendI32(bytes, height);
    std::int32_t offset = 40;
    for (int level = 0; level < 4; ++level) {
        AppendI32(bytes, offset);
        offset += (width >> level) * (height >> level);
    }
    for (std::int32_t i = 40; i < offset; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 31 + index));
    return bytes;
}

// Sides of the large textures: 256 x 256 to 512 x 512, as in libraries of terrain textures.
constexpr int kLargeTextures = 64;
std::int32_t LargeWidth(int index) { return index % 2 == 0 ? 512 : 256; }
std::int32_t LargeHeight(int index) { return index % 4 < 2 ? 512 : 256; }

// Writes a file piece by piece, so that making the inputs does not raise the process's peak memory.
class TOutFile {
public:
    explicit TOutFile(const fs::path& path) : FFile(std::fopen(path.c_str(), "wb")) {
        if (!FFile) throw std::runtime_error("cannot create " + path.string());
    }
    ~TOutFile() { std::fclose(FFile); }
    TOutFile(const TOutFile&) = delete;
    TOutFile& operator=(const TOutFile&) = delete;

    void Write(const TBytes& bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size()) throw std::runtime_error("write failed");
        FSize += bytes.size();
    }
    std::size_t Size() const { return FSize; }

private:
    std::FILE* FFile;
    std::size_t FSize = 0;
};

std::size_t MakeWad(const fs::path& path) {
    TOutFile out(path);
    TBytes header = {'W', 'A', 'D', '2'};
    AppendI32(header, kWadTextures);
    AppendI32(header, 12 + kWadTextures * kMipSize);
    out.Write(header);
    for (int i = 0; i < kWadTextures; ++i) out.Write(MipTexture(i));
    TBytes directory;
    for (int i = 0; i < kWadTextures; ++i) {
        AppendI32(directory, 12 + i * kMipSize);
        AppendI32(directory, kMipSize);
        AppendI32(directory, kMipSize);
        for (std::uint8_t b : {std::uint8_t{'D'}, std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{0xFF}})
            directory.push_back(b);
        AppendName16(directory, TextureName(i));
    }
    out.Write(directory);
    return out.Size();
}

std::size_t MakeLargeWad(const fs::path& path) {
    TOutFile out(path);
    std::vector<std::int32_t> positions, sizes;
    std::int32_t at = 12;
    for (int i = 0; i < kLargeTextures; ++i) {
        positions.push_back(at);
        sizes.push_back(static_cast<std::int32_t>(MipTexture(i, LargeWidth(i), LargeHeight(i)).size()));
        at += sizes.back();
    }
    TBytes header = {'W', 'A', 'D', '2'};
    AppendI32(header, kLargeTextures);
    AppendI32(header, at);
    out.Write(header);
    for (int i = 0; i < kLargeTextures; ++i) out.Write(MipTexture(i, LargeWidth(i), LargeHeight(i)));
    TBytes directory;
    for (int i = 0; i < kLargeTextures; ++i) {
        AppendI32(directory, positions[static_cast<std::size_t>(i)]);
        AppendI32(directory, sizes[static_cast<std::size_t>(i)]);
        AppendI32(directory, sizes[static_cast<std::size_t>(i)]);
        for (std::uint8_t b : {std::uint8_t{'D'}, std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{0xFF}})
            directory.push_back(b);
        AppendName16(directory, TextureName(i));
    }
    out.Write(directory);
    return out.Size();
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
            for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<std::uint8_t>(i ^ static_cast<std::size_t>(lump));
            out.Write(filler);
            continue;
        }
        TBytes table;
        AppendI32(table, kBspTextures);
        for (int i = 0; i < kBspTextures; ++i) AppendI32(table, 4 + 4 * kBspTextures + i * kMipSize);
        out.Write(table);
        for (int i = 0; i < kBspTextures; ++i) out.Write(MipTexture(i));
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
        std::string pattern = (fs::temp_directory_path() / "tamsel-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        Dir = pattern;
        Wad = Dir / "bench.wad";
        Bsp = Dir / "bench.bsp";
        LargeWad = Dir / "large.wad";
        WadSize = MakeWad(Wad);
        BspSize = MakeBsp(Bsp);
        LargeWadSize = MakeLargeWad(LargeWad);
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
    return state.range(0) == 0 ? Files().WadSize : state.range(0) == 1 ? Files().BspSize : Files().LargeWadSize;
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
    for (auto _ : state) wad.SaveToFile(target);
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
    for (auto _ : state) bsp.SaveToFile(target);
    SetBytes(state, files.BspSize);
}

} // namespace

BENCHMARK(BM_FileReadRaw)->ArgName("file")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileWriteRaw)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WadLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WadLoadLargeEntries)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WadSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BspLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BspSave)->Unit(benchmark::kMillisecond)->UseRealTime();
