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

struct TSlotView {
    std::string Id;
    std::int32_t Size, EntryType;
    TBytes Data;
    bool operator==(const TSlotView&) const = default;
};

std::vector<TSlotView> ViewOf(TQuickBspFile& bsp) {
    std::vector<TSlotView> view;
    for (std::size_t i = 0; i < bsp.Entries.Count(); ++i) {
        const auto& e = *static_cast<TBspMipEntryInfo*>(bsp.Entries[i]);
        view.push_back({e.Id, e.Size, e.EntryType, TBytes(e.Stream->Bytes().begin(), e.Stream->Bytes().end())});
    }
    return view;
}

std::vector<std::int32_t> SlotOffsets(const TBytes& textureLump) {
    std::vector<std::int32_t> offsets;
    for (std::int32_t i = 0; i < GetI32(textureLump, 0); ++i) offsets.push_back(GetI32(textureLump, 4 + 4 * static_cast<std::size_t>(i)));
    return offsets;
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
        {"TextureLumpOf39Bytes", [] { return BuildBsp(SampleLumps(TextureLump({-1, -1, -1, -1, -1, -1, -1, -1}, {0, 0, 0}))); },
         "TQuickBspFile.LoadFromStream error : BSP file does not contain texture info"},
        {"NoTextureLump", [] { return BuildBsp(SampleLumps({})); },
         "TQuickBspFile.LoadFromStream error : BSP file does not contain texture info"},
        {"Slots1025", [] { return BuildBsp(SampleLumps(TextureLump(std::vector<std::int32_t>(1025, -1), {}))); },
         "TQuickBspFile.LoadFromStream error : NumberOfTextures > 1024 - unable to handle."},
        {"NegativeSlotCount",
         [] {
             TBytes lump = TextureLumpOf({kBrick});
             PutI32(lump, 0, -1);
             return BuildBsp(SampleLumps(lump));
         },
         "TQuickBspFile.LoadFromStream error : NumberOfTextures < 0 - unable to handle."},
        {"HeaderCutShort", [] { return TBytes(kBspHeaderSize - 1, 0); }, "Stream read error"},
        {"LumpPastTheEnd",
         [] {
             TBytes bsp = BuildBsp(SampleLumps(TextureLumpOf({kBrick})));
             PutI32(bsp, LumpLengthAt(14), GetI32(bsp, LumpLengthAt(14)) + 1);
             return bsp;
         },
         "Stream read error"},
        {"LumpOffsetAtMinusOne",
         [] {
             TBytes bsp = BuildBsp(SampleLumps(TextureLumpOf({kBrick})));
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
             PutI32(lump, 0, 10);
             return BuildBsp(SampleLumps(lump));
         },
         "Stream read error"},
        {"TexturePastTheLump",
         [] {
             TBytes lump = TextureLumpOf({kBrick});
             PutI32(lump, 4, static_cast<std::int32_t>(lump.size()) + 1);
             return BuildBsp(SampleLumps(lump));
         },
         "Stream read error"},
        {"TextureOffsetMinusTwo",
         [] {
             TBytes lump = TextureLumpOf({kBrick});
             PutI32(lump, 4, -2);
             return BuildBsp(SampleLumps(lump));
         },
         "Stream read error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLumpOf({kSky}))));
        TBytes bytes = {7, 7, 7};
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
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLump(std::vector<std::int32_t>(1024, -1), {}))));
    EXPECT_EQ(bsp->Entries.Count(), 1024u);
}

TEST(QuickBspFile, SlotsBecomeEntriesAndTheOffsetTableIsRebuilt) {
    const TBytes lump = TextureLumpOf({{}, kBrick, kSky});
    auto bsp = LoadBsp(BuildBsp(SampleLumps(lump)));
    EXPECT_EQ(ViewOf(*bsp), (std::vector<TSlotView>{{"dummy_entry", 0, etUnknown, {}},
                                                    {"brick", static_cast<std::int32_t>(kBrick.size()), etMipMap, kBrick},
                                                    {"sky4", static_cast<std::int32_t>(kSky.size()), etMipMap, kSky}}));
    const TBytes saved = LumpOf(SaveBsp(*bsp), kTextureLump);
    EXPECT_EQ(SlotOffsets(saved), (std::vector<std::int32_t>{-1, 16, 16 + static_cast<std::int32_t>(kBrick.size())}));
    EXPECT_EQ(saved, lump);
}

