/*
 * Tests TQuickBspFile, which loads a version 29 BSP level, turns the slots of its texture lump
 * into mip-texture entries and writes the level back. Levels are built in memory with the shared
 * builders, loaded through a memory stream and compared through small views of the entries, the
 * BSPX lumps and the trailing data. The cases check that every failed load clears the library and
 * restores the stream, how slot offsets map to texture extents, and that saving rebuilds the
 * texture lump and lays the lumps out in index order on 4-byte boundaries. Further cases check
 * that BSPX blocks and other data after the lumps survive a round trip and that sample levels keep
 * their other lumps unchanged.
 */
#include "library/LibBspFileUnit.h"

#include "platform/Exceptions.h"

#include "tests/LibFileBuilders.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace libfile_test;

// Loads the whole vector from position 0 into a new library; a failing load throws out of this
// helper.
std::unique_ptr<TQuickBspFile> LoadBsp(const TBytes& bytes) {
    TMemoryStream stream(bytes);
    auto bsp = std::make_unique<TQuickBspFile>();
    bsp->LoadFromStream(stream);
    return bsp;
}

TBytes SaveBsp(TQuickBspFile& bsp) {
    TMemoryStream stream;
    bsp.SaveToStream(stream);
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

// The entry fields compared in one go, with the stream's bytes copied, so a view stays valid after
// the library changes.
struct TSlotView {
    std::string Id;
    std::int32_t Size, EntryType;
    TBytes Data;
    bool operator==(const TSlotView&) const = default;
};

std::vector<TSlotView> ViewOf(TQuickBspFile& bsp) {
    std::vector<TSlotView> view;
    for (std::size_t i = 0; i < bsp.Entries.Count(); ++i) {
        // The tests rely on every entry of a loaded level being a TBspMipEntryInfo, the
        // placeholder for an empty slot included.
        const auto& e = *static_cast<TBspMipEntryInfo*>(bsp.Entries[i]);
        view.push_back(
            {e.Id, e.Size, e.EntryType, TBytes(e.Stream->Bytes().begin(), e.Stream->Bytes().end())});
    }
    return view;
}

// The slot count is the first 32-bit value of the lump, and slot i's offset sits at byte 4 + 4i.
std::vector<std::int32_t> SlotOffsets(const TBytes& textureLump) {
    std::vector<std::int32_t> offsets;
    for (std::int32_t i = 0; i < GetI32(textureLump, 0); ++i)
        offsets.push_back(GetI32(textureLump, 4 + 4 * static_cast<std::size_t>(i)));
    return offsets;
}

struct TBspxView {
    std::string Name;
    TBytes Data;
    bool operator==(const TBspxView&) const = default;
};

std::vector<TBspxView> BspxOf(const TQuickBspFile& bsp) {
    std::vector<TBspxView> view;
    for (const TBspxLump& lump : bsp.BspxLumps) {
        // A BSPX lump name is a fixed byte array; the view keeps the bytes before the first zero,
        // or all of them if there is none.
        const auto name = std::find(lump.Name.begin(), lump.Name.end(), std::uint8_t{0});
        view.push_back({std::string(lump.Name.begin(), name),
                        TBytes(lump.Data->Bytes().begin(), lump.Data->Bytes().end())});
    }
    return view;
}

std::vector<TBspxView> ViewOf(const std::vector<TBspxItem>& items) {
    std::vector<TBspxView> view;
    for (const TBspxItem& item : items)
        view.push_back({item.Name, item.Data});
    return view;
}

TBytes TrailingOf(const TQuickBspFile& bsp) {
    // Missing trailing data is held as a null stream; the view turns it into an empty vector so it
    // compares with an expected empty one.
    if (!bsp.TrailingData) return {};
    return {bsp.TrailingData->Bytes().begin(), bsp.TrailingData->Bytes().end()};
}

std::size_t AlignedUp(std::size_t n) {
    // Rounds up to the next multiple of 4: 5 and 7 give 8, and 8 stays 8.
    return (n + 3) / 4 * 4;
}

const TBytes kBrick = MipTexture("brick", 8, 8, 1);
const TBytes kSky = MipTexture("sky4", 16, 8, 2);

TEST(QuickBspFile, FailedLoadsLeaveTheLibraryEmptyAndTheStreamAtTheBase) {
    const struct {
        const char* Name;
        std::function<TBytes()> Make;
        std::string Error;
    } cases[] = {
        {"Version30", [] { return BuildBsp(SampleLumps(TextureLumpOf({kBrick})), {}, 30); },
         "TQuickBspFile.LoadFromStream error : Wrong bsp version, expected version 29 found 30"},
        {"TextureLumpOf39Bytes",
         [] {
             // Eight slots take 4 + 8 * 4 = 36 bytes and three data bytes make 39; a texture lump
             // this short is reported like a missing one, while 40 bytes load, as the few-slots
             // test shows.
             return BuildBsp(SampleLumps(TextureLump({-1, -1, -1, -1, -1, -1, -1, -1}, {0, 0, 0})));
         },
         "TQuickBspFile.LoadFromStream error : BSP file does not contain texture info"},
        {"NoTextureLump", [] { return BuildBsp(SampleLumps({})); },
         "TQuickBspFile.LoadFromStream error : BSP file does not contain texture info"},
        {"Slots1025",
         [] { return BuildBsp(SampleLumps(TextureLump(std::vector<std::int32_t>(1025, -1), {}))); },
         "TQuickBspFile.LoadFromStream error : NumberOfTextures > 1024 - unable to handle."},
        {"NegativeSlotCount",
         [] {
             TBytes lump = TextureLumpOf({kBrick});
             // A count of -1 is reported as negative before any slot table is read.
             PutI32(lump, 0, -1);
             return BuildBsp(SampleLumps(lump));
         },
         "TQuickBspFile.LoadFromStream error : NumberOfTextures < 0 - unable to handle."},
        {"HeaderCutShort", [] { return TBytes(kBspHeaderSize - 1, 0); },
         "TQuickBspFile.LoadFromStream error : File ends inside the header, after 123 of 124 bytes"},
        {"LumpPastTheEnd",
         [] {
             TBytes bsp = BuildBsp(SampleLumps(TextureLumpOf({kBrick})));
             // Lump 14 holds 21 bytes at 488 and so ends the 509-byte level exactly; one byte more
             // reaches past it.
             PutI32(bsp, LumpLengthAt(14), GetI32(bsp, LumpLengthAt(14)) + 1);
             return bsp;
         },
         "TQuickBspFile.LoadFromStream error : Lump 14 (models) of 22 bytes at offset 488 reaches past the end "
         "of the file at 509"},
        {"LumpOffsetPastTheEnd",
         [] {
             TBytes bsp = BuildBsp(SampleLumps(TextureLumpOf({kBrick})));
             // The message shows the offset of 2147483647 unchanged, so the check compares the
             // full offset plus the 24-byte length with the level size of 509.
             PutI32(bsp, LumpOffsetAt(3), 0x7FFFFFFF);
             return bsp;
         },
         "TQuickBspFile.LoadFromStream error : Lump 3 (vertexes) of 24 bytes at offset 2147483647 reaches past "
         "the end of the file at 509"},
        {"TextureLumpPastTheEnd",
         [] {
             TBytes bsp = BuildBsp(SampleLumps(TextureLumpOf({kBrick})));
             // The level is cut 50 bytes into the texture lump, which starts at 145, so the lump's
             // 133 bytes run past the new end at 195.
             bsp.resize(static_cast<std::size_t>(GetI32(bsp, LumpOffsetAt(kTextureLump)) + 50));
             return bsp;
         },
         "TQuickBspFile.LoadFromStream error : Lump 2 (textures) of 133 bytes at offset 145 reaches past the end "
         "of the file at 195"},
        {"LumpOffsetAtMinusOne",
         [] {
             TBytes bsp = BuildBsp(SampleLumps(TextureLumpOf({kBrick})));
             // Negative offsets and lengths get their own message, which names only the lump.
             PutI32(bsp, LumpOffsetAt(4), -1);
             return bsp;
         },
         "TQuickBspFile.LoadFromStream error : Negative offset or length of lump 4"},
        {"LumpLengthNegative",
         [] {
             TBytes bsp = BuildBsp(SampleLumps(TextureLumpOf({kBrick})));
             PutI32(bsp, LumpLengthAt(0), -8);
             return bsp;
         },
         "TQuickBspFile.LoadFromStream error : Negative offset or length of lump 0"},
        {"SlotTablePastTheLump",
         [] {
             TBytes lump = TextureLump(std::vector<std::int32_t>(9, -1), {});
             // Nine slots fill the 40-byte lump exactly; claiming ten would need 4 + 10 * 4 = 44
             // bytes.
             PutI32(lump, 0, 10);
             return BuildBsp(SampleLumps(lump));
         },
         "TQuickBspFile.LoadFromStream error : Texture lump of 40 bytes is too short for its table of 10 slots"},
        {"TexturePastTheLump",
         [] {
             TBytes lump = TextureLumpOf({kBrick});
             // An offset one past the lump's 133 bytes lies outside it; an offset equal to the
             // lump size is still accepted, as an empty texture in the extents test.
             PutI32(lump, 4, static_cast<std::int32_t>(lump.size()) + 1);
             return BuildBsp(SampleLumps(lump));
         },
         "TQuickBspFile.LoadFromStream error : Texture slot 0 at offset 134 lies outside the texture lump of 133 "
         "bytes"},
        {"TextureOffsetMinusTwo",
         [] {
             TBytes lump = TextureLumpOf({kBrick});
             PutI32(lump, 4, -2);
             return BuildBsp(SampleLumps(lump));
         },
         "TQuickBspFile.LoadFromStream error : Texture slot 0 at offset -2 lies outside the texture lump of 133 "
         "bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a library that already holds a level, so a failed load must also
        // drop what was there.
        auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLumpOf({kSky}))));
        TBytes bytes = {7, 7, 7};
        // Three junk bytes precede the level and the stream starts at 3; the offsets and sizes in
        // the messages count from where the level starts, and the stream must return to 3.
        AppendBytes(bytes, c.Make());
        TMemoryStream stream(bytes);
        stream.SetPosition(3);
        EXPECT_EQ(MESSAGE_OF(bsp->LoadFromStream(stream)), c.Error);
        EXPECT_EQ(bsp->Entries.Count(), 0u);
        EXPECT_EQ(bsp->Lumps.Count(), 0u);
        EXPECT_EQ(stream.Position(), 3);
    }
}

