/*
 * Checks TQuickWadFile's WAD2 reading and writing against bytes built by LibFileBuilders. It
 * covers the saved layout (a 12-byte header, data at multiples of 4, then 32-byte directory
 * records), the fields a load keeps, the dropping of damaged records under a single warning,
 * failed loads, and the Add, Replace, Remove and copy methods. Most tests build bytes, load them
 * with LoadWad, then compare ids, entry fields and DataOf with the source bytes. Others save with
 * SaveWad and compare the bytes, or the TEntryView lists after a reload. Warnings are caught by a
 * TMessageLog made before the load, and errors by MESSAGE_OF. The sample-library test skips when
 * TAMSEL_FIXTURES_DIR holds no .wad files.
 */
#include "library/LibWadFileUnit.h"

#include "platform/Exceptions.h"
#include "platform/MessageSink.h"

#include "tests/LibFileBuilders.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace libfile_test;

// Loads a new library from a memory stream built over the given bytes.
std::unique_ptr<TQuickWadFile> LoadWad(const TBytes& bytes) {
    TMemoryStream stream(bytes);
    auto wad = std::make_unique<TQuickWadFile>();
    wad->LoadFromStream(stream);
    return wad;
}

// Saves into an empty memory stream and returns everything written.
TBytes SaveWad(TQuickWadFile& wad) {
    TMemoryStream stream;
    wad.SaveToStream(stream);
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

std::vector<std::string> IdsOf(TLibFile& lib) {
    auto ids = lib.GetIdList();
    return {ids->begin(), ids->end()};
}

std::unique_ptr<TMemoryStream> StreamOf(const TBytes& bytes) {
    return std::make_unique<TMemoryStream>(bytes);
}

// Casts without checking and so assumes each entry of the library is a TQuickWadEntryInfo.
TQuickWadEntryInfo& EntryAt(TQuickWadFile& wad, std::size_t index) {
    return *static_cast<TQuickWadEntryInfo*>(wad.Entries[index]);
}

// Builds the expected text of the one warning a load sends when it drops records: a fixed heading,
// then each count line after a "\n\r" break.
std::string Warning(const std::vector<std::string>& lines) {
    std::string text = "Warning!\n\rSome entries were discarded due to directory errors";
    for (const std::string& line : lines)
        text += "\n\r" + line;
    return text;
}

// Every field that a load and a save must carry, with the entry's data.
struct TEntryView {
    std::string Id;
    std::int32_t Size, EntryType, UncompressedSize;
    char WadType;
    std::uint8_t Compression;
    TBytes Data;
    // The defaulted comparison lets whole lists of entries, data bytes included, be compared in
    // one EXPECT_EQ.
    bool operator==(const TEntryView&) const = default;
};

// Takes each entry's data from all of its stream's bytes, not from its position, so a stream left
// part read still compares whole.
std::vector<TEntryView> ViewOf(TQuickWadFile& wad) {
    std::vector<TEntryView> view;
    for (std::size_t i = 0; i < wad.Entries.Count(); ++i) {
        const TQuickWadEntryInfo& e = EntryAt(wad, i);
        view.push_back({e.Id, e.Size, e.EntryType, e.UncompressedSize, e.WadType, e.Compression,
                        TBytes(e.Stream->Bytes().begin(), e.Stream->Bytes().end())});
    }
    return view;
}

TEST(QuickWadFile, EmptyLibrarySavesAsItsTwelveByteHeader) {
    TQuickWadFile wad;
    // With no entries, the library is the magic, a count of 0, and a directory offset of 12 that
    // points just past the header, where the empty directory begins.
    EXPECT_EQ(SaveWad(wad), (TBytes{'W', 'A', 'D', '2', 0, 0, 0, 0, 12, 0, 0, 0}));
}

TEST(QuickWadFile, OneEntrySavesAsFiftyTwoBytesAndLoadsBackToTheSameBytes) {
    TQuickWadFile wad;
    std::string id = "abc";
    auto data = StreamOf({10, 11, 12, 13, 14});
    wad.Add(id, etMipMap, data);

    // Data bytes 10 to 14 fill offsets 12 to 16, and pad bytes 1, 2, 3 at offsets 17 to 19 bring
    // the directory to 20. The 32-byte record holds position 12, size 5, uncompressed size 5, type
    // 'D', compression 0, two 0xFF bytes and the 16-byte name, so the file is 20 + 32 = 52 bytes.
    TBytes expected = {'W', 'A', 'D', '2', 1, 0, 0, 0, 20, 0, 0, 0, 10, 11, 12, 13, 14, 1, 2, 3};
    AppendI32(expected, 12);
    AppendI32(expected, 5);
    AppendI32(expected, 5);
    for (int b : {int{'D'}, 0, 0xFF, 0xFF})
        expected.push_back(static_cast<std::uint8_t>(b));
    AppendName16(expected, "abc");
    ASSERT_EQ(expected.size(), 52u);

    const TBytes saved = SaveWad(wad);
    EXPECT_EQ(saved, expected);
    // Saving also records in each entry where its data went.
    EXPECT_EQ(EntryAt(wad, 0).FilePos, 12);
    // Loading and saving again must give the very same bytes, pad values included.
    EXPECT_EQ(SaveWad(*LoadWad(saved)), saved);
}

TEST(QuickWadFile, EntriesStartAtMultiplesOfFourWithPadBytesCountingTheirOffset) {
    TQuickWadFile wad;
    // Sizes 1, 2, 3, 4, 0 and 6 from offset 12 give starts 12, 16, 20, 24, 28 and 28. The empty
    // entry takes no bytes, so the next entry shares its start. The last entry ends at 28 + 6 =
    // 34, which is padded to 36, where the directory begins.
    for (std::size_t size : {1, 2, 3, 4, 0, 6}) {
        std::string id = "e" + std::to_string(size);
        auto data = StreamOf(TBytes(size, 0xEE));
        wad.Add(id, etUnknown, data);
    }
    const TBytes saved = SaveWad(wad);
    const std::int32_t positions[] = {12, 16, 20, 24, 28, 28};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(EntryAt(wad, i).FilePos, positions[i]);
        EXPECT_EQ(GetI32(saved, WadRecordAt(saved, i) + kRecPos), positions[i]);
    }
    // After 1 data byte come 1, 2, 3; after 2 come 2, 3; after 3 comes 3; 4 bytes need none.
    const TBytes pads = {saved[13], saved[14], saved[15], saved[18], saved[19], saved[23]};
    // Each pad byte holds its offset from the library's start modulo 4; for example, offset 13
    // holds 1.
    EXPECT_EQ(pads, (TBytes{1, 2, 3, 2, 3, 3}));
    EXPECT_EQ(GetI32(saved, 8), 36);
    // The file is 36 bytes of header and data plus six 32-byte records.
    EXPECT_EQ(saved.size(), 36u + 6 * 32);
}

