#pragma once

#include "library/LibFileUnit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Test-only builders of WAD2 and BSP files in memory, written independently of the library's writers.
namespace libfile_test {

using TBytes = std::vector<std::uint8_t>;

inline void PutI32(TBytes& bytes, std::size_t at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::int32_t GetI32(const TBytes& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = (v << 8) | bytes.at(at + i);
    return static_cast<std::int32_t>(v);
}

inline void AppendI32(TBytes& bytes, std::int32_t value) {
    bytes.resize(bytes.size() + 4);
    PutI32(bytes, bytes.size() - 4, value);
}

// The bytes of an entry's own data stream, or none when the library has no such entry.
inline TBytes DataOf(TLibFile& lib, const std::string& id) {
    TMemoryStream* stream = lib.GetStream(id);
    if (!stream) return {};
    return {stream->Bytes().begin(), stream->Bytes().end()};
}

inline void AppendBytes(TBytes& bytes, const TBytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// A 16-byte name field: the name's characters, then zero bytes.
inline void AppendName16(TBytes& bytes, const std::string& name) {
    for (std::size_t i = 0; i < 16; ++i)
        bytes.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

inline TBytes Filled(std::size_t count, std::uint8_t first) {
    TBytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// A mip texture record: 16-byte name, width, height, four level offsets, then the four levels' pixels.
inline TBytes MipTexture(const std::string& name, std::int32_t width, std::int32_t height,
                         std::uint8_t fill = 7) {
    TBytes bytes;
    AppendName16(bytes, name);
    AppendI32(bytes, width);
    AppendI32(bytes, height);
    std::int32_t offset = 40;
    for (int level = 0; level < 4; ++level) {
        AppendI32(bytes, offset);
        offset += (width >> level) * (height >> level);
    }
    bytes.resize(static_cast<std::size_t>(offset), fill);
    return bytes;
}

struct TWadItem {
    std::string Name;
    char Type;
    TBytes Data;
};

// Offsets of a directory record's fields.
constexpr std::size_t kRecPos = 0, kRecSize = 4, kRecUSize = 8, kRecType = 12, kRecComp = 13, kRecName = 16;

// A WAD2 file laid out as a careful writer would: header, data at multiples of 4, then the directory.
// Returns the bytes; the directory starts at GetI32(bytes, 8).
inline TBytes BuildWad(const std::vector<TWadItem>& items) {
    TBytes bytes = {'W', 'A', 'D', '2'};
    AppendI32(bytes, static_cast<std::int32_t>(items.size()));
    AppendI32(bytes, 0);
    std::vector<std::int32_t> positions;
    for (const TWadItem& item : items) {
        positions.push_back(static_cast<std::int32_t>(bytes.size()));
        AppendBytes(bytes, item.Data);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    PutI32(bytes, 8, static_cast<std::int32_t>(bytes.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto size = static_cast<std::int32_t>(items[i].Data.size());
        AppendI32(bytes, positions[i]);
        AppendI32(bytes, size);
        AppendI32(bytes, size);
        bytes.push_back(static_cast<std::uint8_t>(items[i].Type));
        bytes.push_back(0);
        bytes.push_back(0);
        bytes.push_back(0);
        AppendName16(bytes, items[i].Name);
    }
    return bytes;
}

inline std::size_t WadRecordAt(const TBytes& wad, std::size_t index) {
    return static_cast<std::size_t>(GetI32(wad, 8)) + 32 * index;
}

constexpr int kLumpCount = 15;
constexpr int kTextureLump = 2;
constexpr std::size_t kBspHeaderSize = 4 + 8 * kLumpCount;

inline std::size_t LumpOffsetAt(int lump) {
    return 4 + 8 * static_cast<std::size_t>(lump);
}
inline std::size_t LumpLengthAt(int lump) {
    return 8 + 8 * static_cast<std::size_t>(lump);
}

using TLumps = std::array<TBytes, kLumpCount>;

// A texture lump from a slot offset table and the bytes that follow it.
inline TBytes TextureLump(const std::vector<std::int32_t>& offsets, const TBytes& data) {
    TBytes bytes;
    AppendI32(bytes, static_cast<std::int32_t>(offsets.size()));
    for (std::int32_t offset : offsets)
        AppendI32(bytes, offset);
    AppendBytes(bytes, data);
    return bytes;
}

// A texture lump whose slots hold the given textures back to back; an empty texture is a slot marked -1.
inline TBytes TextureLumpOf(const std::vector<TBytes>& textures) {
    std::vector<std::int32_t> offsets;
    TBytes data;
    auto running = static_cast<std::int32_t>(4 + 4 * textures.size());
    for (const TBytes& texture : textures) {
        offsets.push_back(texture.empty() ? -1 : running + static_cast<std::int32_t>(data.size()));
        AppendBytes(data, texture);
    }
    return TextureLump(offsets, data);
}

// Lumps other than the texture lump hold recognisable bytes of assorted sizes (some not multiples of 4).
inline TLumps SampleLumps(const TBytes& textureLump) {
    TLumps lumps;
    for (int i = 0; i < kLumpCount; ++i)
        lumps[static_cast<std::size_t>(i)] =
            Filled(static_cast<std::size_t>(i * 7 % 13) * 3, static_cast<std::uint8_t>(16 * i));
    lumps[kTextureLump] = textureLump;
    return lumps;
}

// A version 29 level whose lumps are stored in the given order (by default in index order).
inline TBytes BuildBsp(const TLumps& lumps, std::vector<int> order = {}, std::int32_t version = 29) {
    if (order.empty())
        for (int i = 0; i < kLumpCount; ++i)
            order.push_back(i);
    TBytes bytes(kBspHeaderSize, 0);
    PutI32(bytes, 0, version);
    for (int lump : order) {
        const TBytes& data = lumps[static_cast<std::size_t>(lump)];
        PutI32(bytes, LumpOffsetAt(lump), static_cast<std::int32_t>(bytes.size()));
        PutI32(bytes, LumpLengthAt(lump), static_cast<std::int32_t>(data.size()));
        AppendBytes(bytes, data);
    }
    return bytes;
}

// The bytes of a level as the library writes it: the header, then the lumps in index order, each at the next
// multiple of 4 after zero bytes, then what follows (a BSPX block or other data) at the next multiple of 4.
inline TBytes AlignedBsp(const TLumps& lumps, const TBytes& after = {}) {
    TBytes bytes(kBspHeaderSize, 0);
    PutI32(bytes, 0, 29);
    for (int lump = 0; lump < kLumpCount; ++lump) {
        const TBytes& data = lumps[static_cast<std::size_t>(lump)];
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        PutI32(bytes, LumpOffsetAt(lump), static_cast<std::int32_t>(bytes.size()));
        PutI32(bytes, LumpLengthAt(lump), static_cast<std::int32_t>(data.size()));
        AppendBytes(bytes, data);
    }
    if (!after.empty()) {
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        AppendBytes(bytes, after);
    }
    return bytes;
}

struct TBspxItem {
    std::string Name;
    TBytes Data;
};

// A BSPX block that starts at file offset at: "BSPX", the count, 24-byte names with offsets from the start
// of the file and lengths, then the lumps' data, each at a multiple of 4.
inline TBytes BspxBlock(std::size_t at, const std::vector<TBspxItem>& items) {
    TBytes block = {'B', 'S', 'P', 'X'};
    AppendI32(block, static_cast<std::int32_t>(items.size()));
    TBytes data;
    std::size_t next = at + 8 + 32 * items.size();
    for (const TBspxItem& item : items) {
        for (std::size_t i = 0; i < 24; ++i)
            block.push_back(i < item.Name.size() ? static_cast<std::uint8_t>(item.Name[i]) : 0);
        while (next % 4 != 0) {
            ++next;
            data.push_back(0);
        }
        AppendI32(block, static_cast<std::int32_t>(next));
        AppendI32(block, static_cast<std::int32_t>(item.Data.size()));
        AppendBytes(data, item.Data);
        next += item.Data.size();
    }
    AppendBytes(block, data);
    return block;
}

inline TBytes LumpOf(const TBytes& bsp, int lump) {
    const auto offset = static_cast<std::size_t>(GetI32(bsp, LumpOffsetAt(lump)));
    const auto length = static_cast<std::size_t>(GetI32(bsp, LumpLengthAt(lump)));
    return TBytes(bsp.begin() + static_cast<std::ptrdiff_t>(offset),
                  bsp.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

} // namespace libfile_test