TEST(QuickBspFile, LoadsUpTo1024Slots) {
    // 1024 is the largest slot count accepted; 1025 fails above.
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLump(std::vector<std::int32_t>(1024, -1), {}))));
    EXPECT_EQ(bsp->Entries.Count(), 1024u);
}

TEST(QuickBspFile, SlotsBecomeEntriesAndTheOffsetTableIsRebuilt) {
    // The empty first element becomes a slot offset of -1, as the saved table below shows.
    const TBytes lump = TextureLumpOf({{}, kBrick, kSky});
    auto bsp = LoadBsp(BuildBsp(SampleLumps(lump)));
    // An empty slot becomes a placeholder entry named dummy_entry of unknown type with no bytes;
    // each texture's entry takes its name, size and bytes from the lump.
    EXPECT_EQ(ViewOf(*bsp),
              (std::vector<TSlotView>{{"dummy_entry", 0, etUnknown, {}},
                                      {"brick", static_cast<std::int32_t>(kBrick.size()), etMipMap, kBrick},
                                      {"sky4", static_cast<std::int32_t>(kSky.size()), etMipMap, kSky}}));
    const TBytes saved = LumpOf(SaveBsp(*bsp), kTextureLump);
    // The rebuilt table puts the first texture straight after the 4 + 3 * 4 = 16-byte table and
    // keeps -1 for the empty slot, which reproduces the built lump byte for byte.
    EXPECT_EQ(SlotOffsets(saved),
              (std::vector<std::int32_t>{-1, 16, 16 + static_cast<std::int32_t>(kBrick.size())}));
    EXPECT_EQ(saved, lump);
}

