/*
 * Reads and writes a BSP level: a header holding the version and an offset and length for each
 * lump, the lumps themselves, an optional "BSPX" block, and any bytes after them. LoadFromStream
 * reads the whole level into one shared block. The lumps, the textures, the BSPX lumps and the
 * tail then become memory streams over windows of that block, and ReadSlots splits the texture
 * lump into one entry per slot. SaveToStream writes a placeholder header and then every lump at a
 * multiple of 4, with the texture lump rebuilt from the entries by WriteTextureLump. It then
 * writes the BSPX block and the tail, and finally rewrites the header with the offsets it counted.
 * Header offsets are relative to where the level starts in the stream, and both directions put the
 * stream back there on failure.
 */
#include "library/LibBspFileUnit.h"

#include "platform/ByteOrder.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// The version field, then an offset and a length of 4 bytes each for every lump.
constexpr std::size_t kHeaderSize = 4 + 8 * kBspLumpCount;
constexpr std::int32_t kMaxTextures = 1024;
// The smallest texture lump a level is loaded with: the loader refuses shorter ones.
constexpr std::size_t kMinTextureLump = 40;
// The name, then an offset and a length of 4 bytes each.
constexpr std::size_t kBspxRecordSize = kBspxNameSize + 8;

// Lump i has its offset at 4 + 8i and its length at 8 + 8i: lump 2 is at bytes 20 and 24.
void ReadHeader(const std::uint8_t* p, TBspHeader& header) {
    header.Version = GetLE32(p);
    for (std::size_t i = 0; i < kBspLumpCount; ++i) {
        header.Lumps[i].Offset = GetLE32(p + 4 + 8 * i);
        header.Lumps[i].Length = GetLE32(p + 8 + 8 * i);
    }
}

void WriteHeader(std::uint8_t* p, const TBspHeader& header) {
    PutLE32(p, header.Version);
    for (std::size_t i = 0; i < kBspLumpCount; ++i) {
        PutLE32(p + 4 + 8 * i, header.Lumps[i].Offset);
        PutLE32(p + 8 + 8 * i, header.Lumps[i].Length);
    }
}

[[noreturn]] void LoadError(const std::string& detail) {
    throw Exception("TQuickBspFile.LoadFromStream error : " + detail);
}

std::string LumpText(int lump) {
    return "Lump " + std::to_string(lump) + " (" + std::string(BspLumpName(lump)) + ")";
}

constexpr std::size_t AlignUp4(std::size_t n) {
    // 17 becomes 20; 20 stays 20.
    return (n + 3) & ~std::size_t{3};
}

// Where the data after position from begin: at the next multiple of 4 when only zero bytes fill the gap,
// else at from itself.
std::size_t SkipPadding(std::span<const std::uint8_t> bytes, std::size_t from) {
    // With from 17 and zero bytes at 17, 18 and 19 the result is 20; any nonzero byte there gives
    // 17. Near the end the result is clamped to the data's size.
    const std::size_t aligned = std::min(AlignUp4(from), bytes.size());
    for (std::size_t i = from; i < aligned; ++i)
        if (bytes[i] != 0) return from;
    return aligned;
}

// The slots of a texture lump, each as its data's extent within the lump; a slot without texture has none.
struct TSlot {
    bool HasData = false;
    std::size_t Begin = 0, End = 0;
};

