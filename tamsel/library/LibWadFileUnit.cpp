/*
 * Reads and writes WAD2 libraries, laid out as a 12-byte header (magic, record count, directory
 * position), then the entry data, then a directory of 32-byte records. Load checks the magic and
 * header and positions the stream at the directory. ReadDirectory then drops records that are
 * damaged or duplicated, counting them for one warning, and ReadEntryData reads all kept data in
 * one block that the entries' streams share. SaveToStream writes the header, the data padded to
 * multiples of 4 and the directory, and finally patches the directory position into the header.
 * Every entry in Entries is a TQuickWadEntryInfo whose shared Stream holds its data.
 */
#include "library/LibWadFileUnit.h"

#include "platform/ByteOrder.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Exceptions.h"
#include "platform/MessageSink.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 12;
// Record layout: position, size and uncompressed size as little-endian 32-bit values at 0, 4 and
// 8, type byte at 12, compression byte at 13, two bytes at 14 and 15, and the name in bytes 16 to
// 31.
constexpr std::size_t kRecordSize = 32;
constexpr std::size_t kNameSize = 16;

// Name fields may fill all 16 bytes without a terminating zero.
std::string NameOf(const std::uint8_t* field) {
    // Without a zero in the field, all 16 bytes make up the name.
    const auto* end = std::find(field, field + kNameSize, std::uint8_t{0});
    return std::string(field, end);
}

// Bytes 14 and 15 are not read; the generic EntryType is derived from the wad type byte.
void ReadRecord(const std::uint8_t* p, TQuickWadEntryInfo& entry) {
    entry.FilePos = GetLE32(p);
    entry.Size = GetLE32(p + 4);
    entry.UncompressedSize = GetLE32(p + 8);
    entry.WadType = static_cast<char>(p[12]);
    entry.Compression = p[13];
    entry.EntryType = EntryTypeOfWadType(entry.WadType);
    entry.Id = NameOf(p + 16);
}

void WriteRecord(std::uint8_t* p, const TQuickWadEntryInfo& entry) {
    PutLE32(p, entry.FilePos);
    PutLE32(p + 4, entry.Size);
    PutLE32(p + 8, entry.UncompressedSize);
    p[12] = static_cast<std::uint8_t>(entry.WadType);
    p[13] = entry.Compression;
    p[14] = 0xFF;
    p[15] = 0xFF;
    // Zeroing first leaves shorter names zero-padded; longer ids are cut to 16 bytes.
    std::memset(p + 16, 0, kNameSize);
    // a name may fill all 16 bytes without a terminator
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(p + 16, entry.Id.data(), std::min(entry.Id.size(), kNameSize));
}

// Ids are equal when they differ only in the case of A-Z.
std::string FoldedId(std::string id) {
    for (char& c : id)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return id;
}

// The stream must be non-null, since its size is read here; it is not taken, so callers move it
// only after this and the list insertion succeed, and a failure leaves it with the caller. FilePos
// stays 0 until SaveToStream assigns it.
std::unique_ptr<TQuickWadEntryInfo> NewEntry(const std::string& id, std::int32_t entryType,
                                             std::unique_ptr<TMemoryStream>& stream) {
    auto entry = std::make_unique<TQuickWadEntryInfo>();
    entry->Size = RangeCast<std::int32_t>(stream->Size());
    entry->Id = id;
    entry->EntryType = entryType;
    entry->WadType = WadTypeOfEntryType(entryType);
    entry->FilePos = 0;
    entry->UncompressedSize = entry->Size;
    entry->Compression = 0;
    return entry;
}

// Where a record's position and size overflow: the file (for a file stream), the record and its numbers.
std::string OverflowDetail(const TStream& stream, std::size_t index, const TQuickWadEntryInfo& entry) {
    // The record number is 1-based, e.g. index 2 is reported as "directory record 3".
    std::string detail = " : ";
    if (const auto* file = dynamic_cast<const TFileStream*>(&stream)) detail += file->FileName() + " : ";
    return detail + "directory record " + std::to_string(index + 1) + " (entry " + entry.Id +
           ") : position " + std::to_string(entry.FilePos) + " + size " + std::to_string(entry.Size) +
           " passes 2 GB";
}

} // namespace

// Unlisted type bytes map to etUnknown, and unlisted type codes map back to the type byte 0.
std::int32_t EntryTypeOfWadType(char wadType) {
    switch (wadType) {
    case '@': return etPalette;
    case 'B': return etFlatSizeGraphic;
    case 'D': return etMipMap;
    case 'E': return etConsolePicture;
    default: return etUnknown;
    }
}