TEST(QuickBspFile, TextureExtents) {
    const auto brick = static_cast<std::int32_t>(kBrick.size());
    TBytes both = kBrick;
    AppendBytes(both, kSky);
    // Each slot's texture runs from its offset to the next higher offset of any slot, or to the
    // lump's end; where two slots share an offset, the earlier gets nothing and the later gets the
    // rest, and offset 0 counts as an empty slot. With two slots the table takes 12 bytes, with
    // three 16.
    const struct {
        const char* Name;
        std::vector<std::int32_t> Offsets;
        std::vector<TSlotView> Slots;
    } cases[] = {
        // The writer marks every slot without texture -1, also one that follows a texture.
        {"TextureBeforeAnEmptySlot",
         {16, -1, 16 + brick},
         {{"brick", brick, etMipMap, kBrick},
          {"dummy_entry", 0, etUnknown, {}},
          {"sky4", static_cast<std::int32_t>(kSky.size()), etMipMap, kSky}}},
        {"LaterTextureFirst",
         {12 + brick, 12},
         {{"sky4", static_cast<std::int32_t>(kSky.size()), etMipMap, kSky},
          {"brick", brick, etMipMap, kBrick}}},
        {"EmptyTextureBeforeAnEmptySlot",
         {16, -1, 16},
         {{"", 0, etMipMap, {}},
          {"dummy_entry", 0, etUnknown, {}},
          {"brick", static_cast<std::int32_t>(both.size()), etMipMap, both}}},
        {"SharedOffset",
         {12, 12},
         {{"", 0, etMipMap, {}}, {"brick", static_cast<std::int32_t>(both.size()), etMipMap, both}}},
        {"TextureAtTheLumpsEnd",
         {12, 12 + static_cast<std::int32_t>(both.size())},
         {{"brick", static_cast<std::int32_t>(both.size()), etMipMap, both}, {"", 0, etMipMap, {}}}},
        {"OffsetZeroIsEmpty",
         {0, 12},
         {{"dummy_entry", 0, etUnknown, {}},
          {"brick", static_cast<std::int32_t>(both.size()), etMipMap, both}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLump(c.Offsets, both))));
        EXPECT_EQ(ViewOf(*bsp), c.Slots);
        // Saving and loading again must give the same entries, so the rebuilt table keeps every
        // extent.
        auto again = LoadBsp(SaveBsp(*bsp));
        EXPECT_EQ(ViewOf(*again), c.Slots);
    }
}