// Reads the slot table of the texture lump.
std::vector<TSlot> ReadSlots(std::span<const std::uint8_t> lump) {
    const auto length = static_cast<std::int64_t>(lump.size());
    // The caller has already checked that the lump holds at least kMinTextureLump bytes, so the
    // count field is there.
    const std::int32_t count = GetLE32(lump.data());
    // The limit is checked before the table size, so at most 1024 slots ever get vectors.
    if (count > kMaxTextures) LoadError("NumberOfTextures > 1024 - unable to handle.");
    if (count < 0) LoadError("NumberOfTextures < 0 - unable to handle.");
    const auto n = static_cast<std::size_t>(count);
    if (4 + 4 * static_cast<std::int64_t>(n) > length)
        LoadError("Texture lump of " + std::to_string(length) + " bytes is too short for its table of " +
                  std::to_string(n) + " slots");

    // Slot offsets with -1 taken as 0 (no texture), followed by the lump's length.
    std::vector<std::int64_t> offsets(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t offset = GetLE32(lump.data() + 4 + 4 * i);
        // An offset equal to the length is allowed; the texture there gets an empty extent.
        if (offset < -1 || offset > length)
            LoadError("Texture slot " + std::to_string(i) + " at offset " + std::to_string(offset) +
                      " lies outside the texture lump of " + std::to_string(length) + " bytes");
        // Offset 0 would point at the count field, so below it also means no texture.
        offsets[i] = offset == -1 ? 0 : offset;
    }
    offsets[n] = length;

    // A texture's data end where the next texture up begins, or at the end of the lump: the writer puts -1
    // wherever a slot has no texture, also after a texture, and other tools order textures freely. A texture
    // whose next texture slot has the same offset is empty, as the writer saves an empty texture.
    std::vector<std::int64_t> sorted(offsets.begin(), offsets.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<TSlot> slots(n);
    std::int64_t nextTexture = -1; // offset of the nearest later slot with a texture
    // Walking backwards, nextTexture is always the offset of the nearest later slot that has a
    // texture. Take length 100 and offsets 16, -1, 60. The table becomes 16, 0, 60, 100, sorted 0,
    // 16, 60, 100. Slot 2 gets [60, 100), slot 1 is skipped, and slot 0 gets [16, 60).
    for (std::size_t i = n; i-- > 0;) {
        const std::int64_t begin = offsets[i];
        if (begin == 0) continue;
        std::int64_t end = begin;
        // With offsets 40 and 40, slot 1 gets [40, length) and slot 0, whose next texture starts
        // at the same place, gets the empty [40, 40).
        if (nextTexture != begin) {
            const auto up = std::upper_bound(sorted.begin(), sorted.end(), begin);
            end = up == sorted.end() ? length : *up;
        }
        slots[i] = {true, static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
        nextTexture = begin;
    }
    return slots;
}

void WriteZeros(TWriter& writer, std::size_t count) {
    static constexpr std::uint8_t kZeros[4] = {};
    // The shown callers pass only padding counts of 0 to 3, within the 4 zero bytes.
    writer.Write(kZeros, count);
}

} // namespace

std::string_view BspLumpName(int lump) {
    static constexpr std::string_view kNames[kBspLumpCount] = {
        "entities", "planes",    "textures", "vertexes",     "visibility", "nodes",     "texinfo", "faces",
        "lighting", "clipnodes", "leafs",    "marksurfaces", "edges",      "surfedges", "models"};
    // Any index outside the table gives an empty name.
    return lump >= 0 && lump < kBspLumpCount ? kNames[lump] : std::string_view();
}

void TBspMipEntryInfo::Assign(const TPersistent* source) {
    if (const auto* info = dynamic_cast<const TBspMipEntryInfo*>(source)) {
        // Both entries then refer to the same stream object; its bytes are not duplicated.
        Stream = info->Stream;
        TLibFileEntryInfo::Assign(source);
        return;
    }
    // a source of another kind goes straight to the conversion error
    TPersistent::Assign(source); // NOLINT(bugprone-parent-virtual-call)
}

TQuickBspFile::~TQuickBspFile() {
    ClearAll();
}

void TQuickBspFile::ClearAll() {
    Lumps.FreeItems();
    HasBspx = false;
    BspxLumps.clear();
    TrailingData.reset();
    Clear();
}

TMemoryStream* TQuickBspFile::GetStream(const std::string& id) {
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0) return nullptr;
    TMemoryStream* stream =
        static_cast<TBspMipEntryInfo*>(Entries[static_cast<std::size_t>(index)])->Stream.get();
    // Rewound so callers read from the start; the entry keeps the stream.
    stream->SetPosition(0);
    return stream;
}