char WadTypeOfEntryType(std::int32_t entryType) {
    switch (entryType) {
    case etConsolePicture: return 'E';
    case etFlatSizeGraphic: return 'B';
    case etMipMap: return 'D';
    case etPalette: return '@';
    default: return 0;
    }
}

// The wad fields are set before the base fields, and a source that is not a TWadEntryInfo is
// rejected outright rather than partly copied.
void TWadEntryInfo::Assign(const TPersistent* source) {
    if (const auto* info = dynamic_cast<const TWadEntryInfo*>(source)) {
        FilePos = info->FilePos;
        UncompressedSize = info->UncompressedSize;
        WadType = info->WadType;
        Compression = info->Compression;
        TLibFileEntryInfo::Assign(source);
        return;
    }
    // a source of another kind goes straight to the conversion error
    TPersistent::Assign(source); // NOLINT(bugprone-parent-virtual-call)
}

// Stream is a shared pointer, so the copy shares the library entry's data rather than duplicating
// it.
void TQuickWadEntryInfo::Assign(const TPersistent* source) {
    if (const auto* info = dynamic_cast<const TQuickWadEntryInfo*>(source)) {
        Stream = info->Stream;
        TWadEntryInfo::Assign(source);
        return;
    }
    // a source of another kind goes straight to the conversion error
    TPersistent::Assign(source); // NOLINT(bugprone-parent-virtual-call)
}

// Copies keep the wad fields and the shared stream, not just id, size and type.
std::unique_ptr<TLibFileEntryInfoList> TQuickWadFile::GetEntryInfoList() {
    return CopyEntries<TQuickWadEntryInfo>();
}

std::unique_ptr<TLibFileEntryInfo> TQuickWadFile::GetEntryInfo(const std::string& id) {
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0) return nullptr;
    auto info = std::make_unique<TQuickWadEntryInfo>();
    info->Assign(Entries[static_cast<std::size_t>(index)]);
    return info;
}

TMemoryStream* TQuickWadFile::GetStream(const std::string& id) {
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0) return nullptr;
    // Relies on every entry being a TQuickWadEntryInfo with a stream, as Add, Replace and
    // ReadEntryData leave them.
    TMemoryStream* stream =
        static_cast<TQuickWadEntryInfo*>(Entries[static_cast<std::size_t>(index)])->Stream.get();
    stream->SetPosition(0);
    return stream;
}

void TQuickWadFile::Remove(const std::string& id) {
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0)
        throw Exception("TQuickWadFile.Remove error : File does not contains an entry with id : " + id);
    // Deleting frees the description, which drops the library's reference to the entry's stream.
    Entries.Delete(static_cast<std::size_t>(index));
}

void TQuickWadFile::Add(std::string& id, std::int32_t entryType, std::unique_ptr<TMemoryStream>& stream) {
    NormalizeId(id);
    if (Exists(id))
        throw Exception("TQuickWadFile.Add error : File already contains an entry with id : " + id);
    std::unique_ptr<TQuickWadEntryInfo> entry = NewEntry(id, entryType, stream);
    Entries.Add(std::move(entry));
    // The stream moves only once the entry is in the list, so any earlier throw leaves it with the
    // caller.
    static_cast<TQuickWadEntryInfo*>(Entries[Entries.Count() - 1])->Stream = std::move(stream);
}

void TQuickWadFile::Replace(const std::string& id, std::int32_t entryType,
                            std::unique_ptr<TMemoryStream>& stream) {
    const std::ptrdiff_t index = IndexOf(id);
    if (index < 0)
        throw Exception("TQuickWadFile.Replace error : File does not contains an entry with id : " + id);
    // The id is not normalised, and the entry takes the spelling passed in, so replacing "WALL"
    // under the id "wall" changes the stored case.
    std::unique_ptr<TQuickWadEntryInfo> fresh = NewEntry(id, entryType, stream);
    auto* entry = static_cast<TQuickWadEntryInfo*>(Entries[static_cast<std::size_t>(index)]);
    entry->Size = fresh->Size;
    entry->Id = fresh->Id;
    entry->EntryType = fresh->EntryType;
    entry->WadType = fresh->WadType;
    entry->FilePos = fresh->FilePos;
    entry->UncompressedSize = fresh->UncompressedSize;
    entry->Compression = fresh->Compression;
    entry->Stream = std::move(stream);
}

void TQuickWadFile::LoadFromStream(TStream& stream) {
    Load(stream);
}

