/*
 * Tests the stream layer: memory streams and their copy-on-change windows over shared blocks, and
 * a file stream checked step by step against a memory stream. It also covers the buffered reader
 * and writer, error texts that carry file names and system reasons, SaveFileReplacing with links,
 * modes, owners and failed writes, and the checked arithmetic helpers. Most file tests run inside
 * a TTempDir and count its entries afterwards to show that no temporary file remains. Tests that
 * need a second user either skip when not root or switch effective ids through TActingAsNobody,
 * whose destructor restores root's ids and groups.
 */
#include "platform/Streams.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Exceptions.h"

#include "tests/AsOrdinaryUser.h"
#include "tests/NamedPipe.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copies a string's characters into a byte vector, which the memory streams here are built from.
std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(Streams, MemoryStreamReadsWritesAndFailsShortReads) {
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(4);
    char buf[4] = {};
    // Read returns the count it actually delivered: from position 4 of six bytes only "ef"
    // remains, so it gives 2.
    EXPECT_EQ(s.Read(buf, 4), 2u);
    EXPECT_EQ(std::string(buf, 2), "ef");
    s.SetPosition(8); // past the end: reads give nothing, a write fills the gap with zeros
    EXPECT_EQ(s.Read(buf, 1), 0u);
    s.WriteBuffer("x", 1);
    // The write at 8 left bytes 6 and 7 as zeros and put 'x' at 8, making nine bytes.
    EXPECT_EQ(AsText({s.Bytes().begin(), s.Bytes().end()}), std::string("abcdef\0\0x", 9));
    s.SetPosition(7);
    // Unlike Read, ReadBuffer throws when fewer bytes remain than were asked: from 7 only two of
    // the three exist.
    EXPECT_EQ(MESSAGE_OF(s.ReadBuffer(buf, 3)), "Stream read error");
}

