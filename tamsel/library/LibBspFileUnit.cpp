#include "library/LibBspFileUnit.h"

#include "platform/CheckedArithmetic.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 4 + 8 * kBspLumpCount;
constexpr std::int32_t kMaxTextures = 1024;
// The smallest texture lump a level is loaded with: the loader refuses shorter ones.
constexpr std::size_t kMinTextureLump = 40;

std::int32_t GetI32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

void PutI32(std::uint8_t* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void ReadHeader(const std::uint8_t* p, TBspHeader& header) {
    header.Version = GetI32(p);
    for (std::size_t i = 0; i < kBspLumpCount; ++i) {
        header.Lumps[i].Offset = GetI32(p + 4 + 8 * i);
        header.Lumps[i].Length = GetI32(p + 8 + 8 * i);
    }
}

void WriteHeader(std::uint8_t* p, const TBspHeader& header) {
    PutI32(p, header.Version);
    for (std::size_t i = 0; i < kBspLumpCount; ++i) {
        PutI32(p + 4 + 8 * i, header.Lumps[i].Offset);
        PutI32(p + 8 + 8 * i, header.Lumps[i].Length);
    }
}

[[noreturn]] void LoadError(const std::string& detail) {
    throw Exception("TQuickBspFile.LoadFromStream error : " + detail);
}

// The slots of a texture lump, each as its data's extent within the lump; a slot without texture has none.
struct TSlot {
    bool HasData = false;
    std::size_t Begin = 0, End = 0;
};

// Reads the slot table of the texture lump of the given length, which starts at the stream's position.
std::vector<TSlot> ReadSlots(TStream& stream, std::int64_t length) {
    std::uint8_t countBytes[4];
    stream.ReadBuffer(countBytes, sizeof countBytes);
    const std::int32_t count = GetI32(countBytes);
    if (count > kMaxTextures) LoadError("NumberOfTextures > 1024 - unable to handle.");
    if (count < 0) LoadError("NumberOfTextures < 0 - unable to handle.");
    const auto n = static_cast<std::size_t>(count);
    if (4 + 4 * static_cast<std::int64_t>(n) > length) throw EReadError();
    std::vector<std::uint8_t> table(4 * n);
    stream.ReadBuffer(table.data(), table.size());

    // Slot offsets with -1 taken as 0 (no texture), followed by the lump's length.
    std::vector<std::int64_t> offsets(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t offset = GetI32(table.data() + 4 * i);
        if (offset < -1 || offset > length) throw EReadError();
        offsets[i] = offset == -1 ? 0 : offset;
    }
    offsets[n] = length;

    // A texture's data end where the next texture up begins, or at the end of the lump: the writer puts -1
    // wherever a slot has no texture, also after a texture, and other tools order textures freely. A texture
    // whose next texture slot has the same offset is empty, as the writer saves an empty texture.
    std::vector<std::int64_t> sorted(offsets.begin(), offsets.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<TSlot> slots(n);
    std::int64_t nextTexture = -1;  // offset of the nearest later slot with a texture
    for (std::size_t i = n; i-- > 0;) {
        const std::int64_t begin = offsets[i];
        if (begin == 0) continue;
        std::int64_t end = begin;
        if (nextTexture != begin) {
            const auto up = std::upper_bound(sorted.begin(), sorted.end(), begin);
            end = up == sorted.end() ? length : *up;
        }
        slots[i] = {true, static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
        nextTexture = begin;
    }
    return slots;
}

// Gives the entry of every slot with data its bytes from the texture lump, which starts at lumpStart.
void ReadTextures(TStream& stream, std::int64_t lumpStart, const std::vector<TSlot>& slots,
                  TLibFileEntryInfoList& entries) {
    // Textures are read in the order of their data through a window of the stream, so that many textures
    // cost a few large reads and the lump is never held whole beside them.
    constexpr std::size_t kWindow = 1 << 20;
    std::vector<std::size_t> byPosition;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].HasData) byPosition.push_back(i);
    std::stable_sort(byPosition.begin(), byPosition.end(),
                     [&](std::size_t a, std::size_t b) { return slots[a].Begin < slots[b].Begin; });

    std::vector<std::uint8_t> window;
    std::size_t windowStart = 0, lumpEnd = 0;
    for (const TSlot& slot : slots) lumpEnd = std::max(lumpEnd, slot.End);
    for (std::size_t i : byPosition) {
        const TSlot& slot = slots[i];
        auto* entry = static_cast<TBspMipEntryInfo*>(entries[i]);
        const std::size_t size = slot.End - slot.Begin;
        if (size > kWindow / 2) {
            entry->Stream->SetSize(static_cast<std::int64_t>(size));
            stream.SetPosition(lumpStart + static_cast<std::int64_t>(slot.Begin));
            stream.ReadBuffer(entry->Stream->Memory(), size);
        } else if (size > 0) {
            if (slot.Begin < windowStart || slot.End > windowStart + window.size()) {
                windowStart = slot.Begin;
                window.resize(std::min(kWindow, lumpEnd - slot.Begin));
                stream.SetPosition(lumpStart + static_cast<std::int64_t>(slot.Begin));
                stream.ReadBuffer(window.data(), window.size());
            }
            entry->Stream = std::make_shared<TMemoryStream>(
                std::span<const std::uint8_t>(window).subspan(slot.Begin - windowStart, size));
        }
        const std::span<const std::uint8_t> data = entry->Stream->Bytes();
        const auto name = data.first(std::min<std::size_t>(16, data.size()));
        entry->Id.assign(name.begin(), std::find(name.begin(), name.end(), std::uint8_t{0}));
        entry->Size = static_cast<std::int32_t>(data.size());
    }
}

} // namespace

