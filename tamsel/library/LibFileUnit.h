#pragma once

#include "library/ListUnit.h"
#include "platform/Exceptions.h"
#include "platform/Lists.h"
#include "platform/Persistent.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Entry type codes; the application picks the graphic class of an entry by them.
constexpr std::int32_t etUnknown = 0;
constexpr std::int32_t etConsolePicture = 0x20001;
constexpr std::int32_t etFlatSizeGraphic = 0x20002;
constexpr std::int32_t etMipMap = 0x20003;
constexpr std::int32_t etPalette = 0x20004;

// Which operations a library class supports.
using TLibFileCapabilities = std::uint16_t;
constexpr TLibFileCapabilities lfcSaveAs = 0x1;
constexpr TLibFileCapabilities lfcSaveToFile = 0x2; // preferred to lfcSaveAs
constexpr TLibFileCapabilities lfcDirectory = 0x4;  // without it a library cannot be browsed
constexpr TLibFileCapabilities lfcGetStream = 0x8;  // preferred to lfcExport
constexpr TLibFileCapabilities lfcExport = 0x10;
constexpr TLibFileCapabilities lfcRemove = 0x20;
constexpr TLibFileCapabilities lfcAdd = 0x40;
constexpr TLibFileCapabilities lfcReplace = 0x80;
constexpr TLibFileCapabilities lfcRename = 0x100;

// A library can be browsed when it has a directory and a way to read entry data.
constexpr bool IsBrowsable(TLibFileCapabilities caps) {
    return (caps & lfcDirectory) != 0 && (caps & (lfcGetStream | lfcExport)) != 0;
}

// The description of one entry: its id (name), data size in bytes and type code.
class TLibFileEntryInfo : public TPersistent {
public:
    std::string_view ClassName() const override { return "TLibFileEntryInfo"; }
    // Takes id, size and type from a TLibFileEntryInfo or descendant; throws EConvertError for anything else.
    void Assign(const TPersistent* source) override;

    std::string Id;
    std::int32_t Size = 0;
    std::int32_t EntryType = etUnknown;
};

using TLibFileEntryInfoList = TMyList<TLibFileEntryInfo>;

// A container of named entries. Every operation but the constructor and Capabilities fails with
// EAbstractError here; a concrete class implements those its capabilities name, and callers test the
// capability first. Objects created by an operation belong to the caller unless it says otherwise.
// Ids are compared without regard to the case of A-Z. Used on one thread.
class TLibFile {
public:
    static constexpr TLibFileCapabilities ClassCapabilities = 0;

    TLibFile() = default;
    virtual ~TLibFile() = default;
    TLibFile(const TLibFile&) = delete;
    TLibFile& operator=(const TLibFile&) = delete;

    virtual std::string_view ClassName() const { return "TLibFile"; }
    virtual TLibFileCapabilities Capabilities() const { return ClassCapabilities; }

    // The ids of all entries, in directory order.
    virtual std::unique_ptr<TStringList> GetIdList();
    // A copy of every entry description, in directory order.
    virtual std::unique_ptr<TLibFileEntryInfoList> GetEntryInfoList();
    // A copy of the entry's description, or null when there is no such entry.
    virtual std::unique_ptr<TLibFileEntryInfo> GetEntryInfo(const std::string& id);
    virtual bool Exists(const std::string& id);
    // The entry's own data stream at position 0, or null. It stays the library's and is valid until the
    // entry is replaced or removed or the library is cleared, loaded or freed.
    virtual TMemoryStream* GetStream(const std::string& id);
    // Copies the entry's data into the stream and leaves the stream at the start of the data.
    virtual void ExportToStream(const std::string& id, TStream& stream);
    virtual void Remove(const std::string& id);
    // Appends an entry; id is normalised first and the id used is handed back. On success the library
    // takes the stream (it is then null); after a failure it is still the caller's.
    virtual void Add(std::string& id, std::int32_t entryType, std::unique_ptr<TMemoryStream>& stream);
    // Gives an existing entry new data and type, freeing its old data; takes the stream as Add does.
    virtual void Replace(const std::string& id, std::int32_t entryType,
                         std::unique_ptr<TMemoryStream>& stream);
    // Gives the entry a new id; newId is normalised first and the id used is handed back.
    virtual void Rename(const std::string& id, std::string& newId);
    virtual void SaveAs(const std::string& fileName);
    virtual void LoadFromFile(const std::string& fileName);
    // Loads the whole library from the stream's current position.
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToFile(const std::string& fileName);
    // Writes the whole library at the stream's current position.
    virtual void SaveToStream(TStream& stream);
};

// A library class, asked for its capabilities before any object of it exists, and made by it.
struct TLibFileClass {
    std::string_view ClassName;
    TLibFileCapabilities Capabilities;
    std::unique_ptr<TLibFile> (*Create)();
};

// T names itself in a static StaticClassName and states its ClassCapabilities.
template <class T> TLibFileClass LibFileClassOf() {
    return {T::StaticClassName, T::ClassCapabilities,
            []() -> std::unique_ptr<TLibFile> { return std::make_unique<T>(); }};
}

// A library that holds its whole directory in memory: Entries owns the library's own descriptions, in
// directory order (concrete classes keep descendants of TLibFileEntryInfo there).
class TLibInternalDirFile : public TLibFile {
public:
    std::string_view ClassName() const override { return "TLibInternalDirFile"; }

    std::unique_ptr<TStringList> GetIdList() override;
    // Copies of id, size and type only, as plain TLibFileEntryInfo objects.
    std::unique_ptr<TLibFileEntryInfoList> GetEntryInfoList() override;
    std::unique_ptr<TLibFileEntryInfo> GetEntryInfo(const std::string& id) override;
    bool Exists(const std::string& id) override;
    // Throws Exception "TLibInternalDirFile.Rename error : File does not contain an entry with id : <id>"
    // or "... File already contain an entry with id : <new id>" (also for the entry's own id, in any case).
    void Rename(const std::string& id, std::string& newId) override;
    // Opens the file for reading only. Throws Exception
    // "TLibInternalDirFile.LoadFromFile error : File not found \n\r<name>" when there is no such file.
    void LoadFromFile(const std::string& fileName) override;
    // Saves through a temporary file that replaces the target only when all was written.
    void SaveToFile(const std::string& fileName) override;
    // Frees every entry description, the last first.
    virtual void Clear();

    // Index of the first entry with that id, or -1.
    std::ptrdiff_t IndexOf(const std::string& id) const;
    // Empty becomes "Unnamed", then at most the first 16 characters are kept, then blanks become '_'.
    static void NormalizeId(std::string& id);

    TLibFileEntryInfoList Entries;

protected:
    // A copy of every entry as a TInfo, in directory order; an entry that cannot be copied so is left out.
    template <class TInfo> std::unique_ptr<TLibFileEntryInfoList> CopyEntries() const {
        auto list = std::make_unique<TLibFileEntryInfoList>();
        for (std::size_t i = 0; i < Entries.Count(); ++i) {
            auto info = std::make_unique<TInfo>();
            try {
                info->Assign(Entries[i]);
            } catch (const Exception&) {
                continue;
            }
            list->Add(std::move(info));
        }
        return list;
    }
};