// Streams over one shared block read their windows; any change gives the changed stream its own copy, so the
// block and every other stream over it keep their bytes.
TEST(Streams, SharedWindowsNeverChangeEachOther) {
    const std::string text = "0123456789";
    // The source stream is destroyed when the lambda returns, and the checks below still read the
    // block afterwards.
    const TSharedBlock block = [&] {
        TMemoryStream source(Bytes(text));
        return ReadSharedBlock(source, text.size());
    }();
    const struct {
        const char* Name;
        void (*Change)(TMemoryStream&);
        std::string After;
    } cases[] = {
        {"Write",
         [](TMemoryStream& s) {
             s.SetPosition(1);
             s.WriteBuffer("xy", 2);
         },
         "2xy5"},
        {"WritePastTheEnd",
         [](TMemoryStream& s) {
             // Position 5 of a 4-byte window leaves byte 4 as zero before 'z', giving "2345\0z".
             s.SetPosition(5);
             s.WriteBuffer("z", 1);
         },
         std::string("2345\0z", 6)},
        {"Grow", [](TMemoryStream& s) { s.SetSize(6); }, std::string("2345\0\0", 6)},
        {"Shrink", [](TMemoryStream& s) { s.SetSize(2); }, "23"},
        {"Memory", [](TMemoryStream& s) { s.Memory()[3] = 'm'; }, "234m"},
        {"Clear", [](TMemoryStream& s) { s.Clear(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // changed covers bytes 2 to 5 ("2345") and other covers 4 to 7 ("4567"). The two overlap
        // on "45", so any change written through to the block would show in other.
        TMemoryStream changed(block, 2, 4), other(block, 4, 4);
        EXPECT_TRUE(changed.IsShared());
        EXPECT_EQ(changed.Size(), 4);
        c.Change(changed);
        EXPECT_EQ(AsText({changed.Bytes().begin(), changed.Bytes().end()}), c.After);
        char buf[4] = {};
        other.ReadBuffer(buf, 4);
        EXPECT_EQ(std::string(buf, 4), "4567");
        // The block itself must still read "0123456789" after every kind of change.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.get()), text.size()), text);
    }
    TMemoryStream source(Bytes("ab"));
    // ReadSharedBlock needs the full count: two bytes cannot supply three.
    EXPECT_EQ(MESSAGE_OF(ReadSharedBlock(source, 3)), "Stream read error");
}

TEST(Streams, CopyFromZeroCopiesTheWholeSourceFromItsStart) {
    TMemoryStream source(Bytes("0123456789"));
    source.SetPosition(7);
    TMemoryStream dest;
    // A count of zero ignores the current position 7, copies all ten bytes from the start, and
    // returns the number copied.
    EXPECT_EQ(dest.CopyFrom(source, 0), 10);
    EXPECT_EQ(AsText({dest.Bytes().begin(), dest.Bytes().end()}), "0123456789");
    source.SetPosition(8);
    // A nonzero count reads from the current position, where only two of the three bytes exist at
    // 8, so the copy fails.
    EXPECT_EQ(MESSAGE_OF(dest.CopyFrom(source, 3)), "Stream read error");
}

// The file stream's read-ahead must never show in what it reads, writes or reports as its position.
TEST(Streams, FileStreamBehavesLikeMemoryStreamUnderMixedOperations) {
    TTempDir dir;
    TFileStream file(dir.File("mixed.bin"), TFileMode::fmCreate);
    TMemoryStream memory;
    // The fixed seed makes the sequence repeat exactly, so a failing step number can be
    // reproduced.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> a(9000), b(9000);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const int op = static_cast<int>(rng() % 4);
        // About one step in five uses a count below 9000 and the rest a count below 8, mixing
        // large transfers with tiny ones.
        const std::size_t n = rng() % 5 == 0 ? rng() % 9000 : rng() % 8;
        if (op == 0) {
            for (std::size_t i = 0; i < n; ++i)
                a[i] = static_cast<std::uint8_t>(rng());
            ASSERT_EQ(file.Write(a.data(), n), memory.Write(a.data(), n));
        } else if (op == 1) {
            // The file reads into a and the memory stream into b, so each stream's data is
            // compared independently.
            const std::size_t got = file.Read(a.data(), n);
            ASSERT_EQ(got, memory.Read(b.data(), n));
            ASSERT_TRUE(std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(got), b.begin()));
        } else if (op == 2) {
            const std::int64_t to =
                static_cast<std::int64_t>(rng() % static_cast<unsigned>(memory.Size() + 10));
            ASSERT_EQ(file.Seek(to, TSeekOrigin::soBeginning), memory.Seek(to, TSeekOrigin::soBeginning));
        } else {
            const std::int64_t back = -static_cast<std::int64_t>(rng() % 4);
            const TSeekOrigin origin = rng() % 2 ? TSeekOrigin::soCurrent : TSeekOrigin::soEnd;
            const std::int64_t base = origin == TSeekOrigin::soCurrent ? memory.Position() : memory.Size();
            // A backward seek that would land before the start is not made at all, so only legal
            // positions are compared.
            if (base + back >= 0) {
                ASSERT_EQ(file.Seek(back, origin), memory.Seek(back, origin));
            }
        }
        // Position and size are checked after every single step, so any read-ahead leaking into
        // either shows at once.
        ASSERT_EQ(file.Position(), memory.Position());
        ASSERT_EQ(file.Size(), memory.Size());
    }
}

TEST(Streams, FileStreamOpenErrorsNameTheFileAndTheReason) {
    TTempDir dir;
    const std::string missing = dir.File("missing.lmp");
    EXPECT_EQ(MESSAGE_OF(TFileStream(missing, TFileMode::fmOpenRead)),
              "Cannot open file " + missing + " : No such file or directory");
    // Opening a directory for reading fails with the system's reason rather than succeeding.
    EXPECT_EQ(MESSAGE_OF(TFileStream(dir.Path().string(), TFileMode::fmOpenRead)),
              "Cannot open file " + dir.Path().string() + " : Is a directory");
    const std::string nowhere = dir.File("no/such/dir.lmp");
    // Failing in create mode reports "Cannot create file" rather than "Cannot open file".
    EXPECT_EQ(MESSAGE_OF(TFileStream(nowhere, TFileMode::fmCreate)),
              "Cannot create file " + nowhere + " : No such file or directory");
}

// A file's read and write errors keep their words and add the file and the system's reason; a save names
// the file it replaces, not its temporary.
TEST(Streams, FileReadAndWriteErrorsNameTheFileAndTheReason) {
    TTempDir dir;
    const std::string empty = dir.File("empty.lmp");
    WriteFileBytes(empty, "");
    char c[8];
    {
        TFileStream stream(empty, TFileMode::fmOpenRead);
        // A one-byte ReadBuffer on an empty file gives the generic read text, then the file name,
        // then an end-of-file reason.
        EXPECT_EQ(MESSAGE_OF(stream.ReadBuffer(c, 1)),
                  "Stream read error : " + empty + " : unexpected end of file");
        // The buffered reader over the same stream must report the identical text, so its refill
        // keeps the file's details.
        TReader reader(stream, 4096);
        EXPECT_EQ(MESSAGE_OF(reader.Read(c, 1)),
                  "Stream read error : " + empty + " : unexpected end of file");
    }
    const std::string target = dir.File("lib.wad");
    // The stream handed to the callback has no byte to read, so the callback's one-byte read fails
    // inside the save.
    EXPECT_EQ(MESSAGE_OF(SaveFileReplacing(target, [&c](TStream& s) { s.ReadBuffer(c, 1); })),
              "Stream read error : " + target + " : unexpected end of file");

    // /dev/full takes no byte, as a full disk does.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is missing, so no write can find the disk full";
    TFileStream full("/dev/full", TFileMode::fmCreate);
    EXPECT_EQ(MESSAGE_OF(full.WriteBuffer("abc", 3)),
              "Stream write error : /dev/full : No space left on device");
    TWriter writer(full, 4096);
    // Three bytes fit in the 4096-byte buffer, so this call succeeds and the device error appears
    // only at FlushBuffer.
    writer.Write("abc", 3);
    EXPECT_EQ(MESSAGE_OF(writer.FlushBuffer()), "Stream write error : /dev/full : No space left on device");
}

// Only a regular file opens for reading: a named pipe (which would wait for a writer), a device or a folder
// is refused, by name, before anything waits on it; so is a link to one.
TEST(Streams, OnlyRegularFilesOpenForReading) {
    TTempDir dir;
    TNamedPipe pipe(dir.File("pipe.wad"));
    // Made tells whether the pipe exists; every case below depends on it.
    ASSERT_TRUE(pipe.Made);
    const std::string linkToPipe = dir.File("link.wad");
    const std::string linkToZero = dir.File("zero.wad");
    std::filesystem::create_symlink(pipe.Path(), linkToPipe);
    std::filesystem::create_symlink("/dev/zero", linkToZero);
    const std::string notRegular = " : not a regular file";
    const struct {
        std::string Path;
        TFileMode Mode;
        std::string Reason;
    } cases[] = {
        {pipe.Path(), TFileMode::fmOpenRead, notRegular},
        {pipe.Path(), TFileMode::fmOpenReadWrite, notRegular},
        {linkToPipe, TFileMode::fmOpenRead, notRegular},
        {linkToZero, TFileMode::fmOpenRead, notRegular},
        {dir.Path().string(), TFileMode::fmOpenRead, " : Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        // The message names the path exactly as given, the link rather than what it points to.
        EXPECT_EQ(MESSAGE_OF(TFileStream(c.Path, c.Mode)), "Cannot open file " + c.Path + c.Reason);
    }
}

TEST(Streams, ReaderGivesBackWhatItReadAheadAndWriterPassesBytesOnWhenFull) {
    TMemoryStream s(Bytes("0123456789"));
    {
        TReader reader(s, 4096);
        char c[3];
        // Reading three bytes lets the reader fetch all ten ahead, which moves the stream to 10.
        reader.Read(c, 3);
        EXPECT_EQ(std::string(c, 3), "012");
        EXPECT_EQ(s.Position(), 10);
    }
    // Destroying the reader seeks back over the seven unread bytes, leaving the stream just after
    // what was consumed.
    EXPECT_EQ(s.Position(), 3);
    {
        TReader reader(s, 4);
        char c[8];
        // From position 3 only seven bytes remain, so an 8-byte read fails.
        EXPECT_EQ(MESSAGE_OF(reader.Read(c, 8)), "Stream read error");
    }

    TMemoryStream out;
    {
        TWriter writer(out, 4);
        // Five bytes overflow the 4-byte buffer, so four are passed on at once. The fifth waits in
        // the buffer until the writer's destructor flushes it.
        writer.Write("abcde", 5);
        EXPECT_EQ(out.Size(), 4);
    }
    EXPECT_EQ(out.Size(), 5);
}

class SaveFileReplacingTest : public ::testing::Test {
protected:
    TTempDir Dir;
    // Built from Dir, which is declared first and so is constructed before this member.
    std::string Target = Dir.File("lib.wad");
};

TEST_F(SaveFileReplacingTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    WriteFileBytes(Target, "old contents");
    const auto failing = [](TStream& s) {
        s.WriteBuffer("new", 3);
        throw EWriteError();
    };
    EXPECT_EQ(MESSAGE_OF(SaveFileReplacing(Target, failing)), "Stream write error");
    EXPECT_EQ(AsText(ReadFileBytes(Target)), "old contents");
    // Only the target remains, so the temporary that received "new" was removed after the throw.
    EXPECT_EQ(Dir.FileCount(), 1u);
}

TEST_F(SaveFileReplacingTest, ReplacesTheFileKeepingItsModeAndFollowingLinks) {
    // The old contents are longer than "new", so any bytes left over past the new data would show.
    WriteFileBytes(Target, "a much longer old content");
    ::chmod(Target.c_str(), 0640);
    const std::string link = Dir.File("link.wad");
    std::filesystem::create_symlink(Target, link);
    // Saving through the link writes to the file it points at.
    SaveFileReplacing(link, [](TStream& s) { s.WriteBuffer("new", 3); });
    EXPECT_EQ(AsText(ReadFileBytes(Target)), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat st {};
    ::stat(Target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the target and the link exist.
    EXPECT_EQ(Dir.FileCount(), 2u);
}

// A link to a file not made yet: the file is made where the link leads, and the link stays. A target in a
// folder that does not exist is refused, naming it, and nothing is written anywhere.
TEST_F(SaveFileReplacingTest, LinksToNoFileYetLeadToTheFileMade) {
    namespace fs = std::filesystem;
    const auto write = [](TStream& s) { s.WriteBuffer("new", 3); };
    fs::create_directory(Dir.Path() / "lib");
    const struct {
        const char* Title;
        std::vector<std::pair<std::string, std::string>> Links; // name, where it leads; the first is saved
        std::string Made;                                       // empty: refused
    } cases[] = {
        {"relative, folder there", {{"link.wad", "lib/real.wad"}}, "lib/real.wad"},
        {"absolute, folder there", {{"abs.wad", Dir.File("lib/abs.wad")}}, "lib/abs.wad"},
        {"a chain of links",
         {{"first.wad", "lib/second.wad"}, {"lib/second.wad", "third.wad"}},
         "lib/third.wad"},
        {"folder missing", {{"gone.wad", "missing/real.wad"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        for (const auto& [name, to] : c.Links)
            fs::create_symlink(to, Dir.File(name));
        // A relative link resolves against its own folder. second.wad's target "third.wad"
        // therefore leads to lib/third.wad, and the chain is followed through every link before
        // the file is made.
        const std::string saved = Dir.File(c.Links.front().first);
        if (c.Made.empty()) {
            // The refusal names both the link that was saved and the resolved target inside the
            // missing folder.
            EXPECT_EQ(MESSAGE_OF(SaveFileReplacing(saved, write)),
                      "Cannot create file " + saved + " : its target " + Dir.File("missing/real.wad") +
                          " : No such file or directory");
            // The missing folder is not created along the way.
            EXPECT_FALSE(fs::exists(Dir.Path() / "missing"));
        } else {
            SaveFileReplacing(saved, write);
            EXPECT_EQ(AsText(ReadFileBytes(Dir.File(c.Made))), "new");
        }
        for (const auto& [name, to] : c.Links) {
            EXPECT_TRUE(fs::is_symlink(Dir.File(name))) << name;
            EXPECT_EQ(fs::read_symlink(Dir.File(name)), to) << name;
        }
    }
    // the links, the folder and the files made; no temporary file left anywhere
    EXPECT_EQ(Dir.FileCount(), 5u);
    // The top level holds link.wad, abs.wad, first.wad, gone.wad and lib. lib holds real.wad,
    // abs.wad, second.wad and third.wad.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path() / "lib"), {}), 4);

    fs::create_symlink("loop_b.wad", Dir.File("loop_a.wad"));
    fs::create_symlink("loop_a.wad", Dir.File("loop_b.wad"));
    // Two links pointing at each other never reach a file, so the save fails with the system's
    // loop reason.
    EXPECT_EQ(MESSAGE_OF(SaveFileReplacing(Dir.File("loop_a.wad"), write)),
              "Cannot create file " + Dir.File("loop_a.wad") + " : Too many levels of symbolic links");
}

TEST_F(SaveFileReplacingTest, RefusesMissingFoldersAndReadOnlyTargets) {
    const auto write = [](TStream& s) { s.WriteBuffer("new", 3); };
    const std::string nowhere = Dir.File("none/x.wad");
    EXPECT_EQ(MESSAGE_OF(SaveFileReplacing(nowhere, write)),
              "Cannot create file " + nowhere + " : No such file or directory");
    RUN_AS_ORDINARY_USER();
    WriteFileBytes(Target, "keep");
    ::chmod(Target.c_str(), 0444);
    // The read-only target is refused rather than replaced, and its kept contents show that
    // nothing was written.
    EXPECT_EQ(MESSAGE_OF(SaveFileReplacing(Target, write)),
              "Cannot create file " + Target + " : Permission denied");
    EXPECT_EQ(AsText(ReadFileBytes(Target)), "keep");
}

// A file with a second name is written in place: both names keep showing the same, new, contents. Checked
// by whoever runs the tests and, under root, by nobody too.
TEST_F(SaveFileReplacingTest, HardLinksStayTogether) {
    WriteFileBytes(Target, "old contents of the library");
    const std::string other = Dir.File("other.wad");
    ASSERT_EQ(::link(Target.c_str(), other.c_str()), 0);
    struct stat before {};
    ::stat(Target.c_str(), &before);
    SaveFileReplacing(Target, [](TStream& s) { s.WriteBuffer("new", 3); });
    struct stat after {};
    ::stat(Target.c_str(), &after);
    // The same inode and two link counts mean the contents were written into the existing file,
    // not swapped in as a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(AsText(ReadFileBytes(Target)), "new");
    EXPECT_EQ(AsText(ReadFileBytes(other)), "new");
    EXPECT_EQ(Dir.FileCount(), 2u); // neither the temporary file nor the backup stays

    // a failed write leaves both names with the old contents
    const auto failing = [](TStream& s) {
        s.WriteBuffer("newer", 5);
        throw EWriteError();
    };
    // The save goes through the second name. Both names share one inode, so Target still reading
    // "new" shows the old contents survived.
    EXPECT_EQ(MESSAGE_OF(SaveFileReplacing(other, failing)), "Stream write error");
    EXPECT_EQ(AsText(ReadFileBytes(Target)), "new");
    EXPECT_EQ(Dir.FileCount(), 2u);
    RUN_AS_ORDINARY_USER();
}

// While it lives, this process acts as the ordinary user nobody through its effective ids, which root can
// take back.
class TActingAsNobody {
public:
    // Records the effective group and the supplementary groups before they are dropped, so the
    // destructor can restore them.
    TActingAsNobody() : FGid(::getegid()) {
        // With a size of 0, getgroups returns the count; a negative result leaves the saved list
        // empty.
        const int count = ::getgroups(0, nullptr);
        FGroups.resize(static_cast<std::size_t>(std::max(count, 0)));
        if (count > 0) ::getgroups(count, FGroups.data());
        // Groups and group id must change while the process is still root, before seteuid gives
        // root up. Acting is true only when all three calls succeed.
        Acting = ::setgroups(0, nullptr) == 0 && ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    // The user id is restored first, because regaining root is what allows the group id and groups
    // to be reset.
    ~TActingAsNobody() {
        ::seteuid(0);
        ::setegid(FGid);
        ::setgroups(FGroups.size(), FGroups.data());
    }
    TActingAsNobody(const TActingAsNobody&) = delete;
    TActingAsNobody& operator=(const TActingAsNobody&) = delete;

    bool Acting = false;

private:
    gid_t FGid;
    std::vector<gid_t> FGroups;
};

// Root saving a user's library (through sudo) leaves it the user's; a mode that lets nobody write stops root
// too; a user saving a library of another owner through its group leaves it that owner's.
TEST_F(SaveFileReplacingTest, OwnerGroupAndModeStayWhoeverSaves) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user and save it as another";
    const auto write = [](TStream& s) { s.WriteBuffer("new", 3); };
    WriteFileBytes(Target, "the user's library");
    ASSERT_EQ(::chown(Target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(Target.c_str(), 0640), 0);
    // Saved by root, the file keeps owner 65534, group 65534 and mode 0640.
    SaveFileReplacing(Target, write);
    struct stat st {};
    ::stat(Target.c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(AsText(ReadFileBytes(Target)), "new");

    const std::string readOnly = Dir.File("ro.wad");
    WriteFileBytes(readOnly, "keep");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // Root gets the same Permission denied text an ordinary user would.
    EXPECT_EQ(MESSAGE_OF(SaveFileReplacing(readOnly, write)),
              "Cannot create file " + readOnly + " : Permission denied");
    EXPECT_EQ(AsText(ReadFileBytes(readOnly)), "keep");

    const std::string shared = Dir.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    const std::string theirs = shared + "/theirs.wad";
    WriteFileBytes(theirs, "a library of root's that its group may change");
    // theirs is root's file with group 65534 and mode 0664, and the groups are dropped while
    // acting. The save can therefore write only through the file's group permission.
    ASSERT_EQ(::chown(theirs.c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0664), 0);
    struct stat before {};
    ::stat(theirs.c_str(), &before);
    {
        TActingAsNobody nobody;
        ASSERT_TRUE(nobody.Acting);
        SaveFileReplacing(theirs, write);
    }
    ::stat(theirs.c_str(), &st);
    // The same inode and owner 0 show the file was rewritten in place; a non-root process cannot
    // hand a new file to root.
    EXPECT_EQ(st.st_ino, before.st_ino);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(AsText(ReadFileBytes(theirs)), "new");
    // Only theirs.wad is left in shared, with no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 1);
}

TEST(CheckedArithmetic, OverflowAndRangeFailuresCarryTheirTexts) {
    constexpr auto max32 = std::numeric_limits<std::int32_t>::max();
    constexpr auto min32 = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(MESSAGE_OF(CheckedAdd(max32, 1)), "Integer overflow");
    EXPECT_EQ(MESSAGE_OF(CheckedSub(min32, 1)), "Integer overflow");
    // 65536 * 32768 is 2^31, one past the int32 maximum, while 65536 * 32767 = 2147418112 fits.
    EXPECT_EQ(MESSAGE_OF(CheckedMul(65536, 32768)), "Integer overflow");
    EXPECT_EQ(CheckedMul(65536, 32767), 65536 * 32767);
    // RangeCast rejects values on both sides of the uint8 range, and 255 at its top edge passes
    // unchanged.
    EXPECT_EQ(MESSAGE_OF(RangeCast<std::uint8_t>(256)), "Range check error");
    EXPECT_EQ(MESSAGE_OF(RangeCast<std::uint8_t>(-1)), "Range check error");
    EXPECT_EQ(RangeCast<std::uint8_t>(255), 255);
}

} // namespace
