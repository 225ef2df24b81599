#include "Commands.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A work directory (the current one while a delivery runs) with a new level and coloured-light file,
// and an output directory holding the old pair. Every call of the delivery is recorded by name, the
// hidden files as tmp1, tmp2... in the order they first show.
struct Delivery : testing::Test {
    TestDir Root;
    fs::path Work = Root.Path / "work", Output = Root.Path / "out";
    std::ostringstream Out, Err;
    std::vector<std::string> Calls;
    std::map<std::string, std::string> Hidden;
    FileCalls Recorded = FileCalls::System();

    Delivery() {
        fs::create_directories(Work);
        fs::create_directories(Output);
        WriteFile((Work / "a.bsp").string(), "new level\n");
        WriteFile((Work / "a.lit").string(), "new colours\n");
        WriteFile((Output / "a.bsp").string(), "old level\n");
        WriteFile((Output / "a.lit").string(), "old colours\n");
        const FileCalls system = FileCalls::System();
        Recorded.Fsync = [this, system](int Fd) {
            char path[PATH_MAX] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(Fd);
            const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
            Calls.push_back("fsync " + Name(std::string(path, n > 0 ? std::size_t(n) : 0)));
            return system.Fsync(Fd);
        };
        Recorded.Rename = [this, system](const char* From, const char* To) {
            Calls.push_back("rename " + Name(From) + " " + Name(To));
            return system.Rename(From, To);
        };
        Recorded.Unlink = [this, system](const char* Path) {
            Calls.push_back("unlink " + Name(Path));
            return system.Unlink(Path);
        };
    }
    // A path as the record names it: from the test's root, the hidden files numbered.
    std::string Name(const std::string& Path) {
        std::string p = Path;
        if (p.starts_with(Root.Path.string() + "/")) p.erase(0, Root.Path.string().size() + 1);
        const std::size_t hidden = p.find(".corvale.");
        if (hidden == std::string::npos) return p;
        const std::string key = p.substr(hidden);
        if (!Hidden.contains(key)) Hidden[key] = "tmp" + std::to_string(Hidden.size() + 1);
        return p.substr(0, hidden) + Hidden[key];
    }
    bool Deliver(bool LitIsNew, const FileCalls& With) {
        CurrentDir here(Work);
        return DeliverLevel("a.bsp", "a.lit", LitIsNew, Output.string(), Out, Err, With);
    }
};

TEST_F(Delivery, CopiesAreOnDiskBeforeTheirRenameAndTheFolderBeforeTheSourcesGo) {
    ASSERT_TRUE(Deliver(true, Recorded)) << Err.str();
    EXPECT_EQ(Calls, (std::vector<std::string>{
                         "fsync out/tmp1",
                         "fsync out/tmp2",
                         "rename out/a.lit out/tmp3",
                         "rename out/tmp2 out/a.lit",
                         "rename out/tmp1 out/a.bsp",
                         "fsync out",
                         "unlink out/tmp3",
                         "unlink a.bsp",
                         "unlink a.lit",
                     }));
    EXPECT_EQ(ReadFile((Output / "a.bsp").string()), "new level\n");
    EXPECT_EQ(ReadFile((Output / "a.lit").string()), "new colours\n");
    EXPECT_EQ(Listing(Output), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_TRUE(Listing(Work).empty());
    EXPECT_EQ(Err.str(), "");
}

TEST_F(Delivery, AnOldColouredLightFileGoesWithTheNewLevel) {
    ASSERT_TRUE(Deliver(false, Recorded)) << Err.str();
    EXPECT_EQ(Calls, (std::vector<std::string>{
                         "fsync out/tmp1",
                         "rename out/a.lit out/tmp2",
                         "rename out/tmp1 out/a.bsp",
                         "fsync out",
                         "unlink out/tmp2",
                         "unlink a.bsp",
                     }));
    EXPECT_EQ(Listing(Output), std::vector<std::string>{"a.bsp"});
    EXPECT_EQ(Listing(Work), std::vector<std::string>{"a.lit"});
    EXPECT_EQ(Out.str(), "\nRemoved " + (Output / "a.lit").string() +
                             ": it was left by an earlier build, and light wrote none for this level.\n");
}

enum class Call { Write, Fsync, Close, Rename };

// The system's calls, but call At of the kind Which fails with Error as the disk or the folder makes
// it fail (a failing write follows a short one, a failing close still closes). Count counts the calls.
FileCalls Failing(Call Which, int At, int Error, int& Count) {
    FileCalls calls = FileCalls::System();
    const auto fails = [Which, At, Error, &Count](Call Made) {
        if (Made != Which || ++Count != At) return false;
        errno = Error;
        return true;
    };
    calls.Write = [fails, &Count, Which, At](int Fd, const void* Data, std::size_t Size) -> ssize_t {
        if (fails(Call::Write)) return -1;
        return write(Fd, Data, Which == Call::Write && Count == At - 1 ? Size / 2 : Size);
    };
    calls.Fsync = [fails](int Fd) { return fails(Call::Fsync) ? -1 : fsync(Fd); };
    calls.Close = [fails](int Fd) {
        const int closed = close(Fd);
        return fails(Call::Close) ? -1 : closed;
    };
    calls.Rename = [fails](const char* From, const char* To) {
        return fails(Call::Rename) ? -1 : rename(From, To);
    };
    return calls;
}

struct Fault {
    const char* Name;
    bool LitIsNew;
    Call Which;
    int At, Error;
    std::string Cause; // the start of the message, before "; nothing was delivered"
    std::string New;   // what the message says stays here
};

const Fault kFaults[] = {
    {"a short write, then a full disk, on the coloured-light file", true, Call::Write, 3, ENOSPC,
     "cannot copy a.lit to %out: No space left on device", "a.bsp and a.lit stay"},
    {"a sync that finds the disk full", true, Call::Fsync, 2, ENOSPC,
     "cannot copy a.lit to %out: No space left on device", "a.bsp and a.lit stay"},
    {"a close that finds the disk full", false, Call::Close, 1, ENOSPC,
     "cannot copy a.bsp to %out: No space left on device", "a.bsp stays"},
    {"an old coloured-light file that cannot be removed", false, Call::Rename, 1, EPERM,
     "cannot remove %out/a.lit, left by an earlier build: Operation not permitted", "a.bsp stays"},
    {"a coloured-light file that cannot take the old one's place", true, Call::Rename, 2, EACCES,
     "cannot put the new a.lit in place in %out: Permission denied", "a.bsp and a.lit stay"},
    {"a level that cannot take the old one's place, after its coloured-light file did", true, Call::Rename, 3,
     EIO, "cannot put the new a.bsp in place in %out: Input/output error", "a.bsp and a.lit stay"},
    {"a level that cannot take the old one's place, after the old coloured-light file went", false,
     Call::Rename, 2, EROFS, "cannot put the new a.bsp in place in %out: Read-only file system",
     "a.bsp stays"},
};

TEST_F(Delivery, WhenEitherCannotBeDeliveredTheOldPairStaysAndTheNewOneStaysHere) {
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.Name);
        Err.str("");
        int count = 0;
        EXPECT_FALSE(Deliver(f.LitIsNew, Failing(f.Which, f.At, f.Error, count)));
        std::string cause = f.Cause;
        cause.replace(cause.find("%out"), 4, Output.string());
        EXPECT_EQ(Err.str(), "corvale: " + cause + "; nothing was delivered: the old a.bsp and a.lit in " +
                                 Output.string() + " stay as they were, and the new " + f.New + " in " +
                                 Work.string() + ".\n");
        EXPECT_EQ(Listing(Output), (std::vector<std::string>{"a.bsp", "a.lit"}));
        EXPECT_EQ(ReadFile((Output / "a.bsp").string()), "old level\n");
        EXPECT_EQ(ReadFile((Output / "a.lit").string()), "old colours\n");
        EXPECT_EQ(ReadFile((Work / "a.bsp").string()), "new level\n");
        EXPECT_EQ(ReadFile((Work / "a.lit").string()), "new colours\n");
    }
    EXPECT_EQ(Out.str(), "");
}