void TBspMipEntryInfo::Assign(const TPersistent* source) {
    if (const auto* info = dynamic_cast<const TBspMipEntryInfo*>(source)) {
        Stream = info->Stream;
        TLibFileEntryInfo::Assign(source);
        return;
    }
    TPersistent::Assign(source);
}

TQuickBspFile::~TQuickBspFile() { ClearAll(); }

void TQuickBspFile::ClearAll() {
    Lumps.FreeItems();
    Clear();
}

TMemoryStream* TQuickBspFile::GetStream(const std::string& id) {
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0) return nullptr;
    TMemoryStream* stream = static_cast<TBspMipEntryInfo*>(Entries[static_cast<std::size_t>(index)])->Stream.get();
    stream->SetPosition(0);
    return stream;
}

void TQuickBspFile::Replace(const std::string& id, std::int32_t entryType, std::unique_ptr<TMemoryStream>& stream) {
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0) throw Exception("TQucikBspFile.Replace error : File does not contains an entry with id : " + id);
    if (entryType != etMipMap) throw Exception("TQucikBspFile.Replace error : Can only replace with entries of type MipMap");
    const auto size = RangeCast<std::int32_t>(stream->Size());
    auto* entry = static_cast<TBspMipEntryInfo*>(Entries[static_cast<std::size_t>(index)]);
    entry->Size = size;
    entry->Id = id;
    entry->EntryType = etMipMap;
    entry->Stream = std::move(stream);
}

void TQuickBspFile::LoadFromStream(TStream& stream) {
    ClearAll();
    const std::int64_t base = stream.Position();
    std::int64_t furthest = base;
    try {
        std::uint8_t header[kHeaderSize];
        stream.ReadBuffer(header, sizeof header);
        ReadHeader(header, Header);
        if (Header.Version != kBspVersion)
            LoadError("Wrong bsp version, expected version " + std::to_string(kBspVersion) + " found " +
                      std::to_string(Header.Version));
        if (Header.Lumps[kBspTextureLump].Length < static_cast<std::int32_t>(kMinTextureLump))
            LoadError("BSP file does not contain texture info");

        const std::int64_t streamSize = stream.Size();
        for (int i = 0; i < kBspLumpCount; ++i) {
            const TBspHeader::TLump& lump = Header.Lumps[static_cast<std::size_t>(i)];
            auto data = std::make_unique<TMemoryStream>();
            if (lump.Length != 0) {
                if (lump.Offset < 0 || lump.Length < 0)
                    LoadError("Negative offset or length of lump " + std::to_string(i));
                if (base + lump.Offset > streamSize || lump.Length > streamSize - (base + lump.Offset))
                    throw EReadError();
                // The texture lump is rebuilt from the entries on saving: its bytes go straight to them.
                if (i != kBspTextureLump) {
                    data->SetSize(lump.Length);
                    stream.SetPosition(base + lump.Offset);
                    stream.ReadBuffer(data->Memory(), static_cast<std::size_t>(lump.Length));
                }
                furthest = std::max(furthest, base + lump.Offset + lump.Length);
            } else if (lump.Offset >= 0 && base + lump.Offset <= streamSize) {
                furthest = std::max(furthest, base + lump.Offset);
            }
            Lumps.Add(std::move(data));
        }

        const TBspHeader::TLump& textures = Header.Lumps[kBspTextureLump];
        stream.SetPosition(base + textures.Offset);
        const std::vector<TSlot> slots = ReadSlots(stream, textures.Length);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            auto entry = std::make_unique<TBspMipEntryInfo>();
            entry->Stream = std::make_shared<TMemoryStream>();
            if (slots[i].HasData) {
                entry->EntryType = etMipMap;
            } else {
                entry->Id = "dummy_entry";
                entry->EntryType = etUnknown;
            }
            Entries.Add(std::move(entry));
        }
        ReadTextures(stream, base + textures.Offset, slots, Entries);
    } catch (...) {
        ClearAll();
        stream.SetPosition(base);
        throw;
    }
    stream.SetPosition(furthest);
}