TEST(QuickWadFile, LoadKeepsEveryRecordFieldAndSavesItBack) {
    const std::string full = "sixteen_chars_id";
    // The six items cover each type letter, an id of exactly 16 characters, an empty entry and odd
    // sizes. Record 2 is then given an uncompressed size and a compression flag that differ from
    // its data, and a load must keep both as read.
    TBytes wadBytes = BuildWad({{full, 'D', Filled(9, 1)},
                                {"empty", 'B', {}},
                                {"odd", 'A', Filled(3, 50)},
                                {"pal", '@', Filled(6, 70)},
                                {"conback", 'E', Filled(4, 90)},
                                {"pic", 'B', Filled(2, 99)}});
    PutI32(wadBytes, WadRecordAt(wadBytes, 2) + kRecUSize, 99);
    wadBytes.at(WadRecordAt(wadBytes, 2) + kRecComp) = 1;

    auto wad = LoadWad(wadBytes);
    EXPECT_EQ(IdsOf(*wad), (std::vector<std::string>{full, "empty", "odd", "pal", "conback", "pic"}));
    const struct {
        std::int32_t EntryType;
        char WadType;
    } types[] = {{etMipMap, 'D'},  {etFlatSizeGraphic, 'B'}, {etUnknown, 'A'},
                 {etPalette, '@'}, {etConsolePicture, 'E'},  {etFlatSizeGraphic, 'B'}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(EntryAt(*wad, i).EntryType, types[i].EntryType);
        EXPECT_EQ(EntryAt(*wad, i).WadType, types[i].WadType);
    }
    EXPECT_EQ(EntryAt(*wad, 2).UncompressedSize, 99);
    EXPECT_EQ(EntryAt(*wad, 2).Compression, 1);
    EXPECT_EQ(DataOf(*wad, "odd"), Filled(3, 50));
    EXPECT_TRUE(DataOf(*wad, "empty").empty());

    const TBytes saved = SaveWad(*wad);
    EXPECT_EQ(saved.at(WadRecordAt(saved, 0) + kRecName + 15), 'd')
        << "a 16-character id has no terminating zero";
    EXPECT_EQ(EntryAt(*wad, 2).FilePos, EntryAt(*wad, 1).FilePos) << "an empty entry takes no data bytes";
    auto again = LoadWad(saved);
    // The second load must match the first one field by field, and its save must match the first
    // save byte for byte.
    EXPECT_EQ(ViewOf(*again), ViewOf(*wad));
    EXPECT_EQ(SaveWad(*again), saved);
}

