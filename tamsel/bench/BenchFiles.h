#pragma once

// Input files of the benchmarks, made in code so that they need no sample files.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace bench {

namespace fs = std::filesystem;

using TBytes = std::vector<std::uint8_t>;

constexpr std::int32_t kSide = 128;
// A 128 x 128 mip texture with its three smaller levels: 21,800 bytes.
constexpr std::int32_t kMipSize =
    40 + kSide * kSide + (kSide / 2) * (kSide / 2) + (kSide / 4) * (kSide / 4) + (kSide / 8) * (kSide / 8);

inline void AppendI32(TBytes& bytes, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void AppendName16(TBytes& bytes, const std::string& name) {
    for (std::size_t i = 0; i < 16; ++i)
        bytes.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

inline std::string TextureName(int index) {
    char name[17];
    std::snprintf(name, sizeof name, "tex%05d", index);
    return name;
}

// A mip texture with its three smaller levels.
inline TBytes MipTexture(int index, std::int32_t width = kSide, std::int32_t height = kSide) {
    TBytes bytes;
    AppendName16(bytes, TextureName(index));
    AppendI32(bytes, width);
    AppendI32(bytes, height);
    std::int32_t offset = 40;
    for (int level = 0; level < 4; ++level) {
        AppendI32(bytes, offset);
        offset += (width >> level) * (height >> level);
    }
    for (std::int32_t i = 40; i < offset; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 31 + index));
    return bytes;
}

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
        if (std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size())
            throw std::runtime_error("write failed");
        FSize += bytes.size();
    }
    std::size_t Size() const { return FSize; }

private:
    std::FILE* FFile;
    std::size_t FSize = 0;
};

// A WAD2 library of count mip textures, texture i of the sides given for it; returns the file's size.
inline std::size_t MakeWad(
    const fs::path& path, int count,
    const std::function<std::int32_t(int)>& width = [](int) { return kSide; },
    const std::function<std::int32_t(int)>& height = [](int) { return kSide; }) {
    TOutFile out(path);
    std::vector<std::int32_t> positions, sizes;
    std::int32_t at = 12;
    for (int i = 0; i < count; ++i) {
        const std::int32_t w = width(i), h = height(i);
        positions.push_back(at);
        sizes.push_back(40 + w * h + (w / 2) * (h / 2) + (w / 4) * (h / 4) + (w / 8) * (h / 8));
        at += sizes.back();
    }
    TBytes header = {'W', 'A', 'D', '2'};
    AppendI32(header, count);
    AppendI32(header, at);
    out.Write(header);
    for (int i = 0; i < count; ++i)
        out.Write(MipTexture(i, width(i), height(i)));
    TBytes directory;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        AppendI32(directory, positions[i]);
        AppendI32(directory, sizes[i]);
        AppendI32(directory, sizes[i]);
        for (std::uint8_t b : {std::uint8_t{'D'}, std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{0xFF}})
            directory.push_back(b);
        AppendName16(directory, TextureName(static_cast<int>(i)));
    }
    out.Write(directory);
    return out.Size();
}

// A fresh folder under the system's temporary one, its name starting with prefix.
inline fs::path MakeTemporaryFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

} // namespace bench
