#pragma once

#include "library/LibFileUnit.h"
#include "library/ListUnit.h"
#include "platform/Streams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A texture slot of a level: its id, size and type, with its data. The library's description and its
// copies share the stream.
class TBspMipEntryInfo : public TLibFileEntryInfo {
public:
    std::string_view ClassName() const override { return "TBspMipEntryInfo"; }
    // Takes the stream reference, id, size and type from a TBspMipEntryInfo; throws EConvertError for
    // anything else.
    void Assign(const TPersistent* source) override;

    std::shared_ptr<TMemoryStream> Stream;
};

constexpr int kBspLumpCount = 15;
constexpr int kBspTextureLump = 2;
constexpr std::int32_t kBspVersion = 29;

// The name of lump 0 to 14 ("entities", "planes", "textures"...), for messages.
std::string_view BspLumpName(int lump);

constexpr std::size_t kBspxNameSize = 24;

// A lump of the BSPX block that level compilers append after the 15 lumps (coloured light, light grids,
// brush lists...). Its name field and data are kept as read.
struct TBspxLump {
    std::array<std::uint8_t, kBspxNameSize> Name{}; // zero-padded
    std::unique_ptr<TMemoryStream> Data;
};

// The 124-byte header of a version 29 level.
struct TBspHeader {
    struct TLump {
        std::int32_t Offset = 0;
        std::int32_t Length = 0;
    };
    std::int32_t Version = 0;
    std::array<TLump, kBspLumpCount> Lumps{};
};

// The mip textures of a compiled level as a library. The level is held as its 15 lumps and what follows
// them; only the texture lump is taken apart into entries and rebuilt on saving, the other lumps, a BSPX
// block and any other data after the lumps are written back unchanged. All of it is read in one go into one
// block that the lumps' and entries' streams share.
class TQuickBspFile : public TLibInternalDirFile {
public:
    static constexpr std::string_view StaticClassName = "TQuickBspFile";
    static constexpr TLibFileCapabilities ClassCapabilities =
        lfcSaveToFile | lfcDirectory | lfcGetStream | lfcReplace;

    TQuickBspFile() = default;
    ~TQuickBspFile() override;

    std::string_view ClassName() const override { return StaticClassName; }
    TLibFileCapabilities Capabilities() const override { return ClassCapabilities; }

    // The stream of the first entry with that id (empty for a slot without texture), or null.
    TMemoryStream* GetStream(const std::string& id) override;
    // Throws Exception "TQucikBspFile.Replace error : File does not contains an entry with id : <id>" or
    // "TQucikBspFile.Replace error : Can only replace with entries of type MipMap".
    void Replace(const std::string& id, std::int32_t entryType,
                 std::unique_ptr<TMemoryStream>& stream) override;
    // Replaces the whole contents and leaves the stream at the end of the lump that ends last. Throws
    // Exception for a wrong version, a header, lump or texture cut short or out of place, and a missing or
    // damaged texture lump, naming the lump or texture slot; the library is then empty and the stream back
    // at its start. A BSPX directory that does not fit the data is kept as plain data after the lumps.
    void LoadFromStream(TStream& stream) override;
    // Writes the lumps in index order after the header, each at the next multiple of 4 bytes from where the
    // level starts, then the BSPX block with its offsets for the new layout and its lumps likewise aligned,
    // then the other data that followed the lumps. Needs a loaded level; on a failure the stream is moved
    // back to where the level starts.
    void SaveToStream(TStream& stream) override;
    // Clear, and the lumps go too.
    void ClearAll();

    TBspHeader Header;
    // Lumps 0 to 14 as read; the texture lump's place holds an empty stream, as its contents are the entries.
    TMyList<TMemoryStream> Lumps;
    // The level had a BSPX block after its lumps (possibly of no lumps); its lumps in directory order.
    bool HasBspx = false;
    std::vector<TBspxLump> BspxLumps;
    // The bytes after the lumps and the BSPX block that belong to neither, from the first multiple of 4
    // when only zero bytes fill up to it; null when there are none.
    std::unique_ptr<TMemoryStream> TrailingData;

private:
    // Writes the texture lump rebuilt from the entries and returns its length.
    std::int64_t WriteTextureLump(TWriter& writer) const;
    // Takes what lies in the level's bytes after its lumps, which end at lumpsEnd.
    void ReadTail(const TSharedBlock& block, std::size_t size, std::size_t lumpsEnd);
};