void TQuickBspFile::Replace(const std::string& id, std::int32_t entryType,
                            std::unique_ptr<TMemoryStream>& stream) {
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0)
        throw Exception("TQucikBspFile.Replace error : File does not contains an entry with id : " + id);
    if (entryType != etMipMap)
        throw Exception("TQucikBspFile.Replace error : Can only replace with entries of type MipMap");
    // The size is converted before the entry is touched, so a failing conversion leaves the entry
    // as it was.
    const auto size = RangeCast<std::int32_t>(stream->Size());
    auto* entry = static_cast<TBspMipEntryInfo*>(Entries[static_cast<std::size_t>(index)]);
    entry->Size = size;
    entry->Id = id;
    entry->EntryType = etMipMap;
    // The caller's pointer is left empty: the entry owns the stream from here.
    entry->Stream = std::move(stream);
}

void TQuickBspFile::LoadFromStream(TStream& stream) {
    ClearAll();
    // All header offsets count from base, so the level may sit inside a larger stream.
    const std::int64_t base = stream.Position();
    std::int64_t furthest = base;
    try {
        const std::int64_t available = std::max<std::int64_t>(0, stream.Size() - base);
        if (available < static_cast<std::int64_t>(kHeaderSize))
            LoadError("File ends inside the header, after " + std::to_string(available) + " of " +
                      std::to_string(kHeaderSize) + " bytes");
        std::uint8_t header[kHeaderSize];
        stream.ReadBuffer(header, sizeof header);
        ReadHeader(header, Header);
        if (Header.Version != kBspVersion)
            LoadError("Wrong bsp version, expected version " + std::to_string(kBspVersion) + " found " +
                      std::to_string(Header.Version));
        // A texture lump shorter than the loader accepts is refused before the lump bounds are
        // checked.
        if (Header.Lumps[kBspTextureLump].Length < static_cast<std::int32_t>(kMinTextureLump))
            LoadError("BSP file does not contain texture info");

        for (int i = 0; i < kBspLumpCount; ++i) {
            const TBspHeader::TLump& lump = Header.Lumps[static_cast<std::size_t>(i)];
            if (lump.Length != 0) {
                // A lump of length 0 has its offset ignored here, whatever it holds.
                if (lump.Offset < 0 || lump.Length < 0)
                    LoadError("Negative offset or length of lump " + std::to_string(i));
                // The check is written as Length > available - Offset so that Offset + Length
                // cannot overflow.
                if (lump.Offset > available || lump.Length > available - lump.Offset)
                    LoadError(LumpText(i) + " of " + std::to_string(lump.Length) + " bytes at offset " +
                              std::to_string(lump.Offset) + " reaches past the end of the file at " +
                              std::to_string(available));
                // A lump at offset 1000 of 24 bytes moves furthest to base + 1024.
                furthest = std::max(furthest, base + lump.Offset + lump.Length);
            } else if (lump.Offset >= 0 && lump.Offset <= available) {
                furthest = std::max(furthest, base + lump.Offset);
            }
        }

        // The whole level in one read; lumps and textures are windows into it.
        stream.SetPosition(base);
        // Everything from base to the end of the stream, including any BSPX block and tail beyond
        // the lumps.
        const TSharedBlock block = ReadSharedBlock(stream, static_cast<std::size_t>(available));
        const std::span<const std::uint8_t> bytes(block.get(), static_cast<std::size_t>(available));
        for (int i = 0; i < kBspLumpCount; ++i) {
            const TBspHeader::TLump& lump = Header.Lumps[static_cast<std::size_t>(i)];
            // The texture lump is rebuilt from the entries on saving: its bytes go to them.
            if (lump.Length == 0 || i == kBspTextureLump)
                Lumps.Add(std::make_unique<TMemoryStream>());
            else
                Lumps.Add(std::make_unique<TMemoryStream>(block, static_cast<std::size_t>(lump.Offset),
                                                          static_cast<std::size_t>(lump.Length)));
        }

        const TBspHeader::TLump& textures = Header.Lumps[kBspTextureLump];
        const auto lumpStart = static_cast<std::size_t>(textures.Offset);
        // The texture lump's bounds were checked in the loop above, so this window lies inside the
        // block.
        const std::vector<TSlot> slots =
            ReadSlots(bytes.subspan(lumpStart, static_cast<std::size_t>(textures.Length)));
        for (const TSlot& slot : slots) {
            auto entry = std::make_unique<TBspMipEntryInfo>();
            if (slot.HasData) {
                // Each texture is a window into the shared block; no bytes are duplicated.
                entry->Stream =
                    std::make_shared<TMemoryStream>(block, lumpStart + slot.Begin, slot.End - slot.Begin);
                const std::span<const std::uint8_t> data = entry->Stream->Bytes();
                const auto name = data.first(std::min<std::size_t>(16, data.size()));
                // The name is the texture's first 16 bytes up to the first zero byte, or fewer
                // bytes when the texture is shorter.
                entry->Id.assign(name.begin(), std::find(name.begin(), name.end(), std::uint8_t{0}));
                entry->Size = static_cast<std::int32_t>(data.size());
                entry->EntryType = etMipMap;
            } else {
                entry->Stream = std::make_shared<TMemoryStream>();
                // An empty slot still becomes an entry, so entry indexes match slot numbers; it is
                // saved back as -1 because it is not etMipMap.
                entry->Id = "dummy_entry";
                entry->EntryType = etUnknown;
            }
            Entries.Add(std::move(entry));
        }
        // The end of the lumps is passed relative to base, like every other offset in the block.
        ReadTail(block, bytes.size(), static_cast<std::size_t>(furthest - base));
    } catch (...) {
        // Nothing half-loaded stays behind.
        ClearAll();
        stream.SetPosition(base);
        throw;
    }
    // The stream is left at the end of the furthest lump, not at the end of the bytes read.
    stream.SetPosition(furthest);
}

