#include "library/LibBspFileUnit.h"
#include "library/LibWadFileUnit.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWadTextures = 4000;
constexpr int kBspTextures = 1000;
constexpr std::int32_t kSide = 128;

using TBytes = std::vector<std::uint8_t>;

void AppendI32(TBytes& bytes, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutI32(TBytes& bytes, std::size_t at, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string TextureName(int index)
{
    char name[17];
    std::snprintf(name, sizeof name, "tex%05d", index);
    return name;
}

// A 128 x 128 mip texture with its three smaller levels: 21,800 bytes.
void AppendMipTexture(TBytes& bytes, const std::string& name, int seed)
{
    for (std::size_t i = 0; i < 16; ++i)
        bytes.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    AppendI32(bytes, kSide);
    AppendI32(bytes, kSide);
    std::int32_t offset = 40;
    for (int level = 0; level < 4; ++level) {
        AppendI32(bytes, offset);
        offset += (kSide >> level) * (kSide >> level);
    }
    for (std::int32_t i = 40; i < offset; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 31 + seed));
}

TBytes MakeWad()
{
    TBytes bytes = {'W', 'A', 'D', '2'};
    AppendI32(bytes, kWadTextures);
    AppendI32(bytes, 0);
    std::vector<std::int32_t> positions;
    for (int i = 0; i < kWadTextures; ++i) {
        positions.push_back(static_cast<std::int32_t>(bytes.size()));
        AppendMipTexture(bytes, TextureName(i), i);
    }
    PutI32(bytes, 8, static_cast<std::int32_t>(bytes.size()));
    for (int i = 0; i < kWadTextures; ++i) {
        const std::int32_t size = positions[1] - positions[0];
        AppendI32(bytes, positions[static_cast<std::size_t>(i)]);
        AppendI32(bytes, size);
        AppendI32(bytes, size);
        for (std::uint8_t b : {std::uint8_t{'D'}, std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{0xFF}})
            bytes.push_back(b);
        const std::string name = TextureName(i);
        for (std::size_t c = 0; c < 16; ++c)
            bytes.push_back(c < name.size() ? static_cast<std::uint8_t>(name[c]) : 0);
    }
    return bytes;
}

// A level whose texture lump holds kBspTextures textures; the other lumps are filler of level-like sizes.
TBytes MakeBsp()
{
    TBytes textures;
    AppendI32(textures, kBspTextures);
    const std::size_t table = textures.size();
    textures.resize(table + 4 * kBspTextures);
    for (int i = 0; i < kBspTextures; ++i) {
        PutI32(textures, table + 4 * static_cast<std::size_t>(i), static_cast<std::int32_t>(textures.size()));
        AppendMipTexture(textures, TextureName(i), i);
    }
    TBytes bytes(4 + 8 * 15, 0);
    PutI32(bytes, 0, 29);
    for (int lump = 0; lump < 15; ++lump) {
        const std::size_t start = bytes.size();
        if (lump == 2) {
            bytes.insert(bytes.end(), textures.begin(), textures.end());
        } else {
            const std::size_t length = 40000 + 4096 * static_cast<std::size_t>(lump);
            for (std::size_t i = 0; i < length; ++i)
                bytes.push_back(static_cast<std::uint8_t>(i ^ static_cast<std::size_t>(lump)));
        }
        PutI32(bytes, 4 + 8 * static_cast<std::size_t>(lump), static_cast<std::int32_t>(start));
        PutI32(bytes, 8 + 8 * static_cast<std::size_t>(lump), static_cast<std::int32_t>(bytes.size() - start));
    }
    return bytes;
}

void WriteAll(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path.string());
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string());
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    ::close(fd);
}

std::unique_ptr<std::uint8_t[]> ReadAll(const fs::path& path, std::size_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.string());
    size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
    ::lseek(fd, 0, SEEK_SET);
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data.get() + done, size - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return data;
}

// The two input files, made once in a fresh temporary folder that is removed at exit.
struct TBenchFiles {
    fs::path Dir, Wad, Bsp;
    std::size_t WadSize = 0, BspSize = 0;

    TBenchFiles()
    {
        std::string pattern = (fs::temp_directory_path() / "tamsel-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        Dir = pattern;
        Wad = Dir / "bench.wad";
        Bsp = Dir / "bench.bsp";
        const TBytes wad = MakeWad();
        WriteAll(Wad, wad.data(), wad.size());
        WadSize = wad.size();
        const TBytes bsp = MakeBsp();
        WriteAll(Bsp, bsp.data(), bsp.size());
        BspSize = bsp.size();
    }
    ~TBenchFiles()
    {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
};

TBenchFiles& Files()
{
    static TBenchFiles files;
    return files;
}

}  // namespace

namespace {

void BM_FileReadRaw(benchmark::State& state) {
    const TBenchFiles& files = Files();
    for (auto _ : state) {
        std::size_t size = 0;
        auto data = ReadAll(files.Wad, size);
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.WadSize));
}

// Like the library's save, the plain write goes to a temporary file that is synced and renamed over the
// target, so the two differ only in the work of the library.
void BM_FileWriteRaw(benchmark::State& state) {
    const TBenchFiles& files = Files();
    std::size_t size = 0;
    const auto data = ReadAll(files.Wad, size);
    const fs::path target = files.Dir / "raw-out.wad";
    const fs::path temporary = files.Dir / ".raw-out.wad.tmp";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(fd, data.get() + done, size - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
        fs::rename(temporary, target);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_WadLoad(benchmark::State& state) {
    const TBenchFiles& files = Files();
    for (auto _ : state) {
        TQuickWadFile wad;
        wad.LoadFromFile(files.Wad.string());
        benchmark::DoNotOptimize(wad.Entries.Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.WadSize));
}

void BM_WadSave(benchmark::State& state) {
    const TBenchFiles& files = Files();
    TQuickWadFile wad;
    wad.LoadFromFile(files.Wad.string());
    const std::string target = (files.Dir / "out.wad").string();
    for (auto _ : state) wad.SaveToFile(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.WadSize));
}

void BM_BspLoad(benchmark::State& state) {
    const TBenchFiles& files = Files();
    for (auto _ : state) {
        TQuickBspFile bsp;
        bsp.LoadFromFile(files.Bsp.string());
        benchmark::DoNotOptimize(bsp.Entries.Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.BspSize));
}

void BM_BspSave(benchmark::State& state) {
    const TBenchFiles& files = Files();
    TQuickBspFile bsp;
    bsp.LoadFromFile(files.Bsp.string());
    const std::string target = (files.Dir / "out.bsp").string();
    for (auto _ : state) bsp.SaveToFile(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.BspSize));
}

} // namespace

BENCHMARK(BM_FileReadRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileWriteRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WadLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WadSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BspLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BspSave)->Unit(benchmark::kMillisecond)->UseRealTime();