TEST(QuickBspFile, TextureExtents) {
    const auto brick = static_cast<std::int32_t>(kBrick.size());
    TBytes both = kBrick;
    AppendBytes(both, kSky);
    const struct {
        const char* Name;
        std::vector<std::int32_t> Offsets;
        std::vector<TSlotView> Slots;
    } cases[] = {
        // The writer marks every slot without texture -1, also one that follows a texture.
        {"TextureBeforeAnEmptySlot", {16, -1, 16 + brick},
         {{"brick", brick, etMipMap, kBrick}, {"dummy_entry", 0, etUnknown, {}}, {"sky4", static_cast<std::int32_t>(kSky.size()), etMipMap, kSky}}},
        {"LaterTextureFirst", {12 + brick, 12},
         {{"sky4", static_cast<std::int32_t>(kSky.size()), etMipMap, kSky}, {"brick", brick, etMipMap, kBrick}}},
        {"EmptyTextureBeforeAnEmptySlot", {16, -1, 16},
         {{"", 0, etMipMap, {}}, {"dummy_entry", 0, etUnknown, {}}, {"brick", static_cast<std::int32_t>(both.size()), etMipMap, both}}},
        {"SharedOffset", {12, 12}, {{"", 0, etMipMap, {}}, {"brick", static_cast<std::int32_t>(both.size()), etMipMap, both}}},
        {"TextureAtTheLumpsEnd", {12, 12 + static_cast<std::int32_t>(both.size())},
         {{"brick", static_cast<std::int32_t>(both.size()), etMipMap, both}, {"", 0, etMipMap, {}}}},
        {"OffsetZeroIsEmpty", {0, 12}, {{"dummy_entry", 0, etUnknown, {}}, {"brick", static_cast<std::int32_t>(both.size()), etMipMap, both}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLump(c.Offsets, both))));
        EXPECT_EQ(ViewOf(*bsp), c.Slots);
        auto again = LoadBsp(SaveBsp(*bsp));
        EXPECT_EQ(ViewOf(*again), c.Slots);
    }
}

TEST(QuickBspFile, TexturesAreReadWhereverTheyLie) {
    // Sizes around the loader's read window of 1 MiB; each texture's data end where the next one up begins.
    const std::vector<TBytes> textures = {MipTexture("small", 8, 8, 1), MipTexture("huge", 1024, 1024, 2),
                                          MipTexture("wide", 512, 256, 3), {}, MipTexture("last", 16, 16, 4)};
    TBytes data;
    std::vector<std::int32_t> offsets(textures.size(), -1);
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
    EXPECT_EQ(bsp->Entries[3]->Id, "dummy_entry");
}

TEST(QuickBspFile, NameOfAShortTextureTakesOnlyItsBytes) {
    TBytes data = {'a', 'b', 'c', 'x', 'y', 'z', 'w', 0};
    data.resize(24, 'q');
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLump({-1, 16, 19}, data))));
    EXPECT_EQ(bsp->Entries[1]->Id, "abc");
    EXPECT_EQ(bsp->Entries[2]->Id, "xyzw");
}

TEST(QuickBspFile, LumpsAreWrittenInIndexOrderBackToBack) {
    const TLumps lumps = SampleLumps(TextureLumpOf({kBrick, {}}));
    const TBytes original = BuildBsp(lumps, {14, 2, 7, 0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13});
    auto bsp = LoadBsp(original);
    const TBytes saved = SaveBsp(*bsp);
    EXPECT_EQ(saved, BuildBsp(lumps));
    std::int32_t next = static_cast<std::int32_t>(kBspHeaderSize);
    for (int i = 0; i < kLumpCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetI32(saved, LumpOffsetAt(i)), next);
        EXPECT_EQ(bsp->Header.Lumps[static_cast<std::size_t>(i)].Offset, next);
        next += GetI32(saved, LumpLengthAt(i));
        if (i != kTextureLump) {
            EXPECT_EQ(LumpOf(saved, i), LumpOf(original, i));
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(next), saved.size());
}