TEST(QuickWadFile, DropsDamagedRecordsAndCountsThemInOneWarning) {
    // BuildWad puts WALL at 12 (8 bytes) and floor at 20 (5 bytes, padded to 28). It puts sky at
    // 28 (3 bytes, padded to 32), with the three records from 32, so the file is 128 bytes and
    // record 1 describes floor.
    const std::vector<TWadItem> items = {
        {"WALL", 'D', Filled(8, 1)}, {"floor", 'D', Filled(5, 2)}, {"sky", 'D', Filled(3, 3)}};
    // Gives the file offset of one field of a record, found through the directory position in the
    // header of the bytes passed in.
    const auto at = [](TBytes& b, std::size_t record, std::size_t field) {
        return WadRecordAt(b, record) + field;
    };
    const auto fileSize = [](const TBytes& b) { return static_cast<std::int32_t>(b.size()); };
    // A record whose data end exactly at the file's end is kept, and one byte further is dropped.
    // A start before the library's base or after its end counts as beginning outside. A record
    // with both a negative size and an outside start is counted once, under negative size.
    const struct {
        const char* Name;
        std::function<void(TBytes&)> Damage;
        std::vector<std::string> Ids;
        std::vector<std::string> Lines; // of the warning; none when nothing was dropped
    } cases[] = {
        {"DuplicateInOtherCase",
         [&](TBytes& b) {
             // Overwrites sky's name with "wall", which clashes with record 0's "WALL" without
             // regard to case, and the later record is the one dropped.
             b.at(at(b, 2, kRecName)) = 'w', b.at(at(b, 2, kRecName) + 1) = 'a',
                           b.at(at(b, 2, kRecName) + 2) = 'l', b.at(at(b, 2, kRecName) + 3) = 'l';
         },
         {"WALL", "floor"},
         {"Duplicate id           : 1"}},
        {"NegativeSize",
         [&](TBytes& b) { PutI32(b, at(b, 1, kRecSize), -1); },
         {"WALL", "sky"},
         {"Negative size          : 1"}},
        {"BeginsAfterTheEnd",
         [&](TBytes& b) { PutI32(b, at(b, 1, kRecPos), fileSize(b) + 1); },
         {"WALL", "sky"},
         {"Beginning outside file : 1"}},
        {"BeginsBeforeTheBase",
         [&](TBytes& b) { PutI32(b, at(b, 1, kRecPos), -4); },
         {"WALL", "sky"},
         {"Beginning outside file : 1"}},
        {"EndsAfterTheEnd",
         [&](TBytes& b) { PutI32(b, at(b, 1, kRecSize), fileSize(b) - GetI32(b, at(b, 1, kRecPos)) + 1); },
         {"WALL", "sky"},
         {"End outside file       : 1"}},
        {"EndsExactlyAtTheEnd",
         [&](TBytes& b) { PutI32(b, at(b, 1, kRecSize), fileSize(b) - GetI32(b, at(b, 1, kRecPos))); },
         {"WALL", "floor", "sky"},
         {}},
        {"NegativeSizeCountsBeforeBeginningOutside",
         [&](TBytes& b) { PutI32(b, at(b, 1, kRecSize), -1), PutI32(b, at(b, 1, kRecPos), fileSize(b) + 1); },
         {"WALL", "sky"},
         {"Negative size          : 1"}},
        {"EachKindInTheFixedOrder",
         [&](TBytes& b) {
             // Record 0 now runs 128 bytes from 12, past the end; record 1 starts past the end;
             // and record 2 has a negative size. All three go, and the lines come in the order
             // negative size, beginning, end, whichever record has which fault.
             PutI32(b, at(b, 0, kRecSize), fileSize(b));
             PutI32(b, at(b, 1, kRecPos), fileSize(b) + 1);
             PutI32(b, at(b, 2, kRecSize), -7);
         },
         {},
         {"Negative size          : 1", "Beginning outside file : 1", "End outside file       : 1"}},
        {"CountPastTheDirectory",
         [](TBytes& b) { PutI32(b, 4, 5); },
         {"WALL", "floor", "sky"},
         {"Beginning outside file : 2"}},
        {"LastRecordCutShort",
         [](TBytes& b) { PutI32(b, 4, 4), b.resize(b.size() - 20); },
         {"WALL", "floor"},
         {"Beginning outside file : 1", "End outside file       : 1"}},
        {"HugeCount",
         [](TBytes& b) { PutI32(b, 4, 0x7FFFFFFF); },
         {"WALL", "floor", "sky"},
         {"Beginning outside file : 2147483644"}},
        {"DirectoryPastTheEnd",
         [](TBytes& b) { PutI32(b, 8, 0x7FFFFFFF); },
         {},
         {"Beginning outside file : 3"}},
        {"DirectoryAtMinusOne", [](TBytes& b) { PutI32(b, 8, -1); }, {}, {"Beginning outside file : 3"}},
    };
    // The last five cases damage the directory itself. Records that would lie wholly past the
    // file's end count as beginning outside: a count of 0x7FFFFFFF gives 2147483644 beyond the
    // three real ones. A record cut off by the end counts as end outside: in LastRecordCutShort,
    // the third record keeps only 12 of its 32 bytes. A directory offset past the end, or at -1,
    // puts all three records outside.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBytes bytes = BuildWad(items);
        c.Damage(bytes);
        // The log exists before the load so it receives the warning, and one message sums all
        // dropped records.
        TMessageLog log;
        auto wad = LoadWad(bytes);
        EXPECT_EQ(IdsOf(*wad), c.Ids);
        // Each kept entry must hold exactly the bytes its own record points at in the damaged
        // file.
        for (const std::string& id : c.Ids) {
            const TQuickWadEntryInfo& kept = EntryAt(*wad, static_cast<std::size_t>(wad->IndexOf(id)));
            EXPECT_EQ(DataOf(*wad, id),
                      TBytes(bytes.begin() + kept.FilePos, bytes.begin() + kept.FilePos + kept.Size));
        }
        if (c.Lines.empty())
            EXPECT_TRUE(log.Messages().empty());
        else
            EXPECT_EQ(log.Messages(), std::vector<std::string>{Warning(c.Lines)});
    }
}