TEST_F(Delivery, ANewColouredLightFileWithoutAnOldOneGoesAgainWhenTheLevelCannotFollow) {
    fs::remove(Output / "a.lit");
    FileCalls calls = FileCalls::System();
    calls.Rename = [](const char* From, const char* To) {
        if (std::string(To).ends_with("/a.bsp")) {
            errno = EIO;
            return -1;
        }
        return rename(From, To);
    };
    EXPECT_FALSE(Deliver(true, calls));
    EXPECT_EQ(Listing(Output), std::vector<std::string>{"a.bsp"});
    EXPECT_EQ(ReadFile((Output / "a.bsp").string()), "old level\n");
    EXPECT_EQ(Listing(Work), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_NE(Err.str().find("the old a.bsp in " + Output.string() + " stays as it was, and the new"),
              std::string::npos)
        << Err.str();
}

TEST_F(Delivery, AnOldColouredLightFileThatCannotComeBackIsNamedWhereItIsKept) {
    FileCalls calls = FileCalls::System();
    int count = 0;
    calls.Rename = [&count](const char* From, const char* To) {
        if (++count >= 3) {
            errno = EIO;
            return -1;
        }
        return rename(From, To);
    };
    EXPECT_FALSE(Deliver(true, calls));
    std::string kept;
    for (const std::string& name : Listing(Output)) {
        if (name.starts_with(".corvale.")) kept = (Output / name).string();
    }
    ASSERT_FALSE(kept.empty()) << "the old coloured-light file is gone";
    EXPECT_EQ(ReadFile(kept), "old colours\n");
    EXPECT_EQ(ReadFile((Output / "a.bsp").string()), "old level\n");
    EXPECT_EQ(Listing(Work), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_EQ(Err.str(), "corvale: the old " + (Output / "a.lit").string() +
                             " could not be put back (Input/output error); it is kept in " + kept +
                             "\ncorvale: cannot put the new a.bsp in place in " + Output.string() +
                             ": Input/output error; nothing was delivered: the old a.bsp in " +
                             Output.string() + " stays as it was, and the new a.bsp and a.lit stay in " +
                             Work.string() + ".\n");
}

TEST_F(Delivery, ASourceStaysWhenTheFolderCannotBeSynced) {
    int count = 0;
    EXPECT_TRUE(Deliver(true, Failing(Call::Fsync, 3, EIO, count)));
    EXPECT_EQ(ReadFile((Output / "a.bsp").string()), "new level\n");
    EXPECT_EQ(ReadFile((Output / "a.lit").string()), "new colours\n");
    EXPECT_EQ(Listing(Work), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_EQ(Err.str(), "corvale: cannot sync " + Output.string() +
                             ": Input/output error; the new a.bsp and a.lit stay in " + Work.string() +
                             " as well.\n");
}

} // namespace