TEST(QuickBspFile, LoadLeavesTheStreamAtTheEndOfTheLastLump) {
    const TBytes level = BuildBsp(SampleLumps(TextureLumpOf({kBrick})), {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    TBytes bytes = {1, 2};
    AppendBytes(bytes, level);
    AppendBytes(bytes, TBytes(10, 0xAB));
    TMemoryStream stream(bytes);
    stream.SetPosition(2);
    TQuickBspFile bsp;
    bsp.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(2 + level.size()));
    EXPECT_EQ(DataOf(bsp, "brick"), kBrick);

    TMemoryStream out(TBytes{5, 5, 5});
    out.SetPosition(3);
    bsp.SaveToStream(out);
    EXPECT_EQ(out.Position(), out.Size());
    EXPECT_EQ(TBytes(out.Bytes().begin() + 3, out.Bytes().end()), BuildBsp(SampleLumps(TextureLumpOf({kBrick}))))
        << "offsets count from where the level starts";
}

TEST(QuickBspFile, EmptyLumpsMayPointAnywhere) {
    TLumps lumps = SampleLumps(TextureLumpOf({kBrick}));
    lumps[8].clear();
    lumps[9].clear();
    TBytes level = BuildBsp(lumps);
    PutI32(level, LumpOffsetAt(8), -1);
    PutI32(level, LumpOffsetAt(9), 0x7FFFFFFF);
    TMemoryStream stream(level);
    TQuickBspFile bsp;
    bsp.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    const TBytes saved = SaveBsp(bsp);
    EXPECT_EQ(saved, BuildBsp(lumps));
}

TEST(QuickBspFile, ReplaceTakesOnlyMipTextures) {
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLumpOf({kBrick, {}}))));
    auto picture = std::make_unique<TMemoryStream>(kSky);
    EXPECT_EQ(MESSAGE_OF(bsp->Replace("brick", etFlatSizeGraphic, picture)),
              "TQucikBspFile.Replace error : Can only replace with entries of type MipMap");
    EXPECT_EQ(MESSAGE_OF(bsp->Replace("stone", etMipMap, picture)),
              "TQucikBspFile.Replace error : File does not contains an entry with id : stone");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(DataOf(*bsp, "brick"), kBrick);

    bsp->Replace("DUMMY_ENTRY", etMipMap, picture);
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(bsp->Entries[1]->Id, "DUMMY_ENTRY");
    EXPECT_EQ(bsp->Entries[1]->EntryType, etMipMap);
    auto again = LoadBsp(SaveBsp(*bsp));
    EXPECT_EQ(ViewOf(*again)[1], (TSlotView{"sky4", static_cast<std::int32_t>(kSky.size()), etMipMap, kSky}));
}

TEST(QuickBspFile, LevelWithFewEmptySlotsSavesAsALoadableLevel) {
    for (std::size_t slots : {0, 1, 8, 9}) {
        SCOPED_TRACE(slots);
        TBytes lump = TextureLump(std::vector<std::int32_t>(slots, -1), {});
        lump.resize(std::max<std::size_t>(lump.size(), 40), 0);
        auto bsp = LoadBsp(BuildBsp(SampleLumps(lump)));
        const TBytes saved = SaveBsp(*bsp);
        EXPECT_EQ(LumpOf(saved, kTextureLump).size(), std::max<std::size_t>(4 + 4 * slots, 40));
        auto again = LoadBsp(saved);
        EXPECT_EQ(ViewOf(*again), ViewOf(*bsp));
        EXPECT_EQ(again->Entries.Count(), slots);
    }
    // A replaced slot keeps exactly its bytes when the lump needs filling up.
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLump({-1}, TBytes(32, 0)))));
    auto tiny = std::make_unique<TMemoryStream>(TBytes{'t', 'i', 'n', 'y'});
    bsp->Replace("dummy_entry", etMipMap, tiny);
    auto again = LoadBsp(SaveBsp(*bsp));
    EXPECT_EQ(DataOf(*again, "tiny"), (TBytes{'t', 'i', 'n', 'y'}));
}