void TQuickBspFile::ReadTail(const TSharedBlock& block, std::size_t size, std::size_t lumpsEnd) {
    const std::span<const std::uint8_t> bytes(block.get(), size);
    // Without a BSPX block, the tail starts after the zero padding that follows the lumps.
    std::size_t rest = SkipPadding(bytes, lumpsEnd);
    // Readers look for the BSPX block at the first multiple of 4 after the lumps. A directory that does
    // not fit the data is no such block: its bytes are kept as they are.
    const std::size_t at = AlignUp4(lumpsEnd);
    if (at <= size && size - at >= 8 && std::memcmp(bytes.data() + at, "BSPX", 4) == 0) {
        const std::int32_t count = GetLE32(bytes.data() + at + 4);
        const std::size_t records = at + 8;
        // Dividing bounds the count so that count × record size fits in the bytes after the
        // directory header before the vector is made.
        if (count >= 0 && static_cast<std::size_t>(count) <= (size - records) / kBspxRecordSize) {
            std::vector<TBspxLump> lumps(static_cast<std::size_t>(count));
            std::size_t end = records + lumps.size() * kBspxRecordSize;
            bool fits = true;
            for (std::size_t i = 0; i < lumps.size() && fits; ++i) {
                const std::uint8_t* record = bytes.data() + records + i * kBspxRecordSize;
                const std::int32_t offset = GetLE32(record + kBspxNameSize);
                const std::int32_t length = GetLE32(record + kBspxNameSize + 4);
                // The offsets count from the start of the level, and they are checked without
                // forming offset + length.
                fits = offset >= 0 && length >= 0 && static_cast<std::size_t>(offset) <= size &&
                       static_cast<std::size_t>(length) <= size - static_cast<std::size_t>(offset);
                if (!fits) break;
                std::copy_n(record, kBspxNameSize, lumps[i].Name.begin());
                lumps[i].Data = std::make_unique<TMemoryStream>(block, static_cast<std::size_t>(offset),
                                                                static_cast<std::size_t>(length));
                // end becomes the furthest byte of the directory or of any BSPX lump, in whatever
                // order they lie.
                end = std::max(end, static_cast<std::size_t>(offset) + static_cast<std::size_t>(length));
            }
            if (fits) {
                HasBspx = true;
                BspxLumps = std::move(lumps);
                // The tail starts after the BSPX lump that ends furthest, plus its zero padding.
                rest = SkipPadding(bytes, end);
            }
        }
    }
    // When the data ends exactly there, no tail is kept.
    if (rest < size) TrailingData = std::make_unique<TMemoryStream>(block, rest, size - rest);
}