TEST(QuickWadFile, EntryDataAreReadWhereverTheyLie) {
    // Sizes around the loader's read window of 1 MiB, data in another order than the directory, one shared.
    const std::vector<TWadItem> items = {{"small", 'D', Filled(3, 1)},
                                         {"big", 'D', Filled(600000, 2)},
                                         {"middle", 'D', Filled(300000, 3)},
                                         {"large", 'D', Filled(524289, 4)},
                                         {"tail", 'D', Filled(700, 5)}};
    TBytes bytes = BuildWad(items);
    // Takes the directory off the end and writes its records back in the order tail, middle,
    // small, large, big, so the directory order differs from the data order.
    const std::size_t directory = WadRecordAt(bytes, 0);
    TBytes records(bytes.begin() + static_cast<std::ptrdiff_t>(directory), bytes.end());
    bytes.resize(directory);
    for (std::size_t i : {4, 2, 0, 3, 1})
        AppendBytes(bytes, TBytes(records.begin() + static_cast<std::ptrdiff_t>(32 * i),
                                  records.begin() + static_cast<std::ptrdiff_t>(32 * i + 32)));
    // A sixth record copies middle's record. Dropping its last 16 bytes, the name, and appending a
    // new name makes "shared", which points at the same data as middle, and the count becomes 6.
    AppendBytes(bytes, TBytes(records.begin() + 32 * 2, records.begin() + 32 * 3));
    bytes.resize(bytes.size() - 16);
    AppendName16(bytes, "shared");
    PutI32(bytes, 4, 6);

    auto wad = LoadWad(bytes);
    // Ids follow the directory order, not the order of the data in the file.
    EXPECT_EQ(IdsOf(*wad), (std::vector<std::string>{"tail", "middle", "small", "large", "big", "shared"}));
    for (const TWadItem& item : items)
        EXPECT_EQ(DataOf(*wad, item.Name), item.Data) << item.Name;
    EXPECT_EQ(DataOf(*wad, "shared"), items[2].Data);
}