TEST(QuickBspFile, TexturesAreReadWhereverTheyLie) {
    // Sizes around the loader's read window of 1 MiB; each texture's data end where the next one up begins.
    const std::vector<TBytes> textures = {MipTexture("small", 8, 8, 1),
                                          MipTexture("huge", 1024, 1024, 2),
                                          MipTexture("wide", 512, 256, 3),
                                          {},
                                          MipTexture("last", 16, 16, 4)};
    TBytes data;
    std::vector<std::int32_t> offsets(textures.size(), -1);
    // The textures are laid out in the order 2, 1, 0, 4, so the offsets do not follow slot order;
    // the five-slot table takes 24 bytes, where the first texture starts.
    for (std::size_t i : {2, 1, 0, 4}) {
        offsets[i] = static_cast<std::int32_t>(4 + 4 * textures.size() + data.size());
        AppendBytes(data, textures[i]);
    }
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLump(offsets, data))));
    ASSERT_EQ(bsp->Entries.Count(), textures.size());
    for (std::size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ViewOf(*bsp)[i].Data, textures[i]);
    }
    // Slot 3 was left at -1.
    EXPECT_EQ(bsp->Entries[3]->Id, "dummy_entry");
}

TEST(QuickBspFile, NameOfAShortTextureTakesOnlyItsBytes) {
    TBytes data = {'a', 'b', 'c', 'x', 'y', 'z', 'w', 0};
    data.resize(24, 'q');
    // With the 16-byte table, slot 1 covers only the three bytes a, b, c, so its name stops there
    // instead of running into the next texture; slot 2 reads up to its zero byte.
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLump({-1, 16, 19}, data))));
    EXPECT_EQ(bsp->Entries[1]->Id, "abc");
    EXPECT_EQ(bsp->Entries[2]->Id, "xyzw");
}