void TQuickWadFile::Load(TStream& stream) {
    // Entry positions are read relative to where the library starts in the stream.
    const std::int64_t base = stream.Position();
    std::array<std::uint8_t, kHeaderSize> header{};
    // Read rather than ReadBuffer, so a stream shorter than 4 bytes gets the same message as a
    // wrong magic.
    if (stream.Read(header.data(), 4) != 4 || std::memcmp(header.data(), "WAD2", 4) != 0)
        throw Exception("TQuickWadFile.Load error : Stream not wad2 file");
    stream.ReadBuffer(header.data() + 4, kHeaderSize - 4);
    const std::int32_t count = GetLE32(header.data() + 4);
    const std::int32_t directory = GetLE32(header.data() + 8);
    // A directory outside the stream has no record to read: each then counts as beginning outside the file.
    stream.SetPosition(directory >= 0 && directory <= stream.Size() ? directory : stream.Size());
    ReadDirectory(stream, base, count);
}

void TQuickWadFile::ReadDirectory(TStream& stream, std::int64_t base, std::int32_t count) {
    // The library is emptied before anything is read, so no earlier entry survives a load.
    Clear();
    std::int64_t negativeSize = 0, beginningOutside = 0, endOutside = 0, duplicateId = 0;
    try {
        // A negative count fails the whole load, while bad individual records are only dropped.
        if (count < 0)
            throw Exception("TQuickWadFile.ReadDirectory error : Negative number of directory entries " +
                            std::to_string(count));
        const std::int64_t streamSize = stream.Size();
        const std::int64_t available = std::max<std::int64_t>(0, streamSize - stream.Position());
        // Example: count 10 with 200 bytes left gives 6 whole records; the 8 leftover bytes cut
        // the 7th (end outside), and records 8 to 10 count as beginning outside.
        const auto whole = static_cast<std::int32_t>(
            std::min<std::int64_t>(count, available / static_cast<std::int64_t>(kRecordSize)));
        if (whole < count) {
            // Records that cannot be read whole: one cut by the end of the stream, the rest wholly past it.
            const bool cut = available % static_cast<std::int64_t>(kRecordSize) != 0;
            endOutside += cut ? 1 : 0;
            beginningOutside += count - whole - (cut ? 1 : 0);
        }
        std::vector<std::uint8_t> records(static_cast<std::size_t>(whole) * kRecordSize);
        stream.ReadBuffer(records.data(), records.size());

        const auto base32 = RangeCast<std::int32_t>(base);
        std::unordered_set<std::string> kept;
        for (std::size_t i = 0; i < static_cast<std::size_t>(whole); ++i) {
            auto entry = std::make_unique<TQuickWadEntryInfo>();
            ReadRecord(records.data() + i * kRecordSize, *entry);
            if (entry->Size < 0) {
                ++negativeSize;
                continue;
            }
            std::int32_t begin = 0;
            std::int32_t end = 0;
            // An overflow of position plus base, or of the end of a record that begins inside the
            // stream, aborts the whole load; records that already begin outside skip the end
            // check.
            if (__builtin_add_overflow(base32, entry->FilePos, &begin) ||
                (entry->FilePos >= 0 && streamSize >= begin &&
                 __builtin_add_overflow(begin, entry->Size, &end)))
                throw EIntOverflow(OverflowDetail(stream, i, *entry));
            // A begin exactly at the stream size passes here, so an empty entry at the very end is
            // kept.
            if (entry->FilePos < 0 || streamSize < begin) {
                ++beginningOutside;
                continue;
            }
            if (streamSize < end) {
                ++endOutside;
                continue;
            }
            // Of ids that match when A-Z case is ignored, the first is kept and later ones are
            // dropped.
            if (!kept.insert(FoldedId(entry->Id)).second) {
                ++duplicateId;
                continue;
            }
            Entries.Add(std::move(entry));
        }

        ReadEntryData(stream, base);
    } catch (...) {
        Clear();
        throw;
    }

    // The warning is shown only after a successful load; the kept entries stay loaded.
    if (negativeSize + beginningOutside + endOutside + duplicateId == 0) return;
    std::string text = "Warning!\n\rSome entries were discarded due to directory errors";
    const std::pair<const char*, std::int64_t> counters[] = {{"Negative size          : ", negativeSize},
                                                             {"Beginning outside file : ", beginningOutside},
                                                             {"End outside file       : ", endOutside},
                                                             {"Duplicate id           : ", duplicateId}};
    for (const auto& [label, n] : counters)
        if (n > 0) text += "\n\r" + std::string(label) + std::to_string(n);
    ShowMessage(text);
}