TEST(QuickBspFile, CopiesArePlainDescriptions) {
    auto bsp = LoadBsp(BuildBsp(SampleLumps(TextureLumpOf({kBrick, {}}))));
    auto list = bsp->GetEntryInfoList();
    ASSERT_EQ(list->Count(), 2u);
    EXPECT_EQ((*list)[0]->ClassName(), "TLibFileEntryInfo");
    EXPECT_EQ((*list)[0]->Size, static_cast<std::int32_t>(kBrick.size()));
    bsp->GetStream("brick")->SetPosition(5);
    EXPECT_EQ(bsp->GetStream("BRICK")->Position(), 0);
    EXPECT_EQ(bsp->GetStream("stone"), nullptr);
    TLibFileEntryInfo plain;
    TBspMipEntryInfo mip;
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
    EXPECT_EQ(MESSAGE_OF(empty.SaveToFile(path)), "TQuickBspFile.SaveToStream error : No level loaded");
    TMemoryStream stream(TBytes{1, 2, 3});
    stream.SetPosition(2);
    EXPECT_EQ(MESSAGE_OF(empty.SaveToStream(stream)), "TQuickBspFile.SaveToStream error : No level loaded");
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(AsText(ReadFileBytes(path)), "old level");
    EXPECT_EQ(dir.FileCount(), 1u);
}

std::vector<std::string> SampleLevels() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& item : std::filesystem::recursive_directory_iterator(TAMSEL_FIXTURES_DIR, ec))
        if (item.is_regular_file() && item.path().extension() == ".bsp") files.push_back(item.path().string());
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
        EXPECT_EQ(bsp.Entries.Count(), static_cast<std::size_t>(GetI32(LumpOf(original, kTextureLump), 0)));
        const TBytes saved = SaveBsp(bsp);
        for (int i = 0; i < kLumpCount; ++i)
            if (i != kTextureLump) {
                EXPECT_EQ(LumpOf(saved, i), LumpOf(original, i)) << "lump " << i;
            }
        auto again = LoadBsp(saved);
        EXPECT_EQ(ViewOf(*again), ViewOf(bsp));
    }
}

TEST(QuickBspFile, ReplacingATextureOfAStartLevelChangesOnlyTheTextureLump) {
    REQUIRE_FIXTURE(path, "librequake/start.bsp");
    const std::vector<std::uint8_t> original = ReadFileBytes(path);
    TQuickBspFile bsp;
    bsp.LoadFromFile(path);
    // Another texture of the same size, with its own name and pixels.
    std::size_t target = 0, donor = 0;
    for (std::size_t i = 1; i < bsp.Entries.Count() && donor == 0; ++i)
        for (std::size_t j = 0; j < i && donor == 0; ++j)
            if (bsp.Entries[i]->Size == bsp.Entries[j]->Size) target = j, donor = i;
    ASSERT_NE(donor, 0u) << "no two textures of the same size";
    const std::string targetId = bsp.Entries[target]->Id;
    const TBytes newBytes = DataOf(bsp, bsp.Entries[donor]->Id);
    auto stream = std::make_unique<TMemoryStream>(newBytes);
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
    const auto offset = static_cast<std::size_t>(GetI32(lump, 4 + 4 * target));
    EXPECT_EQ(TBytes(lump.begin() + static_cast<std::ptrdiff_t>(offset), lump.begin() + static_cast<std::ptrdiff_t>(offset + newBytes.size())), newBytes);

    TQuickBspFile reloaded;
    reloaded.LoadFromFile(saved);
    EXPECT_EQ(DataOf(reloaded, bsp.Entries[donor]->Id), newBytes);
    EXPECT_EQ(ViewOf(reloaded)[target].Data, newBytes);
}

} // namespace