TEST(QuickBspFile, LumpsAreWrittenInIndexOrderEachAtAMultipleOf4) {
    const TLumps lumps = SampleLumps(TextureLumpOf({kBrick, {}}));
    // The built file places its lumps in this shuffled order; saving must still write them by
    // index.
    const TBytes original = BuildBsp(lumps, {14, 2, 7, 0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13});
    auto bsp = LoadBsp(original);
    const TBytes saved = SaveBsp(*bsp);
    EXPECT_EQ(saved, AlignedBsp(lumps));
    std::int32_t next = static_cast<std::int32_t>(kBspHeaderSize);
    for (int i = 0; i < kLumpCount; ++i) {
        SCOPED_TRACE(i);
        // Each lump starts at the previous end rounded up to 4, the 124-byte header being already
        // aligned, and the gap before it is zero-filled.
        next = (next + 3) / 4 * 4;
        EXPECT_EQ(GetI32(saved, LumpOffsetAt(i)), next);
        EXPECT_EQ(bsp->Header.Lumps[static_cast<std::size_t>(i)].Offset, next);
        for (std::int32_t pad = GetI32(saved, LumpOffsetAt(i)) + GetI32(saved, LumpLengthAt(i));
             pad % 4 != 0 && pad < std::ssize(saved); ++pad)
            EXPECT_EQ(saved[static_cast<std::size_t>(pad)], 0);
        next += GetI32(saved, LumpLengthAt(i));
        if (i != kTextureLump) {
            // The texture lump is rebuilt on save, so only the other lumps are compared for equal
            // content.
            EXPECT_EQ(LumpOf(saved, i), LumpOf(original, i));
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(next), saved.size());
    // A file already in the saved layout saves to the same bytes.
    EXPECT_EQ(SaveBsp(*LoadBsp(saved)), saved);
}

TEST(QuickBspFile, LoadLeavesTheStreamAtTheEndOfTheLastLump) {
    const TBytes level =
        BuildBsp(SampleLumps(TextureLumpOf({kBrick})), {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    TBytes bytes = {1, 2};
    AppendBytes(bytes, level);
    AppendBytes(bytes, TBytes(10, 0xAB));
    TMemoryStream stream(bytes);
    stream.SetPosition(2);
    TQuickBspFile bsp;
    bsp.LoadFromStream(stream);
    // Loading leaves the stream at 2 + level.size(), the end of the lumps, though the ten bytes
    // after them are still taken in as trailing data and written after the lumps on save.
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(2 + level.size()));
    EXPECT_EQ(DataOf(bsp, "brick"), kBrick);

    TMemoryStream out(TBytes{5, 5, 5});
    out.SetPosition(3);
    bsp.SaveToStream(out);
    // Saving starts at the stream's position of 3 and leaves the stream at its end.
    EXPECT_EQ(out.Position(), out.Size());
    EXPECT_EQ(TBytes(out.Bytes().begin() + 3, out.Bytes().end()),
              AlignedBsp(SampleLumps(TextureLumpOf({kBrick})), TBytes(10, 0xAB)))
        << "offsets count from where the level starts; what followed the lumps stays after them";
}

TEST(QuickBspFile, EmptyLumpsMayPointAnywhere) {
    TLumps lumps = SampleLumps(TextureLumpOf({kBrick}));
    lumps[8].clear();
    lumps[9].clear();
    TBytes level = BuildBsp(lumps);
    // A zero-length lump's offset is not checked, so -1 and the largest int32 both load, and
    // saving gives these lumps new aligned offsets.
    PutI32(level, LumpOffsetAt(8), -1);
    PutI32(level, LumpOffsetAt(9), 0x7FFFFFFF);
    TMemoryStream stream(level);
    TQuickBspFile bsp;
    bsp.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    const TBytes saved = SaveBsp(bsp);
    EXPECT_EQ(saved, AlignedBsp(lumps));
}

TEST(QuickBspFile, BspxLumpsAreKeptByteForByteAfterTheLumps) {
    const TLumps lumps = SampleLumps(TextureLumpOf({kBrick}));
    const std::vector<TBspxItem> items = {{"RGBLIGHTING", Filled(13, 100)},
                                          {"LIGHTGRID_OCTREE", Filled(7, 200)}};
    const TBytes after = {9, 8, 7, 6, 5};
    // as a compiler leaves it: the lumps in its own order, the block at the next multiple of 4, each of its
    // lumps at a multiple of 4; then other data
    TBytes original = BuildBsp(lumps, {14, 2, 7, 0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13});
    original.resize(AlignedUp(original.size()), 0);
    AppendBytes(original, BspxBlock(original.size(), items));
    original.resize(AlignedUp(original.size()), 0);
    AppendBytes(original, after);

    auto bsp = LoadBsp(original);
    EXPECT_TRUE(bsp->HasBspx);
    EXPECT_EQ(BspxOf(*bsp), ViewOf(items));
    EXPECT_EQ(TrailingOf(*bsp), after);
    const TBytes saved = SaveBsp(*bsp);
    // The saved block starts at the aligned end of the lumps in the new layout, and its directory
    // offsets are computed for that position, so the expected tail is built for it.
    TBytes tail = BspxBlock(AlignedUp(AlignedBsp(lumps).size()), items);
    tail.resize(AlignedUp(tail.size()), 0);
    AppendBytes(tail, after);
    EXPECT_EQ(saved, AlignedBsp(lumps, tail)) << "the block's offsets follow the new layout";
    auto again = LoadBsp(saved);
    EXPECT_EQ(BspxOf(*again), ViewOf(items));
    EXPECT_EQ(TrailingOf(*again), after);
    // A second round trip changes nothing.
    EXPECT_EQ(SaveBsp(*again), saved);
}

// What follows the lumps and is no BSPX block whose directory fits the data stays as it is, after the lumps.
TEST(QuickBspFile, OtherDataAfterTheLumpsIsKeptAsItIs) {
    const TLumps lumps = SampleLumps(TextureLumpOf({kBrick}));
    const std::size_t at = AlignedUp(BuildBsp(lumps).size());
    const TBytes valid = BspxBlock(at, {{"BRUSHLIST", Filled(6, 1)}});
    // Each damaged copy changes one 32-bit field of the one-lump block: the count at 4, or the
    // first directory record's offset at 8 + 24 or its length at 8 + 28.
    const auto damaged = [&](std::size_t field, std::int32_t value) {
        TBytes block = valid;
        PutI32(block, field, value);
        return block;
    };
    const struct {
        const char* Name;
        TBytes After;
    } cases[] = {
        {"PlainBytes", {1, 2, 3, 4, 5}},
        {"ZerosOnly", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"MagicOnly", {'B', 'S', 'P', 'X'}},
        {"CountPastTheEnd", damaged(4, 2)},
        {"CountNegative", damaged(4, -1)},
        {"OffsetPastTheEnd", damaged(8 + 24, static_cast<std::int32_t>(at + valid.size()))},
        {"OffsetMinusOne", damaged(8 + 24, -1)},
        {"OffsetAtMaximum", damaged(8 + 24, 0x7FFFFFFF)},
        {"LengthPastTheEnd", damaged(8 + 28, 7)},
        {"LengthNegative", damaged(8 + 28, -6)},
        {"DirectoryCutShort", TBytes(valid.begin(), valid.begin() + 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBytes original = BuildBsp(lumps);
        original.resize(at, 0);
        AppendBytes(original, c.After);
        auto bsp = LoadBsp(original);
        // A block whose directory does not fit its data is not read as BSPX; its bytes are kept
        // whole as trailing data and written after the aligned lumps.
        EXPECT_FALSE(bsp->HasBspx);
        EXPECT_EQ(TrailingOf(*bsp), c.After);
        EXPECT_EQ(SaveBsp(*bsp), AlignedBsp(lumps, c.After));
    }
    // bytes that start right at the end of the lumps, off a multiple of 4, are data too
    TBytes original = BuildBsp(lumps);
    // The built level ends off a multiple of 4, so these bytes begin before the place where an
    // aligned block would start.
    ASSERT_NE(original.size() % 4, 0u);
    AppendBytes(original, {0, 5, 0, 0, 0, 0});
    auto bsp = LoadBsp(original);
    EXPECT_EQ(TrailingOf(*bsp), (TBytes{0, 5, 0, 0, 0, 0}));
    // nothing after the lumps: nothing after them when saved
    EXPECT_EQ(LoadBsp(BuildBsp(lumps))->TrailingData, nullptr);
    EXPECT_EQ(SaveBsp(*LoadBsp(BuildBsp(lumps))), AlignedBsp(lumps));
}

TEST(QuickBspFile, CompilersBrushListSurvivesLoadAndSave) {
    REQUIRE_FIXTURE(path, "ericw-tools/q1_cube.bsp");
    const TBytes original = ReadFileBytes(path);
    std::size_t lumpsEnd = 0;
    // The lumps end at the largest offset plus length among them, whatever order the compiler
    // wrote them in.
    for (int i = 0; i < kLumpCount; ++i)
        lumpsEnd =
            std::max<std::size_t>(lumpsEnd, static_cast<std::size_t>(GetI32(original, LumpOffsetAt(i)) +
                                                                     GetI32(original, LumpLengthAt(i))));
    const std::size_t block = AlignedUp(lumpsEnd);
    ASSERT_EQ(TBytes(original.begin() + static_cast<std::ptrdiff_t>(block),
                     original.begin() + static_cast<std::ptrdiff_t>(block) + 4),
              (TBytes{'B', 'S', 'P', 'X'}));
    // The first BSPX directory record holds its offset at 8 + 24 and its length at 8 + 28 within
    // the block.
    const auto offset = static_cast<std::size_t>(GetI32(original, block + 8 + 24));
    const auto length = static_cast<std::size_t>(GetI32(original, block + 8 + 28));
    const TBytes brushes(original.begin() + static_cast<std::ptrdiff_t>(offset),
                         original.begin() + static_cast<std::ptrdiff_t>(offset + length));
    ASSERT_EQ(brushes.size(), 44u);

    TQuickBspFile bsp;
    bsp.LoadFromFile(path);
    EXPECT_EQ(BspxOf(bsp), (std::vector<TBspxView>{{"BRUSHLIST", brushes}}));
    TTempDir dir;
    const std::string saved = dir.File("cube.bsp");
    bsp.SaveToFile(saved);
    TQuickBspFile again;
    again.LoadFromFile(saved);
    EXPECT_EQ(BspxOf(again), (std::vector<TBspxView>{{"BRUSHLIST", brushes}}));
    const TBytes bytes = ReadFileBytes(saved);
    for (int i = 0; i < kLumpCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetI32(bytes, LumpOffsetAt(i)) % 4, 0);
    }
    EXPECT_EQ(bytes.size() % 4, 0u);
    EXPECT_EQ(bytes.size(), original.size())
        << "the cube's lumps need no more padding than the compiler gave them";
}

TEST(QuickBspFile, ReplaceTakesOnlyMipTextures) {
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLumpOf({kBrick, {}}))));
    auto picture = std::make_unique<TMemoryStream>(kSky);
    // A non-mip type is refused, and so is an id with no entry; in both cases the stream stays
    // with the caller and the texture is unchanged.
    EXPECT_EQ(MESSAGE_OF(bsp->Replace("brick", etFlatSizeGraphic, picture)),
              "TQucikBspFile.Replace error : Can only replace with entries of type MipMap");
    EXPECT_EQ(MESSAGE_OF(bsp->Replace("stone", etMipMap, picture)),
              "TQucikBspFile.Replace error : File does not contains an entry with id : stone");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(DataOf(*bsp, "brick"), kBrick);

    // Ids match regardless of case; a successful Replace takes the stream, gives the entry the
    // spelling passed in and turns the placeholder into a mip texture.
    bsp->Replace("DUMMY_ENTRY", etMipMap, picture);
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(bsp->Entries[1]->Id, "DUMMY_ENTRY");
    EXPECT_EQ(bsp->Entries[1]->EntryType, etMipMap);
    auto again = LoadBsp(SaveBsp(*bsp));
    // After the round trip the slot's name comes from the new texture's bytes, sky4, not from the
    // id Replace set.
    EXPECT_EQ(ViewOf(*again)[1], (TSlotView{"sky4", static_cast<std::int32_t>(kSky.size()), etMipMap, kSky}));
}