// Example: entries at offsets 12 (100 bytes) and 112 (50 bytes) give first = base+12 and last =
// base+162, so one 150-byte read; the second stream starts 100 bytes into the block. Any gaps
// between entries are read too.
void TQuickWadFile::ReadEntryData(TStream& stream, std::int64_t base) {
    // The data of all entries are read in one go into one block that their streams share: a library of
    // many small or a few large entries then costs one read, and no entry is copied again.
    std::int64_t first = std::numeric_limits<std::int64_t>::max(), last = 0;
    for (std::size_t i = 0; i < Entries.Count(); ++i) {
        const auto* entry = static_cast<const TQuickWadEntryInfo*>(Entries[i]);
        // Empty entries take no part in the span and get their own empty streams, so a library of
        // only empty entries reads nothing.
        if (entry->Size == 0) continue;
        first = std::min(first, base + entry->FilePos);
        last = std::max(last, base + entry->FilePos + entry->Size);
    }
    TSharedBlock block;
    if (first < last) {
        stream.SetPosition(first);
        block = ReadSharedBlock(stream, static_cast<std::size_t>(last - first));
    }
    for (std::size_t i = 0; i < Entries.Count(); ++i) {
        auto* entry = static_cast<TQuickWadEntryInfo*>(Entries[i]);
        if (entry->Size == 0)
            entry->Stream = std::make_shared<TMemoryStream>();
        else
            entry->Stream = std::make_shared<TMemoryStream>(
                block, static_cast<std::size_t>(base + entry->FilePos - first),
                static_cast<std::size_t>(entry->Size));
    }
}

void TQuickWadFile::SaveToStream(TStream& stream) {
    const std::int64_t base = stream.Position();
    std::array<std::uint8_t, kHeaderSize> header{'W', 'A', 'D', '2'};
    // The directory position stays zero until it is patched at the end.
    PutLE32(header.data() + 4, RangeCast<std::int32_t>(Entries.Count()));
    stream.WriteBuffer(header.data(), header.size());

    // Many small entries go to a file in large writes; positions are counted here for the same reason.
    std::int64_t total = 0;
    // Adds 3 per entry for the most padding each can need; the buffer is capped at 1 MB. Example:
    // two 10-byte entries give a 26-byte buffer.
    for (std::size_t i = 0; i < Entries.Count(); ++i)
        total += Entries[i]->Size + 3;
    TWriter writer(stream, static_cast<std::size_t>(std::min<std::int64_t>(total, 1 << 20)));
    // Padding bytes are taken from the index offset % 4 onward; e.g. offset 13 writes 1, 2, 3 and
    // reaches 16.
    static constexpr std::uint8_t kPad[4] = {0, 1, 2, 3};
    // Offsets count from base and start just after the header.
    std::int64_t offset = kHeaderSize;
    for (std::size_t i = 0; i < Entries.Count(); ++i) {
        auto* entry = static_cast<TQuickWadEntryInfo*>(Entries[i]);
        // Saving rewrites each description's FilePos, empty entries included, to where its data
        // now lies.
        entry->FilePos = RangeCast<std::int32_t>(offset);
        if (entry->Size > 0) {
            // Only the first Size bytes of the stream are written; a missing or shorter stream
            // fails with EReadError.
            if (!entry->Stream || entry->Stream->Size() < entry->Size) throw EReadError();
            writer.Write(entry->Stream->Bytes().data(), static_cast<std::size_t>(entry->Size));
            offset += entry->Size;
        }
        if (offset % 4 != 0) {
            writer.Write(kPad + offset % 4, static_cast<std::size_t>(4 - offset % 4));
            offset += 4 - offset % 4;
        }
    }

    const std::int64_t directory = base + offset;
    std::vector<std::uint8_t> records(Entries.Count() * kRecordSize);
    for (std::size_t i = 0; i < Entries.Count(); ++i)
        WriteRecord(records.data() + i * kRecordSize, *static_cast<TQuickWadEntryInfo*>(Entries[i]));
    writer.Write(records.data(), records.size());
    // Buffered bytes must reach the stream before it is repositioned to patch the header.
    writer.FlushBuffer();
    const std::int64_t end = directory + std::ssize(records);

    std::uint8_t position[4];
    PutLE32(position, RangeCast<std::int32_t>(directory));
    // Writes the directory position at base+8, then leaves the stream just past the directory.
    stream.SetPosition(base + 8);
    stream.WriteBuffer(position, sizeof position);
    stream.SetPosition(end);
}