void TQuickBspFile::SaveToStream(TStream& stream) {
    const std::int64_t base = stream.Position();
    try {
        if (Lumps.Count() != kBspLumpCount) throw Exception("TQuickBspFile.SaveToStream error : No level loaded");
        TBspHeader header = Header;
        std::uint8_t bytes[kHeaderSize];
        WriteHeader(bytes, header);

        // Many textures go to a file in large writes; positions are counted here for the same reason.
        std::int64_t total = kHeaderSize + static_cast<std::int64_t>(kMinTextureLump) + 4 * static_cast<std::int64_t>(Entries.Count());
        for (std::size_t i = 0; i < Lumps.Count(); ++i) total += Lumps[i]->Size();
        for (std::size_t e = 0; e < Entries.Count(); ++e) total += Entries[e]->Size;
        TWriter writer(stream, static_cast<std::size_t>(std::min<std::int64_t>(total, 1 << 20)));
        writer.Write(bytes, sizeof bytes);
        std::int64_t offset = kHeaderSize;
        for (int i = 0; i < kBspLumpCount; ++i) {
            TBspHeader::TLump& lump = header.Lumps[static_cast<std::size_t>(i)];
            lump.Offset = RangeCast<std::int32_t>(offset);
            if (i != kBspTextureLump) {
                const std::span<const std::uint8_t> data = Lumps[static_cast<std::size_t>(i)]->Bytes();
                writer.Write(data.data(), data.size());
                offset += std::ssize(data);
            } else {
                offset += WriteTextureLump(writer);
            }
            lump.Length = RangeCast<std::int32_t>(offset - lump.Offset);
        }
        writer.FlushBuffer();

        WriteHeader(bytes, header);
        stream.SetPosition(base);
        stream.WriteBuffer(bytes, sizeof bytes);
        stream.SetPosition(base + offset);
        Header = header;
    } catch (...) {
        stream.SetPosition(base);
        throw;
    }
}

std::int64_t TQuickBspFile::WriteTextureLump(TWriter& writer) const {
    const std::size_t n = Entries.Count();
    std::int64_t dataSize = 0;
    for (std::size_t e = 0; e < n; ++e) {
        const auto* entry = static_cast<const TBspMipEntryInfo*>(Entries[e]);
        if (entry->EntryType == etMipMap) dataSize += entry->Stream->Size();
    }
    // A lump too short for the loader would make the saved level unreadable: the gap goes between the
    // offset table and the textures, where nothing reads it.
    const std::int64_t tableSize = 4 + 4 * static_cast<std::int64_t>(n);
    const std::int64_t pad = std::max<std::int64_t>(0, static_cast<std::int64_t>(kMinTextureLump) - tableSize - dataSize);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(tableSize + pad), 0);
    PutI32(table.data(), RangeCast<std::int32_t>(n));
    std::int64_t running = tableSize + pad;
    for (std::size_t e = 0; e < n; ++e) {
        const auto* entry = static_cast<const TBspMipEntryInfo*>(Entries[e]);
        if (entry->EntryType == etMipMap) {
            PutI32(table.data() + 4 + 4 * e, RangeCast<std::int32_t>(running));
            running += entry->Stream->Size();
        } else {
            PutI32(table.data() + 4 + 4 * e, -1);
        }
    }
    writer.Write(table.data(), table.size());
    for (std::size_t e = 0; e < n; ++e) {
        const auto* entry = static_cast<const TBspMipEntryInfo*>(Entries[e]);
        if (entry->EntryType != etMipMap) continue;
        const std::span<const std::uint8_t> data = entry->Stream->Bytes();
        writer.Write(data.data(), data.size());
    }
    return running;
}