TEST(QuickBspFile, LevelWithFewEmptySlotsSavesAsALoadableLevel) {
    for (std::size_t slots : {0, 1, 8, 9}) {
        SCOPED_TRACE(slots);
        TBytes lump = TextureLump(std::vector<std::int32_t>(slots, -1), {});
        // A lump below 40 bytes is filled with zeros so the level loads; 0, 1 and 8 slots need
        // filling, and 9 slots fill 40 bytes exactly.
        lump.resize(std::max<std::size_t>(lump.size(), 40), 0);
        auto bsp = LoadBsp(BuildBsp(SampleLumps(lump)));
        const TBytes saved = SaveBsp(*bsp);
        // Saving fills the rebuilt texture lump to 40 bytes when the table alone is shorter: 8
        // slots take 36 bytes and are saved as 40.
        EXPECT_EQ(LumpOf(saved, kTextureLump).size(), std::max<std::size_t>(4 + 4 * slots, 40));
        auto again = LoadBsp(saved);
        EXPECT_EQ(ViewOf(*again), ViewOf(*bsp));
        EXPECT_EQ(again->Entries.Count(), slots);
    }
    // A replaced slot keeps exactly its bytes when the lump needs filling up.
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLump({-1}, TBytes(32, 0)))));
    auto tiny = std::make_unique<TMemoryStream>(TBytes{'t', 'i', 'n', 'y'});
    // A four-byte texture in the only slot makes an 8-byte lump that is filled up to 40; the
    // texture's own bytes must come back unchanged.
    bsp->Replace("dummy_entry", etMipMap, tiny);
    auto again = LoadBsp(SaveBsp(*bsp));
    EXPECT_EQ(DataOf(*again, "tiny"), (TBytes{'t', 'i', 'n', 'y'}));
}

