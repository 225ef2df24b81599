/*
 * Exercises the shared library base through TLineLib, a small TLibInternalDirFile that stores one
 * id per line, so id normalisation, case-insensitive lookup, renaming, description copies, file
 * loading and saving, and class capabilities can be checked without a real library format. Entries
 * are put in directly with LibOf, which sets each entry's Size to the length of its id, and are
 * read back through GetIdList and Ids. TLineLib's stream methods fail on a "bad" line when loading
 * and on a "fail" id when saving, so the tests can check what the base keeps when a load or save
 * breaks part way. TOwnKindInfo and TBrowsableLib stand in for a concrete library's description
 * class and class-level capabilities.
 */
#include "library/LibFileUnit.h"

#include "platform/Exceptions.h"

#include "tests/AsOrdinaryUser.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A description class that takes values only from its own kind, as the concrete libraries' do.
class TOwnKindInfo : public TLibFileEntryInfo {
public:
    std::string_view ClassName() const override { return "TOwnKindInfo"; }
    // Accepts only another TOwnKindInfo, or a subclass of it, and then copies the base fields. Any
    // other source, nullptr included, is handed to TPersistent::Assign, which the test further
    // down expects to fail with a "Cannot assign" message.
    void Assign(const TPersistent* source) override {
        if (dynamic_cast<const TOwnKindInfo*>(source)) {
            TLibFileEntryInfo::Assign(source);
            return;
        }
        TPersistent::Assign(source);
    }
};

// A library held as lines of ids; loading a file fails on a line "bad".
class TLineLib : public TLibInternalDirFile {
public:
    // Reads from the stream's current position to its end, one id per newline-separated line. A
    // final newline adds no empty id, but an empty line between two newlines does.
    void LoadFromStream(TStream& stream) override {
        std::string text(static_cast<std::size_t>(stream.Size() - stream.Position()), '\0');
        stream.ReadBuffer(text.data(), text.size());
        // Ids are gathered in a separate list and moved into Entries only after the whole text is
        // parsed, so a "bad" line throws before Clear and the library keeps its old entries.
        TLibFileEntryInfoList loaded;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string id = text.substr(start, end - start);
            if (id == "bad") throw Exception("TLineLib.LoadFromStream error : bad line");
            AddId(id, loaded);
            start = end + 1;
        }
        Clear();
        // Taking from the front of the loaded list keeps the entries in file order.
        while (loaded.Count() > 0)
            Entries.Add(loaded.Extract(0));
    }
    // Writes each id followed by a newline. An id "fail" throws EWriteError after its own bytes
    // are already written, so the caller sees a stream left part written.
    void SaveToStream(TStream& stream) override {
        for (std::size_t i = 0; i < Entries.Count(); ++i) {
            stream.WriteBuffer(Entries[i]->Id.data(), Entries[i]->Id.size());
            if (Entries[i]->Id == "fail") throw EWriteError();
            stream.WriteBuffer("\n", 1);
        }
    }
    // Every entry is a TOwnKindInfo typed etMipMap. Size defaults to 0, and LibOf passes the id's
    // length instead.
    static void AddId(const std::string& id, TLibFileEntryInfoList& list, std::int32_t size = 0) {
        auto info = std::make_unique<TOwnKindInfo>();
        info->Id = id;
        info->Size = size;
        info->EntryType = etMipMap;
        list.Add(std::move(info));
    }
    // Copies the id list into a vector so that it can be compared with ==.
    std::vector<std::string> Ids() {
        auto list = GetIdList();
        return {list->begin(), list->end()};
    }
};

std::unique_ptr<TLineLib> LibOf(const std::vector<std::string>& ids) {
    auto lib = std::make_unique<TLineLib>();
    for (const std::string& id : ids)
        TLineLib::AddId(id, lib->Entries, static_cast<std::int32_t>(id.size()));
    return lib;
}

