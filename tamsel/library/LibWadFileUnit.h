#pragma once

#include "library/LibFileUnit.h"
#include "platform/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A WAD2 directory record as read: where the entry's data lie, and the fields that are written back as read.
class TWadEntryInfo : public TLibFileEntryInfo {
public:
    std::string_view ClassName() const override { return "TWadEntryInfo"; }
    // Takes every field from a TWadEntryInfo or descendant; throws EConvertError for anything else.
    void Assign(const TPersistent* source) override;

    std::int32_t FilePos = 0; // from the base of the library
    std::int32_t UncompressedSize = 0;
    char WadType = 0;
    std::uint8_t Compression = 0;
};

// A WAD2 entry with its data. The library's own descriptions and every copy of them share one stream;
// the library lets go of it when the entry is replaced or removed or the library is cleared.
class TQuickWadEntryInfo : public TWadEntryInfo {
public:
    std::string_view ClassName() const override { return "TQuickWadEntryInfo"; }
    // Takes the stream reference and every field from a TQuickWadEntryInfo; throws EConvertError for
    // anything else.
    void Assign(const TPersistent* source) override;

    std::shared_ptr<TMemoryStream> Stream;
};

// A WAD2 texture library held whole in memory. Loading drops damaged directory records and reports them
// through ShowMessage; saving writes every entry at a multiple of 4 bytes, then the directory.
class TQuickWadFile : public TLibInternalDirFile {
public:
    static constexpr std::string_view StaticClassName = "TQuickWadFile";
    static constexpr TLibFileCapabilities ClassCapabilities =
        lfcSaveToFile | lfcDirectory | lfcGetStream | lfcRemove | lfcAdd | lfcReplace | lfcRename;

    TQuickWadFile() = default;

    std::string_view ClassName() const override { return StaticClassName; }
    TLibFileCapabilities Capabilities() const override { return ClassCapabilities; }

    // Copies that share the entries' streams.
    std::unique_ptr<TLibFileEntryInfoList> GetEntryInfoList() override;
    std::unique_ptr<TLibFileEntryInfo> GetEntryInfo(const std::string& id) override;
    TMemoryStream* GetStream(const std::string& id) override;
    // Throws Exception "TQuickWadFile.Remove error : File does not contains an entry with id : <id>".
    void Remove(const std::string& id) override;
    // Throws Exception "TQuickWadFile.Add error : File already contains an entry with id : <id>".
    void Add(std::string& id, std::int32_t entryType, std::unique_ptr<TMemoryStream>& stream) override;
    // Throws Exception "TQuickWadFile.Replace error : File does not contains an entry with id : <id>".
    void Replace(const std::string& id, std::int32_t entryType,
                 std::unique_ptr<TMemoryStream>& stream) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // Throws Exception "TQuickWadFile.Load error : Stream not wad2 file" with the library unchanged, and
    // EReadError for a header cut short. Later failures (see ReadDirectory) leave the library empty.
    virtual void Load(TStream& stream);
    // Replaces the contents by the count records at the stream's position, whose data positions count from
    // base. Damaged records are dropped and counted in a warning. Throws Exception for a negative count and
    // EIntOverflow, naming the file (of a file stream) and the record, when a record's position and size
    // overflow; the library is then empty.
    virtual void ReadDirectory(TStream& stream, std::int64_t base, std::int32_t count);

private:
    // Gives every entry a stream with its data, read in one block that the entries' streams share; each
    // entry lies inside the stream (checked by ReadDirectory).
    void ReadEntryData(TStream& stream, std::int64_t base);
};

// The entry type of a WAD2 type character, and the character written for an entry type.
std::int32_t EntryTypeOfWadType(char wadType);
char WadTypeOfEntryType(std::int32_t entryType);