TEST(QuickBspFile, CopiesArePlainDescriptions) {
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLumpOf({kBrick, {}}))));
    // The list holds plain TLibFileEntryInfo copies, not the library's mip entries.
    auto list = bsp->GetEntryInfoList();
    ASSERT_EQ(list->Count(), 2u);
    EXPECT_EQ((*list)[0]->ClassName(), "TLibFileEntryInfo");
    EXPECT_EQ((*list)[0]->Size, static_cast<std::int32_t>(kBrick.size()));
    bsp->GetStream("brick")->SetPosition(5);
    // Lookup ignores case, and moving an earlier stream does not move one asked for later; an
    // unknown id gives null.
    EXPECT_EQ(bsp->GetStream("BRICK")->Position(), 0);
    EXPECT_EQ(bsp->GetStream("stone"), nullptr);
    TLibFileEntryInfo plain;
    TBspMipEntryInfo mip;
    // Assigning the base class to the derived one is refused with a message naming both classes.
    EXPECT_EQ(MESSAGE_OF(mip.Assign(&plain)), "Cannot assign a TLibFileEntryInfo to a TBspMipEntryInfo");
    const TLibFileClass libClass = LibFileClassOf<TQuickBspFile>();
    EXPECT_EQ(libClass.ClassName, "TQuickBspFile");
    EXPECT_EQ(libClass.Capabilities, 0x8E);
    EXPECT_EQ(libClass.Create()->Capabilities(), 0x8E);
}