TEST(QuickWadFile, FailedLoads) {
    const TBytes good = BuildWad({{"a", 'D', Filled(4, 1)}, {"b", 'D', Filled(4, 2)}});
    // In the good file, a lies at 12 (4 bytes) and b at 16, and the overflow message numbers
    // records from 1, so record 2 is b. A file too short for the magic reports the same error as a
    // wrong magic. HeaderCutShort keeps the magic but not the count and offset, so the read itself
    // fails.
    const struct {
        const char* Name;
        std::function<void(TBytes&)> Damage;
        std::string Error;
        bool KeepsEntries;
    } cases[] = {
        {"OtherMagic", [](TBytes& b) { b[3] = '3'; }, "TQuickWadFile.Load error : Stream not wad2 file",
         true},
        {"ShorterThanMagic", [](TBytes& b) { b.resize(3); },
         "TQuickWadFile.Load error : Stream not wad2 file", true},
        {"Empty", [](TBytes& b) { b.clear(); }, "TQuickWadFile.Load error : Stream not wad2 file", true},
        {"HeaderCutShort", [](TBytes& b) { b.resize(11); }, "Stream read error", true},
        {"NegativeCount", [](TBytes& b) { PutI32(b, 4, -1); },
         "TQuickWadFile.ReadDirectory error : Negative number of directory entries -1", false},
        {"PositionPlusSizeOverflows", [](TBytes& b) { PutI32(b, WadRecordAt(b, 1) + kRecSize, 0x7FFFFFFF); },
         "Integer overflow : directory record 2 (entry b) : position 16 + size 2147483647 passes 2 GB",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case loads over a library that already holds "kept". Magic and header failures
        // leave that entry, while a negative count or an overflowing record fails after the old
        // entries are cleared, and no case sends a warning.
        auto wad = LoadWad(BuildWad({{"kept", 'D', Filled(4, 9)}}));
        TBytes bytes = good;
        c.Damage(bytes);
        TMemoryStream stream(bytes);
        TMessageLog log;
        EXPECT_EQ(MESSAGE_OF(wad->LoadFromStream(stream)), c.Error);
        EXPECT_EQ(IdsOf(*wad),
                  c.KeepsEntries ? std::vector<std::string>{"kept"} : std::vector<std::string>{});
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST(QuickWadFile, LoadsAndSavesFromTheStreamsPosition) {
    const TBytes prefix = {9, 9, 9, 9, 9};
    TQuickWadFile wad;
    for (const char* name : {"one", "two"}) {
        std::string id = name;
        auto data = StreamOf(Filled(id.size() + 2, 40));
        wad.Add(id, etMipMap, data);
    }
    const TBytes alone = SaveWad(wad);

    TMemoryStream stream(prefix);
    // Saving after a 5-byte prefix appends the library there. The header's directory offset counts
    // from the stream's start, hence the + 5, while every other byte matches the save made alone,
    // pad values included.
    stream.SetPosition(5);
    wad.SaveToStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    TBytes expected = prefix;
    AppendBytes(expected, alone);
    PutI32(expected, 5 + 8, GetI32(alone, 8) + 5); // the directory position is absolute
    EXPECT_EQ(TBytes(stream.Bytes().begin(), stream.Bytes().end()), expected);

    // Loading from position 5 must read the same entries back.
    stream.SetPosition(5);
    TQuickWadFile again;
    again.LoadFromStream(stream);
    EXPECT_EQ(ViewOf(again), ViewOf(wad));
}

TEST(QuickWadFile, AddNormalisesTheIdAndTakesTheWholeStream) {
    TQuickWadFile wad;
    std::string id = "a long name with blanks";
    auto data = StreamOf(Filled(7, 0));
    // The stream's position is at its end, yet Add takes all 7 bytes.
    data->SetPosition(7);
    wad.Add(id, etMipMap, data);
    // Blanks become underscores and the id is cut to 16 characters, and the caller's string
    // receives the result; Add also takes ownership of the stream, leaving the caller's pointer
    // null.
    EXPECT_EQ(id, "a_long_name_with");
    EXPECT_EQ(data, nullptr);
    const TQuickWadEntryInfo& added = EntryAt(wad, 0);
    EXPECT_EQ(added.Size, 7);
    EXPECT_EQ(added.UncompressedSize, 7);
    EXPECT_EQ(added.WadType, 'D');

    // After the same normalisation, "A_LONG_NAME_WITH" matches the existing id without regard to
    // case, so the add fails.
    std::string same = "A_LONG_NAME_WITH_MORE";
    auto other = StreamOf({1});
    EXPECT_EQ(MESSAGE_OF(wad.Add(same, etMipMap, other)),
              "TQuickWadFile.Add error : File already contains an entry with id : A_LONG_NAME_WITH");
    ASSERT_NE(other, nullptr) << "a failed add leaves the stream with the caller";
    EXPECT_EQ(wad.Entries.Count(), 1u);
}

// Added entries get their type letter from EntryType: 'E', 'B', 'D' and '@'. etUnknown and any
// other value are written as 0, which loads back as etUnknown.
TEST(QuickWadFile, TypeCharacterFollowsTheEntryTypeOfAddedEntries) {
    const struct {
        std::int32_t EntryType;
        std::uint8_t Written;
        std::int32_t Loaded;
    } cases[] = {{etConsolePicture, 'E', etConsolePicture},
                 {etFlatSizeGraphic, 'B', etFlatSizeGraphic},
                 {etMipMap, 'D', etMipMap},
                 {etPalette, '@', etPalette},
                 {etUnknown, 0, etUnknown},
                 {0x12345, 0, etUnknown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.EntryType);
        TQuickWadFile wad;
        std::string id = "x";
        auto data = StreamOf({1, 2});
        wad.Add(id, c.EntryType, data);
        const TBytes saved = SaveWad(wad);
        EXPECT_EQ(saved.at(WadRecordAt(saved, 0) + kRecType), c.Written);
        EXPECT_EQ(EntryAt(*LoadWad(saved), 0).EntryType, c.Loaded);
    }
}

TEST(QuickWadFile, ReplaceGivesTheEntryNewDataInItsPlace) {
    // WALL is loaded with type 'A', uncompressed size 77 and compression 2, so the test can see
    // Replace reset all three.
    TBytes bytes = BuildWad({{"WALL", 'A', Filled(4, 1)}, {"sky", 'D', Filled(4, 2)}});
    PutI32(bytes, WadRecordAt(bytes, 0) + kRecUSize, 77);
    bytes.at(WadRecordAt(bytes, 0) + kRecComp) = 2;
    auto wad = LoadWad(bytes);
    TMemoryStream* old = wad->GetStream("WALL");

    auto data = StreamOf(Filled(10, 30));
    // The lookup ignores case, and the entry takes the id as spelled in the call. Size and
    // UncompressedSize become the new stream's length, FilePos becomes 0, compression becomes 0,
    // and the type letter follows etPalette.
    wad->Replace("wall", etPalette, data);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(IdsOf(*wad), (std::vector<std::string>{"wall", "sky"}));
    const TQuickWadEntryInfo& wall = EntryAt(*wad, 0);
    EXPECT_EQ(std::tie(wall.Size, wall.UncompressedSize, wall.FilePos, wall.EntryType, wall.WadType,
                       wall.Compression),
              std::make_tuple(10, 10, 0, etPalette, '@', std::uint8_t{0}));
    // The entry holds the new stream object in place of the loaded one.
    EXPECT_NE(wad->GetStream("wall"), old);
    EXPECT_EQ(DataOf(*wad, "WALL"), Filled(10, 30));

    auto more = StreamOf({1});
    // A missing id fails and leaves the stream with the caller.
    EXPECT_EQ(MESSAGE_OF(wad->Replace("floor", etMipMap, more)),
              "TQuickWadFile.Replace error : File does not contains an entry with id : floor");
    EXPECT_NE(more, nullptr);
}

TEST(QuickWadFile, RemoveTakesOutOneEntryAndKeepsTheOrder) {
    auto wad =
        LoadWad(BuildWad({{"a", 'D', Filled(1, 1)}, {"b", 'D', Filled(2, 2)}, {"c", 'D', Filled(3, 3)}}));
    // Removal finds the id without regard to case, and the remaining entries keep their order and
    // data.
    wad->Remove("B");
    EXPECT_EQ(IdsOf(*wad), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(MESSAGE_OF(wad->Remove("b")),
              "TQuickWadFile.Remove error : File does not contains an entry with id : b");
    EXPECT_EQ(DataOf(*wad, "c"), Filled(3, 3));
}

TEST(QuickWadFile, CopiesCarryTheEntrysOwnStream) {
    auto wad = LoadWad(BuildWad({{"a", 'D', Filled(6, 1)}, {"b", 'B', Filled(2, 2)}}));
    // GetStream hands back the entry's stream at position 0, so a position left by an earlier
    // caller does not carry over, and any spelling of the id finds it.
    wad->GetStream("a")->SetPosition(4);
    EXPECT_EQ(wad->GetStream("A")->Position(), 0);
    EXPECT_EQ(wad->GetStream("none"), nullptr);
    EXPECT_EQ(wad->GetEntryInfo("none"), nullptr);

    auto one = wad->GetEntryInfo("b");
    auto* info = dynamic_cast<TQuickWadEntryInfo*>(one.get());
    ASSERT_NE(info, nullptr);
    // A copy's Stream is the very stream object GetStream returns.
    EXPECT_EQ(info->Stream.get(), wad->GetStream("b"));
    EXPECT_EQ(info->WadType, 'B');

    auto all = wad->GetEntryInfoList();
    ASSERT_EQ(all->Count(), 2u);
    auto* first = dynamic_cast<TQuickWadEntryInfo*>((*all)[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Stream.get(), wad->GetStream("a"));
    // Removing an entry neither shrinks nor alters a list of copies already handed out.
    wad->Remove("a");
    EXPECT_EQ(all->Count(), 2u) << "copies are the caller's";
    EXPECT_EQ(first->Id, "a");
}

// The entries of a loaded library read one block of the file; no change to one entry reaches another.
TEST(QuickWadFile, EntriesOfOneFileNeverChangeEachOther) {
    auto wad =
        LoadWad(BuildWad({{"a", 'D', Filled(6, 1)}, {"b", 'D', Filled(5, 20)}, {"c", 'D', Filled(7, 40)}}));
    auto copies = wad->GetEntryInfoList();
    TMemoryStream* a = wad->GetStream("a");
    // Writing through a's stream and its Memory changes a alone. Filled(6, 1) is 1 to 6; 0xEE
    // replaces the first byte and "xy" replaces bytes 2 and 3.
    a->SetPosition(2);
    a->WriteBuffer("xy", 2);
    a->Memory()[0] = 0xEE;
    auto fresh = StreamOf(Filled(3, 90));
    wad->Replace("b", etMipMap, fresh);
    wad->Remove("c");
    EXPECT_EQ(DataOf(*wad, "a"), (TBytes{0xEE, 2, 'x', 'y', 5, 6}));
    EXPECT_EQ(DataOf(*wad, "b"), Filled(3, 90));
    // copies taken before keep the data they were given
    const auto bytesOf = [&](std::size_t i) {
        const auto bytes = static_cast<TQuickWadEntryInfo*>((*copies)[i])->Stream->Bytes();
        return TBytes(bytes.begin(), bytes.end());
    };
    // Copies taken before Replace and Remove still see the bytes b and c were loaded with.
    EXPECT_EQ(bytesOf(1), Filled(5, 20));
    EXPECT_EQ(bytesOf(2), Filled(7, 40));
    // Releasing the copies must leave a's data as it was.
    copies.reset();
    EXPECT_EQ(DataOf(*wad, "a"), (TBytes{0xEE, 2, 'x', 'y', 5, 6}));
}

TEST(QuickWadFile, DescriptionsTakeValuesOnlyFromTheirOwnKind) {
    TLibFileEntryInfo plain;
    TWadEntryInfo wadInfo;
    TQuickWadEntryInfo quick;
    EXPECT_EQ(MESSAGE_OF(wadInfo.Assign(&plain)), "Cannot assign a TLibFileEntryInfo to a TWadEntryInfo");
    EXPECT_EQ(MESSAGE_OF(quick.Assign(&wadInfo)), "Cannot assign a TWadEntryInfo to a TQuickWadEntryInfo");
    quick.Id = "q";
    quick.WadType = 'D';
    // An empty message means no exception: a TWadEntryInfo accepts values from a
    // TQuickWadEntryInfo, though the reverse direction fails.
    EXPECT_EQ(MESSAGE_OF(wadInfo.Assign(&quick)), "");
    EXPECT_EQ(wadInfo.Id, "q");
    EXPECT_EQ(wadInfo.WadType, 'D');
    const TLibFileClass libClass = LibFileClassOf<TQuickWadFile>();
    EXPECT_EQ(libClass.ClassName, "TQuickWadFile");
    // The class-level capabilities and an instance's Capabilities() must agree.
    EXPECT_EQ(libClass.Capabilities, 0x1EE);
    EXPECT_EQ(libClass.Create()->Capabilities(), 0x1EE);
}

TEST(QuickWadFile, FailedSaveToFileLeavesTheOldFile) {
    TTempDir dir;
    const std::string path = dir.File("textures.wad");
    auto wad = LoadWad(BuildWad({{"a", 'D', Filled(6, 1)}}));
    wad->SaveToFile(path);
    const std::vector<std::uint8_t> before = ReadFileBytes(path);
    EntryAt(*wad, 0).Size = 100; // more than its stream holds: the save must fail part way
    // The save fails while reading the entry's stream. The file keeps its earlier bytes, and no
    // second file is left in the directory.
    EXPECT_EQ(MESSAGE_OF(wad->SaveToFile(path)), "Stream read error");
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(dir.FileCount(), 1u);
}

// Opened from a file, a record whose position and size pass 2 GB is named with the file.
TEST(QuickWadFile, OverflowNamesTheFileAndTheEntry) {
    TTempDir dir;
    const std::string path = dir.File("huge.wad");
    TBytes bytes = BuildWad({{"a", 'D', Filled(4, 1)}, {"b", 'D', Filled(4, 2)}});
    PutI32(bytes, WadRecordAt(bytes, 1) + kRecSize, 0x7FFFFFFF);
    WriteFileBytes(path, AsText(bytes));
    TQuickWadFile wad;
    // The message matches the stream load's in FailedLoads, with the file path added after
    // "Integer overflow".
    EXPECT_EQ(MESSAGE_OF(wad.LoadFromFile(path)),
              "Integer overflow : " + path +
                  " : directory record 2 (entry b) : position 16 + size 2147483647 " + "passes 2 GB");
}

// Passing an error code makes a missing fixtures directory give an empty list instead of throwing.
// Sorting gives a fixed order whatever order the directory lists.
std::vector<std::string> FixtureFiles(const std::string& extension) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& item : std::filesystem::recursive_directory_iterator(TAMSEL_FIXTURES_DIR, ec))
        if (item.is_regular_file() && item.path().extension() == extension)
            files.push_back(item.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(QuickWadFile, SampleLibrariesLoadWhole) {
    const std::vector<std::string> files = FixtureFiles(".wad");
    if (files.empty()) GTEST_SKIP() << "no sample .wad files in " << TAMSEL_FIXTURES_DIR;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
        // Only files that begin with WAD2 are checked; other .wad files are passed over.
        if (AsText({bytes.begin(), bytes.begin() + 4}) != "WAD2") continue;
        TMessageLog log;
        TQuickWadFile wad;
        wad.LoadFromFile(path);
        // Each sample library must load with no warning and every record kept, and each entry's
        // data must equal the bytes its record names.
        EXPECT_TRUE(log.Messages().empty());
        const auto count = static_cast<std::size_t>(GetI32(bytes, 4));
        ASSERT_EQ(wad.Entries.Count(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t record = static_cast<std::size_t>(GetI32(bytes, 8)) + 32 * i;
            const auto pos = static_cast<std::size_t>(GetI32(bytes, record));
            const auto size = static_cast<std::size_t>(GetI32(bytes, record + 4));
            EXPECT_EQ(DataOf(wad, EntryAt(wad, i).Id),
                      TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                             bytes.begin() + static_cast<std::ptrdiff_t>(pos + size)));
        }
        // A save and reload must keep every field of every entry.
        auto again = LoadWad(SaveWad(wad));
        EXPECT_EQ(ViewOf(*again), ViewOf(wad));
    }
}

TEST(QuickWadFile, RefusesAWad3Library) {
    REQUIRE_FIXTURE(path, "ericw-tools/hlwad_wad3.wad");
    auto wad = LoadWad(BuildWad({{"kept", 'D', Filled(4, 9)}}));
    // The WAD3 sample is refused with the wrong-magic error, and the library keeps its current
    // entries.
    EXPECT_EQ(MESSAGE_OF(wad->LoadFromFile(path)), "TQuickWadFile.Load error : Stream not wad2 file");
    EXPECT_EQ(IdsOf(*wad), std::vector<std::string>{"kept"});
}

} // namespace