void TQuickBspFile::SaveToStream(TStream& stream) {
    const std::int64_t base = stream.Position();
    try {
        // Lumps is filled only by a successful load.
        if (Lumps.Count() != kBspLumpCount)
            throw Exception("TQuickBspFile.SaveToStream error : No level loaded");
        // Works on a copy; Header takes the new offsets only once everything has been written.
        TBspHeader header = Header;
        std::uint8_t bytes[kHeaderSize];
        // This header only reserves the room; it still holds the old offsets.
        WriteHeader(bytes, header);

        // Many textures go to a file in large writes; positions are counted here for the same reason.
        std::int64_t total = static_cast<std::int64_t>(kHeaderSize + kMinTextureLump) +
                             4 * static_cast<std::int64_t>(Entries.Count()) + std::int64_t{4} * kBspLumpCount;
        for (std::size_t i = 0; i < Lumps.Count(); ++i)
            total += Lumps[i]->Size();
        for (std::size_t e = 0; e < Entries.Count(); ++e)
            total += Entries[e]->Size;
        for (const TBspxLump& lump : BspxLumps)
            total += static_cast<std::int64_t>(kBspxRecordSize) + 4 + lump.Data->Size();
        total += 12 + (TrailingData ? TrailingData->Size() : 0);
        TWriter writer(stream, static_cast<std::size_t>(std::min<std::int64_t>(total, 1 << 20)));
        writer.Write(bytes, sizeof bytes);
        std::int64_t offset = kHeaderSize;
        // Engines read lumps as arrays of 32-bit fields: every lump starts at a multiple of 4.
        const auto align = [&] {
            // An offset of 1003 gets 1 pad byte; 1004 gets none.
            const std::int64_t pad = (4 - offset % 4) % 4;
            WriteZeros(writer, static_cast<std::size_t>(pad));
            offset += pad;
        };
        for (int i = 0; i < kBspLumpCount; ++i) {
            TBspHeader::TLump& lump = header.Lumps[static_cast<std::size_t>(i)];
            align();
            lump.Offset = RangeCast<std::int32_t>(offset);
            if (i != kBspTextureLump) {
                const std::span<const std::uint8_t> data = Lumps[static_cast<std::size_t>(i)]->Bytes();
                writer.Write(data.data(), data.size());
                offset += std::ssize(data);
            } else {
                // The writer receives the lump, and its length comes back to keep offset right.
                offset += WriteTextureLump(writer);
            }
            // The length leaves out any padding written before the next lump.
            lump.Length = RangeCast<std::int32_t>(offset - lump.Offset);
        }

        if (HasBspx) {
            align();
            std::vector<std::uint8_t> directory(8 + BspxLumps.size() * kBspxRecordSize);
            std::memcpy(directory.data(), "BSPX", 4);
            PutLE32(directory.data() + 4, RangeCast<std::int32_t>(BspxLumps.size()));
            // The BSPX offsets are worked out before the lumps are written, rounded the same way
            // align() will place them. A directory ending at 2010 puts the first lump at 2012.
            std::int64_t at = offset + std::ssize(directory);
            for (std::size_t i = 0; i < BspxLumps.size(); ++i) {
                std::uint8_t* record = directory.data() + 8 + i * kBspxRecordSize;
                at += (4 - at % 4) % 4;
                std::copy(BspxLumps[i].Name.begin(), BspxLumps[i].Name.end(), record);
                PutLE32(record + kBspxNameSize, RangeCast<std::int32_t>(at));
                PutLE32(record + kBspxNameSize + 4, RangeCast<std::int32_t>(BspxLumps[i].Data->Size()));
                at += BspxLumps[i].Data->Size();
            }
            writer.Write(directory.data(), directory.size());
            offset += std::ssize(directory);
            for (const TBspxLump& lump : BspxLumps) {
                align();
                const std::span<const std::uint8_t> data = lump.Data->Bytes();
                writer.Write(data.data(), data.size());
                offset += std::ssize(data);
            }
        }
        // An empty tail is not written and gets no padding.
        if (TrailingData && TrailingData->Size() > 0) {
            align();
            const std::span<const std::uint8_t> data = TrailingData->Bytes();
            writer.Write(data.data(), data.size());
            offset += std::ssize(data);
        }
        // Only the range check of this conversion matters: the whole file must be addressable by
        // 32-bit offsets.
        RangeCast<std::int32_t>(offset);
        writer.FlushBuffer();

        // The real offsets are known now, so the header is written over the placeholder.
        WriteHeader(bytes, header);
        stream.SetPosition(base);
        stream.WriteBuffer(bytes, sizeof bytes);
        // The stream is left at the end of the level just written.
        stream.SetPosition(base + offset);
        Header = header;
    } catch (...) {
        // Back to where the level started, as loading does on failure.
        stream.SetPosition(base);
        throw;
    }
}