// Expected results: empty becomes "Unnamed" and each blank becomes an underscore. Longer ids keep
// only 16 characters, so the blank at place 18 of the second case is dropped rather than replaced.
// Other characters, such as '*' and a tab, stay as they are.
TEST(LibInternalDirFile, NormalizeId) {
    const struct {
        std::string In, Out;
    } cases[] = {
        {"", "Unnamed"},
        {"ab cdefghijklmnop qr", "ab_cdefghijklmno"}, // 20 characters, blanks at places 3 and 18
        {"exactly sixteen ", "exactly_sixteen_"},
        {" ", "_"},
        {"*water\t1", "*water\t1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        std::string id = c.In;
        TLibInternalDirFile::NormalizeId(id);
        EXPECT_EQ(id, c.Out);
    }
}

TEST(LibInternalDirFile, IdsMatchWithoutRegardToCaseOfAsciiLettersOnly) {
    // Lookups fold the case of ASCII letters only. IndexOf gives the first match, so "brick" finds
    // "Brick" at 0 rather than "BRICK" at 2, and the non-ASCII bytes of the fourth id must match
    // exactly.
    auto lib = LibOf({"Brick", "wall_1", "BRICK", "\xC9t\xE9"});
    EXPECT_TRUE(lib->Exists("bRiCk"));
    EXPECT_EQ(lib->IndexOf("brick"), 0);
    EXPECT_EQ(lib->IndexOf("WALL_1"), 1);
    EXPECT_EQ(lib->IndexOf("\xC9t\xE9"), 3);
    EXPECT_EQ(lib->IndexOf("\xE9T\xE9"), -1);
    EXPECT_FALSE(lib->Exists("wall_"));
    // The list holds four ids, so index 4 is out of range and raises a range check error.
    EXPECT_EQ(MESSAGE_OF((*lib->GetIdList())[4]), "Range check error");
}

// The new id is normalised and handed back through newId even when the rename fails, as "wall 1"
// comes back as "wall_1". Renaming an entry to its own id, in any case, counts as a clash. A
// missing source id leaves newId as it was given.
TEST(LibInternalDirFile, Rename) {
    const struct {
        const char* Name;
        std::string From, To, HandedBack, Error;
    } cases[] = {
        {"Missing", "none", "x", "x",
         "TLibInternalDirFile.Rename error : File does not contain an entry with id : none"},
        {"OwnId", "brick", "brick", "brick",
         "TLibInternalDirFile.Rename error : File already contain an entry with id : brick"},
        {"OwnIdOtherCase", "brick", "BRICK", "BRICK",
         "TLibInternalDirFile.Rename error : File already contain an entry with id : BRICK"},
        {"OtherAfterNormalising", "brick", "wall 1", "wall_1",
         "TLibInternalDirFile.Rename error : File already contain an entry with id : wall_1"},
        {"BlankBecomesUnderscore", "BRICK", "red brick", "red_brick", ""},
        {"EmptyBecomesUnnamed", "wall_1", "", "Unnamed", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto lib = LibOf({"brick", "wall_1"});
        std::string newId = c.To;
        EXPECT_EQ(MESSAGE_OF(lib->Rename(c.From, newId)), c.Error);
        EXPECT_EQ(newId, c.HandedBack);
        // A success replaces the one id without adding an entry; a failure must leave both ids
        // untouched.
        if (c.Error.empty()) {
            EXPECT_TRUE(lib->Exists(c.HandedBack));
            EXPECT_FALSE(lib->Exists(c.From));
            EXPECT_EQ(lib->Entries.Count(), 2u);
        } else {
            EXPECT_EQ(lib->Ids(), (std::vector<std::string>{"brick", "wall_1"}));
        }
    }
}

// GetEntryInfo and GetEntryInfoList hand back copies as plain TLibFileEntryInfo objects, not as
// the TOwnKindInfo the library holds, so the later rename and size change do not reach them. Size
// 4 is the length of "sky4", as set by LibOf.
TEST(LibInternalDirFile, CopiesAreIndependentPlainDescriptions) {
    auto lib = LibOf({"brick", "sky4"});
    EXPECT_EQ(lib->GetEntryInfo("missing"), nullptr);
    auto one = lib->GetEntryInfo("SKY4");
    ASSERT_NE(one, nullptr);
    auto all = lib->GetEntryInfoList();
    ASSERT_EQ(all->Count(), 2u);
    std::string newId = "stone";
    lib->Rename("brick", newId);
    lib->Entries[1]->Size = 99;

    EXPECT_EQ(one->ClassName(), "TLibFileEntryInfo");
    EXPECT_EQ(one->Id, "sky4");
    EXPECT_EQ(one->Size, 4);
    EXPECT_EQ(one->EntryType, etMipMap);
    EXPECT_EQ((*all)[0]->Id, "brick");
    EXPECT_EQ((*all)[1]->Size, 4);
    EXPECT_EQ((*all)[1]->ClassName(), "TLibFileEntryInfo");
}

// Assign reports both classes involved, and says "nil" when the source is nullptr.
TEST(LibFileEntryInfo, AssignFromAnUnsuitableSourceFails) {
    TLibFileEntryInfo plain;
    TOwnKindInfo own;
    EXPECT_EQ(MESSAGE_OF(own.Assign(&plain)), "Cannot assign a TLibFileEntryInfo to a TOwnKindInfo");
    EXPECT_EQ(MESSAGE_OF(plain.Assign(nullptr)), "Cannot assign a nil to a TLibFileEntryInfo");
}

TEST(LibInternalDirFile, LoadFromFile) {
    RUN_AS_ORDINARY_USER();
    TTempDir dir;
    auto lib = LibOf({"keep"});
    // A missing file raises an error that names the path after a "\n\r" break and leaves the
    // current entries.
    const std::string missing = dir.File("none.wad");
    EXPECT_EQ(MESSAGE_OF(lib->LoadFromFile(missing)),
              "TLibInternalDirFile.LoadFromFile error : File not found \n\r" + missing);
    EXPECT_EQ(lib->Ids(), std::vector<std::string>{"keep"});

    const std::string file = dir.File("ro.wad");
    // The file is then given mode 0444, which makes it readable but not writable, so the load must
    // succeed with read access alone.
    WriteFileBytes(file, "a\nb");
    ::chmod(file.c_str(), 0444);
    lib->LoadFromFile(file);
    EXPECT_EQ(lib->Ids(), (std::vector<std::string>{"a", "b"}));
}

// The second save throws after "c" and "fail" are written. The file still holds the first save's
// bytes, and the directory holds only that one file, so nothing of the failed attempt is left
// behind.
TEST(LibInternalDirFile, SaveToFileReplacesOnlyAfterAllWasWritten) {
    TTempDir dir;
    const std::string file = dir.File("lib.wad");
    auto lib = LibOf({"a", "b"});
    lib->SaveToFile(file);
    EXPECT_EQ(AsText(ReadFileBytes(file)), "a\nb\n");
    auto failing = LibOf({"c", "fail"});
    EXPECT_EQ(MESSAGE_OF(failing->SaveToFile(file)), "Stream write error");
    EXPECT_EQ(AsText(ReadFileBytes(file)), "a\nb\n");
    EXPECT_EQ(dir.FileCount(), 1u);
}

// Declares its class name and capabilities as statics so LibFileClassOf can read them without an
// object, and Capabilities returns the same value for instances.
class TBrowsableLib : public TLineLib {
public:
    static constexpr std::string_view StaticClassName = "TBrowsableLib";
    static constexpr TLibFileCapabilities ClassCapabilities = lfcSaveToFile | lfcDirectory | lfcGetStream;
    TLibFileCapabilities Capabilities() const override { return ClassCapabilities; }
};

TEST(LibFile, ClassCanBeAskedBeforeAnyObjectExists) {
    const TLibFileClass cls = LibFileClassOf<TBrowsableLib>();
    EXPECT_TRUE(IsBrowsable(cls.Capabilities));
    auto lib = cls.Create();
    EXPECT_EQ(lib->Capabilities(), cls.Capabilities);
    // TLineLib does not override Remove, so the call reaches an implementation that fails with
    // "Abstract Error".
    EXPECT_EQ(MESSAGE_OF(lib->Remove("x")), "Abstract Error");
    // Neither lfcDirectory nor lfcGetStream makes a class browsable when paired with some other
    // flag; the class above has both and is browsable.
    EXPECT_FALSE(IsBrowsable(lfcDirectory | lfcRemove));
    EXPECT_FALSE(IsBrowsable(lfcGetStream | lfcExport));
}

} // namespace