TEST(QuickBspFile, FailedSaveToFileLeavesTheOldFile) {
    TTempDir dir;
    const std::string path = dir.File("level.bsp");
    WriteFileBytes(path, "old level");
    TQuickBspFile empty;
    // An empty library has nothing to save; the error comes before the file is replaced, so the
    // old content stays and no other file is left in the directory.
    EXPECT_EQ(MESSAGE_OF(empty.SaveToFile(path)), "TQuickBspFile.SaveToStream error : No level loaded");
    TMemoryStream stream(TBytes{1, 2, 3});
    stream.SetPosition(2);
    EXPECT_EQ(MESSAGE_OF(empty.SaveToStream(stream)), "TQuickBspFile.SaveToStream error : No level loaded");
    // The failed stream save also leaves the position where it was.
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(AsText(ReadFileBytes(path)), "old level");
    EXPECT_EQ(dir.FileCount(), 1u);
}

std::vector<std::string> SampleLevels() {
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overload keeps a missing fixtures directory from throwing; the list is then
    // empty and the test below skips.
    for (const auto& item : std::filesystem::recursive_directory_iterator(TAMSEL_FIXTURES_DIR, ec))
        if (item.is_regular_file() && item.path().extension() == ".bsp")
            files.push_back(item.path().string());
    // Sorted so the files, and their traces, come in a fixed order.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(QuickBspFile, SampleLevelsLoadAndSaveWithTheirOtherLumpsUnchanged) {
    const std::vector<std::string> files = SampleLevels();
    if (files.empty()) GTEST_SKIP() << "no sample .bsp files in " << TAMSEL_FIXTURES_DIR;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::vector<std::uint8_t> original = ReadFileBytes(path);
        TQuickBspFile bsp;
        bsp.LoadFromFile(path);
        // Each slot of the file's texture lump becomes one entry.
        EXPECT_EQ(bsp.Entries.Count(), static_cast<std::size_t>(GetI32(LumpOf(original, kTextureLump), 0)));
        const TBytes saved = SaveBsp(bsp);
        for (int i = 0; i < kLumpCount; ++i)
            if (i != kTextureLump) {
                EXPECT_EQ(LumpOf(saved, i), LumpOf(original, i)) << "lump " << i;
            }
        auto again = LoadBsp(saved);
        EXPECT_EQ(ViewOf(*again), ViewOf(bsp));
        EXPECT_EQ(BspxOf(*again), BspxOf(bsp));
        EXPECT_EQ(TrailingOf(*again), TrailingOf(bsp));
    }
}

TEST(QuickBspFile, ReplacingATextureOfAStartLevelChangesOnlyTheTextureLump) {
    REQUIRE_FIXTURE(path, "librequake/start.bsp");
    const std::vector<std::uint8_t> original = ReadFileBytes(path);
    TQuickBspFile bsp;
    bsp.LoadFromFile(path);
    // Another texture of the same size, with its own name and pixels.
    std::size_t target = 0, donor = 0;
    // Finds the first pair of textures of equal size, the earlier becoming the target and the
    // later the donor; donor stays 0 until a pair is found, because a donor index is always at
    // least 1.
    for (std::size_t i = 1; i < bsp.Entries.Count() && donor == 0; ++i)
        for (std::size_t j = 0; j < i && donor == 0; ++j)
            if (bsp.Entries[i]->Size == bsp.Entries[j]->Size) target = j, donor = i;
    ASSERT_NE(donor, 0u) << "no two textures of the same size";
    const std::string targetId = bsp.Entries[target]->Id;
    const TBytes newBytes = DataOf(bsp, bsp.Entries[donor]->Id);
    auto stream = std::make_unique<TMemoryStream>(newBytes);
    // The replacement has the target's size, so the texture lump keeps its length while the
    // target's bytes change.
    bsp.Replace(targetId, etMipMap, stream);

    TTempDir dir;
    const std::string saved = dir.File("start.bsp");
    bsp.SaveToFile(saved);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(saved);
    for (int i = 0; i < kLumpCount; ++i)
        if (i != kTextureLump) {
            EXPECT_EQ(LumpOf(bytes, i), LumpOf(original, i)) << "lump " << i;
        }
    const TBytes lump = LumpOf(bytes, kTextureLump);
    // The saved slot table gives the target's offset within the texture lump, where the donor's
    // bytes must lie.
    const auto offset = static_cast<std::size_t>(GetI32(lump, 4 + 4 * target));
    EXPECT_EQ(TBytes(lump.begin() + static_cast<std::ptrdiff_t>(offset),
                     lump.begin() + static_cast<std::ptrdiff_t>(offset + newBytes.size())),
              newBytes);

    TQuickBspFile reloaded;
    reloaded.LoadFromFile(saved);
    // Both slots now hold the donor's bytes.
    EXPECT_EQ(DataOf(reloaded, bsp.Entries[donor]->Id), newBytes);
    EXPECT_EQ(ViewOf(reloaded)[target].Data, newBytes);
}

} // namespace