std::int64_t TQuickBspFile::WriteTextureLump(TWriter& writer) const {
    const std::size_t n = Entries.Count();
    std::int64_t dataSize = 0;
    for (std::size_t e = 0; e < n; ++e) {
        const auto* entry = static_cast<const TBspMipEntryInfo*>(Entries[e]);
        // Entries that are not etMipMap add no data and get -1 in the table below.
        if (entry->EntryType == etMipMap) dataSize += entry->Stream->Size();
    }
    // A lump too short for the loader would make the saved level unreadable: the gap goes between the
    // offset table and the textures, where nothing reads it.
    const std::int64_t tableSize = 4 + 4 * static_cast<std::int64_t>(n);
    // One 20-byte texture gives a table of 8 bytes and a pad of 40 - 8 - 20 = 12. The texture then
    // starts at 20, and the lump is 40 bytes long.
    const std::int64_t pad =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(kMinTextureLump) - tableSize - dataSize);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(tableSize + pad), 0);
    PutLE32(table.data(), RangeCast<std::int32_t>(n));
    std::int64_t running = tableSize + pad;
    for (std::size_t e = 0; e < n; ++e) {
        const auto* entry = static_cast<const TBspMipEntryInfo*>(Entries[e]);
        if (entry->EntryType == etMipMap) {
            // Offsets count from the start of the texture lump, past the table and the pad.
            PutLE32(table.data() + 4 + 4 * e, RangeCast<std::int32_t>(running));
            running += entry->Stream->Size();
        } else {
            PutLE32(table.data() + 4 + 4 * e, -1);
        }
    }
    writer.Write(table.data(), table.size());
    for (std::size_t e = 0; e < n; ++e) {
        const auto* entry = static_cast<const TBspMipEntryInfo*>(Entries[e]);
        if (entry->EntryType != etMipMap) continue;
        const std::span<const std::uint8_t> data = entry->Stream->Bytes();
        writer.Write(data.data(), data.size());
    }
    // The lump's full length: table, pad and texture data.
    return running;
}
