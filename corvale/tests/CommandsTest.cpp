/*
 * Tests DeliverLevel, which moves a newly built level (a.bsp) and, depending on the Lighting
 * value, its coloured-light file (a.lit) from the current work folder into an output folder,
 * replacing the old pair there. FileCalls is the seam between the delivery and the disk: each test
 * starts from FileCalls::System() and swaps single calls for lambdas that record their paths or
 * fail on a chosen call. The Delivery fixture records fsync, rename and unlink in order, so the
 * tests pin down the sequence: copies synced, old a.lit set aside, new files renamed in, folder
 * synced, then sources removed. Table-driven cases (LinkCase, OwnerCase, Fault) each build a fresh
 * tree, deliver, and check the files, the messages and that no hidden ".corvale" file is left
 * behind.
 */
#include "Commands.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <grp.h>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A work directory (the current one while a delivery runs) with a new level and coloured-light file,
// and an output directory holding the old pair. Every call of the delivery is recorded by name, the
// hidden files as tmp1, tmp2... in the order they first show.
struct Delivery : testing::Test {
    TestDir Root;
    // Work and Output are built from Root.Path, so Root must stay declared above them: members are
    // initialised in declaration order.
    fs::path Work = Root.Path / "work", Output = Root.Path / "out";
    std::ostringstream Out, Err;
    // One entry per recorded call, as "kind path [path]", each path passed through Name so the
    // expected lists hold no test root and no random hidden names.
    std::vector<std::string> Calls;
    // Maps the hidden part of a name (from ".corvale." to its end) to its label; the label is
    // fixed the first time the name is seen, so one file keeps one label across calls.
    std::map<std::string, std::string> Hidden;
    // Starts as the real calls; the constructor wraps Fsync, Rename and Unlink, and the remaining
    // calls stay as System() gives them.
    FileCalls Recorded = FileCalls::System();

    Delivery() {
        fs::create_directories(Work);
        fs::create_directories(Output);
        WriteFile((Work / "a.bsp").string(), "new level\n");
        WriteFile((Work / "a.lit").string(), "new colours\n");
        WriteFile((Output / "a.bsp").string(), "old level\n");
        WriteFile((Output / "a.lit").string(), "old colours\n");
        const FileCalls system = FileCalls::System();
        // fsync only gets a descriptor, so the path is read back from the /proc/self/fd link.
        // readlink writes no terminating zero and returns -1 on failure; the buffer is zeroed, at
        // most sizeof path - 1 bytes are read, and a failure gives an empty name.
        Recorded.Fsync = [this, system](int Fd) {
            char path[PATH_MAX] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(Fd);
            const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
            Calls.push_back("fsync " + Name(std::string(path, n > 0 ? std::size_t(n) : 0)));
            // The real calls are captured by value as system, so each wrapper reaches the disk
            // instead of calling Recorded again.
            return system.Fsync(Fd);
        };
        Recorded.Rename = [this, system](const char* From, const char* To) {
            // Both paths are named, so the record shows which hidden file takes which place.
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
        // Strips the root and its slash: Root/out/a.lit becomes out/a.lit, and an fsync of the
        // folder Root/out itself becomes out.
        if (p.starts_with(Root.Path.string() + "/")) p.erase(0, Root.Path.string().size() + 1);
        // A path without ".corvale." is returned as it stands, after the root is stripped.
        const std::size_t hidden = p.find(".corvale.");
        if (hidden == std::string::npos) return p;
        const std::string key = p.substr(hidden);
        // Since C++17 the right side of = is evaluated first, so the size is read before
        // operator[] inserts the key: the first hidden file seen is tmp1, the second tmp2. For
        // example out/.corvale.x9 seen first gives out/tmp1.
        if (!Hidden.contains(key)) Hidden[key] = "tmp" + std::to_string(Hidden.size() + 1);
        return p.substr(0, hidden) + Hidden[key];
    }
    bool Deliver(Lighting Light, const FileCalls& With) {
        // DeliverLevel takes the sources as bare names, so they are found relative to the current
        // folder, which CurrentDir sets to Work for this call.
        CurrentDir here(Work);
        return DeliverLevel("a.bsp", "a.lit", Light, Output.string(), Out, Err, With);
    }
};

// Both copies reach the disk before any rename, the old a.lit is renamed aside instead of being
// deleted, the folder is synced after the renames, and only then are the set-aside file and the
// sources unlinked.
TEST_F(Delivery, CopiesAreOnDiskBeforeTheirRenameAndTheFolderBeforeTheSourcesGo) {
    ASSERT_TRUE(Deliver(Lighting::New, Recorded)) << Err.str();
    // tmp1 is the level's copy and tmp2 the coloured light's (their first fsyncs come in that
    // order), and tmp3 is the old a.lit set aside. The level is renamed in last, after its
    // coloured light.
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
    // Only the two delivered names remain in the output folder, so no hidden copy or set-aside
    // file is left.
    EXPECT_EQ(Listing(Output), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_TRUE(Listing(Work).empty());
    EXPECT_EQ(Err.str(), "");
}

// With Lighting::None light wrote no a.lit this run, so the old one in the output folder is set
// aside and then removed, and a notice goes to Out. The a.lit in the work folder is neither copied
// nor removed.
TEST_F(Delivery, AnOldColouredLightFileGoesWithTheNewLevel) {
    ASSERT_TRUE(Deliver(Lighting::None, Recorded)) << Err.str();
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

// With Lighting::Kept the level alone is copied and renamed in, and no a.lit is touched in either
// folder.
TEST_F(Delivery, AnOldColouredLightFileStaysWithALevelThatKeptItsLighting) {
    ASSERT_TRUE(Deliver(Lighting::Kept, Recorded)) << Err.str();
    EXPECT_EQ(Calls, (std::vector<std::string>{"fsync out/tmp1", "rename out/tmp1 out/a.bsp", "fsync out",
                                               "unlink a.bsp"}));
    EXPECT_EQ(ReadFile((Output / "a.bsp").string()), "new level\n");
    EXPECT_EQ(ReadFile((Output / "a.lit").string()), "old colours\n");
    EXPECT_EQ(Listing(Work), std::vector<std::string>{"a.lit"});
    EXPECT_EQ(Out.str(), "");
    EXPECT_EQ(Err.str(), "");
}

// Names in the output folder that are symbolic links (or a file kept with its mode); the old pair
// first moved to game/maps beside it where a case links there.
struct LinkCase {
    const char* Name;
    Lighting Light;
    // Runs after the standard pair is written into both folders, and changes the output folder (or
    // work) into the case's shape.
    void (*Prepare)(const fs::path& Root);
    bool Delivered;
    // Compared exactly after %root is replaced; an empty string means nothing may be written to
    // the error stream.
    std::string Err; // %root stands for the test's root
    void (*Check)(const fs::path& Root);
    // A null pointer skips the check; an empty string requires that nothing was written.
    const char* Out = nullptr; // checked when given
};

// out/a.bsp and out/a.lit made links to the old pair moved to game/maps; Target gives a link's text.
void LinkedPair(const fs::path& Root, std::string (*Target)(const fs::path& Root, const char* Name)) {
    fs::create_directories(Root / "game/maps");
    for (const char* name : {"a.bsp", "a.lit"}) {
        fs::rename(Root / "out" / name, Root / "game/maps" / name);
        fs::create_symlink(Target(Root, name), Root / "out" / name);
    }
    // The moved level gets mode 0640, so the checks can show that a file behind a link keeps its
    // mode.
    fs::permissions(Root / "game/maps/a.bsp", fs::perms(0640));
}

// out/a.bsp made a link whose text is Target.
void LevelLinkedTo(const fs::path& Root, const char* Target) {
    // create_symlink fails when the name exists, so the plain old file is removed first.
    fs::remove(Root / "out/a.bsp");
    fs::create_symlink(Target, Root / "out/a.bsp");
}

// LinkText is the link's text up to and including the last slash; the links must keep their text
// while the files they lead to now hold the new pair.
void ExpectDeliveredThroughTheLinks(const fs::path& Root, const std::string& LinkText) {
    EXPECT_EQ(ReadFile((Root / "game/maps/a.bsp").string()), "new level\n");
    EXPECT_EQ(ReadFile((Root / "game/maps/a.lit").string()), "new colours\n");
    EXPECT_EQ(fs::status(Root / "game/maps/a.bsp").permissions(), fs::perms(0640));
    EXPECT_EQ(fs::read_symlink(Root / "out/a.bsp").string(), LinkText + "a.bsp");
    EXPECT_EQ(fs::read_symlink(Root / "out/a.lit").string(), LinkText + "a.lit");
    EXPECT_EQ(Listing(Root / "game/maps"), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_TRUE(Listing(Root / "work").empty());
}

// Nothing was delivered: out keeps its old a.lit, the new pair stays in work.
void ExpectNothingDelivered(const fs::path& Root) {
    // The old a.lit is checked by content; the level's name is a link in these cases, so only its
    // presence as a link is checked.
    EXPECT_EQ(ReadFile((Root / "out/a.lit").string()), "old colours\n");
    EXPECT_EQ(Listing(Root / "work"), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_EQ(Listing(Root / "out"), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_TRUE(fs::is_symlink(Root / "out/a.bsp"));
}

const LinkCase kLinkCases[] = {
    {"links to the old pair by absolute path", Lighting::New,
     [](const fs::path& r) {
         // Links by absolute path; the check expects the same absolute text back.
         LinkedPair(
             r, [](const fs::path& Root, const char* Name) { return (Root / "game/maps" / Name).string(); });
     },
     true, "", [](const fs::path& r) { ExpectDeliveredThroughTheLinks(r, (r / "game/maps/").string()); }},
    {"relative links to the old pair", Lighting::New,
     [](const fs::path& r) {
         // Links by relative path, which resolve from the out folder, so ../game/maps lies beside
         // out.
         LinkedPair(r, [](const fs::path&, const char* Name) { return std::string("../game/maps/") + Name; });
     },
     true, "", [](const fs::path& r) { ExpectDeliveredThroughTheLinks(r, "../game/maps/"); }},
    {"a link to no file yet, in a folder that is there", Lighting::New,
     [](const fs::path& r) {
         fs::create_directories(r / "game/maps");
         // The link dangles but its folder exists, so the new level is created where the link
         // leads and the link keeps its text.
         LevelLinkedTo(r, "../game/maps/a.bsp");
     },
     true, "",
     [](const fs::path& r) {
         EXPECT_EQ(ReadFile((r / "game/maps/a.bsp").string()), "new level\n");
         EXPECT_EQ(fs::read_symlink(r / "out/a.bsp").string(), "../game/maps/a.bsp");
         // a.lit was never made a link in this case, so it is replaced in place.
         EXPECT_EQ(ReadFile((r / "out/a.lit").string()), "new colours\n");
         EXPECT_EQ(Listing(r / "game/maps"), std::vector<std::string>{"a.bsp"});
     }},
    {"a link into a missing folder", Lighting::New,
     [](const fs::path& r) { LevelLinkedTo(r, "../gone/a.bsp"); }, false,
     "corvale: cannot copy a.bsp to %root/out/../gone/a.bsp, where the link %root/out/a.bsp leads: No such file "
     "or directory; nothing was delivered: the old a.lit in %root/out stays as it was, and the new a.bsp and "
     "a.lit stay in %root/work.\n",
     [](const fs::path& r) {
         ExpectNothingDelivered(r);
         EXPECT_FALSE(fs::exists(r / "gone"));
     }},
    {"a link to a named pipe", Lighting::New,
     [](const fs::path& r) {
         fs::create_directories(r / "game/maps");
         // A named pipe behind the link is refused rather than written to; the message names it
         // and the old pair stays.
         ASSERT_EQ(mkfifo((r / "game/maps/a.bsp").c_str(), 0644), 0);
         LevelLinkedTo(r, "../game/maps/a.bsp");
     },
     false,
     "corvale: cannot copy a.bsp to %root/out/../game/maps/a.bsp, where the link %root/out/a.bsp leads: it is a "
     "named pipe; nothing was delivered: the old a.bsp in %root/out/../game/maps and a.lit in %root/out stay as "
     "they were, and the new a.bsp and a.lit stay in %root/work.\n",
     [](const fs::path& r) {
         ExpectNothingDelivered(r);
         EXPECT_TRUE(fs::is_fifo(r / "game/maps/a.bsp"));
         EXPECT_EQ(Listing(r / "game/maps"), std::vector<std::string>{"a.bsp"});
     }},
    {"an old coloured-light file behind a link goes where it is; the link stays", Lighting::None,
     [](const fs::path& r) {
         // With Lighting::None the old a.lit behind the link is removed at game/maps, while the
         // link at out/a.lit remains, now dangling.
         LinkedPair(r, [](const fs::path&, const char* Name) { return std::string("../game/maps/") + Name; });
     },
     true, "",
     [](const fs::path& r) {
         EXPECT_EQ(ReadFile((r / "game/maps/a.bsp").string()), "new level\n");
         EXPECT_EQ(Listing(r / "game/maps"), std::vector<std::string>{"a.bsp"});
         EXPECT_EQ(fs::read_symlink(r / "out/a.lit").string(), "../game/maps/a.lit");
     }},
    {"an old coloured-light file that is another name of the old level goes; the new level takes its place",
     Lighting::None,
     [](const fs::path& r) {
         // No new coloured light is made, and out/a.lit becomes a hard link to out/a.bsp: one file
         // under two names.
         fs::remove(r / "work/a.lit");
         fs::remove(r / "out/a.lit");
         // Removing the old a.lit must not take away the new level; the new level takes the shared
         // file's place and the other name goes.
         fs::create_hard_link(r / "out/a.bsp", r / "out/a.lit");
     },
     true, "",
     [](const fs::path& r) {
         EXPECT_EQ(ReadFile((r / "out/a.bsp").string()), "new level\n");
         EXPECT_EQ(Listing(r / "out"), std::vector<std::string>{"a.bsp"});
         EXPECT_TRUE(Listing(r / "work").empty());
     },
     "\nRemoved %root/out/a.lit: it was left by an earlier build, and light wrote none for this level.\n"},
    {"a level that is no link keeps the mode of the one it replaces", Lighting::New,
     [](const fs::path& r) { fs::permissions(r / "out/a.bsp", fs::perms(0640)); }, true, "",
     [](const fs::path& r) {
         EXPECT_EQ(ReadFile((r / "out/a.bsp").string()), "new level\n");
         EXPECT_EQ(fs::status(r / "out/a.bsp").permissions(), fs::perms(0640));
     }},
};

// Each case on a fresh work folder with the new pair and an output folder with the old one.
void RunLinkCases(std::span<const LinkCase> Cases) {
    // Each case gets its own TestDir, so no file or link from one case can reach another.
    for (const LinkCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        const TestDir root;
        const fs::path work = root.Path / "work", out = root.Path / "out";
        fs::create_directories(work);
        fs::create_directories(out);
        WriteFile((work / "a.bsp").string(), "new level\n");
        WriteFile((work / "a.lit").string(), "new colours\n");
        WriteFile((out / "a.bsp").string(), "old level\n");
        WriteFile((out / "a.lit").string(), "old colours\n");
        // Prepare takes the root rather than the folders, as some cases add folders beside work
        // and out.
        c.Prepare(root.Path);
        std::ostringstream out2, err;
        bool delivered = false;
        {
            const CurrentDir here(work);
            // No FileCalls argument is given, so the declaration's default file calls are used.
            delivered = DeliverLevel("a.bsp", "a.lit", c.Light, out.string(), out2, err);
        }
        EXPECT_EQ(delivered, c.Delivered);
        // Replaces each %root in the expected text with the case's root path; 5 is the length of
        // "%root". For example "%root/out" becomes Root.Path + "/out".
        const auto withRoot = [&root](std::string Text) {
            for (std::size_t at = Text.find("%root"); at != std::string::npos; at = Text.find("%root"))
                Text.replace(at, 5, root.Path.string());
            return Text;
        };
        EXPECT_EQ(err.str(), withRoot(c.Err));
        // Only cases that give Out check it, so most link cases leave their notices unchecked.
        if (c.Out != nullptr) {
            EXPECT_EQ(out2.str(), withRoot(c.Out));
        }
        c.Check(root.Path);
        // Walks the whole tree, links' own folders included, so any hidden copy or set-aside file
        // left by a success or a failure fails the case.
        for (const auto& e : fs::recursive_directory_iterator(root.Path))
            EXPECT_FALSE(e.path().filename().string().starts_with(".corvale")) << e.path();
    }
}

// Runs the cases where names in out are links or keep a mode.
TEST_F(Delivery, ANameThatIsALinkIsDeliveredWhereItLeads) {
    RunLinkCases(kLinkCases);
}

// out/Name made a link whose text is Target.
void LinkedTo(const fs::path& Root, const char* Name, const std::string& Target) {
    // Removes the plain old file first, since create_symlink fails on an existing name.
    fs::remove(Root / "out" / Name);
    fs::create_symlink(Target, Root / "out" / Name);
}

// The new file Name is still in work, and out/Name leads to it.
void ExpectStaysHere(const fs::path& Root, const char* Name, const char* Text) {
    EXPECT_EQ(ReadFile((Root / "work" / Name).string()), Text);
    std::error_code ec;
    // equivalent follows links, so this holds when out/Name leads to the very file in work, by any
    // chain.
    EXPECT_TRUE(fs::equivalent(Root / "out" / Name, Root / "work" / Name, ec)) << Name << " is gone";
}

// Names in the output folder that lead back to the new file in the work folder: that file is where it
// goes already, so it stays, and nothing removes it.
const LinkCase kLinkBackCases[] = {
    {"the level and its coloured light linked back by relative links", Lighting::New,
     [](const fs::path& r) {
         // Both names lead back to the new files; these are where they belong already, so neither
         // is copied nor removed.
         LinkedTo(r, "a.bsp", "../work/a.bsp");
         LinkedTo(r, "a.lit", "../work/a.lit");
     },
     true, "",
     [](const fs::path& r) {
         ExpectStaysHere(r, "a.bsp", "new level\n");
         ExpectStaysHere(r, "a.lit", "new colours\n");
         EXPECT_EQ(fs::read_symlink(r / "out/a.bsp").string(), "../work/a.bsp");
     },
     ""},
    {"the level and its coloured light linked back by absolute links", Lighting::New,
     [](const fs::path& r) {
         // Absolute links back must be recognised just like relative ones.
         LinkedTo(r, "a.bsp", (r / "work/a.bsp").string());
         LinkedTo(r, "a.lit", (r / "work/a.lit").string());
     },
     true, "",
     [](const fs::path& r) {
         ExpectStaysHere(r, "a.bsp", "new level\n");
         ExpectStaysHere(r, "a.lit", "new colours\n");
     },
     ""},
    {"only the coloured light linked back: the level is delivered, the coloured light stays", Lighting::New,
     [](const fs::path& r) { LinkedTo(r, "a.lit", "../work/a.lit"); }, true, "",
     [](const fs::path& r) {
         EXPECT_EQ(ReadFile((r / "out/a.bsp").string()), "new level\n");
         ExpectStaysHere(r, "a.lit", "new colours\n");
         EXPECT_EQ(Listing(r / "work"), std::vector<std::string>{"a.lit"});
     },
     ""},
    {"only the level linked back, through a chain of links: the coloured light is delivered", Lighting::New,
     [](const fs::path& r) {
         // A two-step chain, out/a.bsp to game/a.bsp to work/a.bsp, must be followed to its end to
         // see that it leads back.
         fs::create_directories(r / "game");
         fs::create_symlink("../work/a.bsp", r / "game/a.bsp");
         LinkedTo(r, "a.bsp", "../game/a.bsp");
     },
     true, "",
     [](const fs::path& r) {
         ExpectStaysHere(r, "a.bsp", "new level\n");
         EXPECT_EQ(ReadFile((r / "out/a.lit").string()), "new colours\n");
         EXPECT_EQ(Listing(r / "work"), std::vector<std::string>{"a.bsp"});
     },
     ""},
    {"links through a folder that is a link to the work folder", Lighting::New,
     [](const fs::path& r) {
         fs::create_directories(r / "game");
         // The folder link makes game/maps the work folder itself, so out names lead back through
         // a link in the folder part of the path.
         fs::create_directory_symlink("../work", r / "game/maps");
         LinkedTo(r, "a.bsp", "../game/maps/a.bsp");
         LinkedTo(r, "a.lit", "../game/maps/a.lit");
     },
     true, "",
     [](const fs::path& r) {
         ExpectStaysHere(r, "a.bsp", "new level\n");
         ExpectStaysHere(r, "a.lit", "new colours\n");
     },
     ""},
    {"a level in the output folder that is another name of the new one", Lighting::New,
     [](const fs::path& r) {
         fs::remove(r / "out/a.bsp");
         // A hard link is the same file under another name, with no link text to follow; it must
         // still count as leading back.
         fs::create_hard_link(r / "work/a.bsp", r / "out/a.bsp");
     },
     true, "",
     [](const fs::path& r) {
         ExpectStaysHere(r, "a.bsp", "new level\n");
         EXPECT_EQ(ReadFile((r / "out/a.lit").string()), "new colours\n");
         EXPECT_EQ(Listing(r / "work"), std::vector<std::string>{"a.bsp"});
     },
     ""},
    {"a coloured light linked back beside a level that cannot be delivered", Lighting::New,
     [](const fs::path& r) {
         // A failing level must leave the linked-back a.lit alone, and the message mentions no old
         // file in out because none is replaced.
         LinkedTo(r, "a.bsp", "../gone/a.bsp");
         LinkedTo(r, "a.lit", "../work/a.lit");
     },
     false,
     "corvale: cannot copy a.bsp to %root/out/../gone/a.bsp, where the link %root/out/a.bsp leads: No such file "
     "or directory; nothing was delivered: the new a.bsp and a.lit stay in %root/work.\n",
     [](const fs::path& r) {
         EXPECT_EQ(Listing(r / "work"), (std::vector<std::string>{"a.bsp", "a.lit"}));
         ExpectStaysHere(r, "a.lit", "new colours\n");
     },
     ""},
    {"an old coloured light linked back goes when light wrote none, as beside a level compiled here",
     Lighting::None, [](const fs::path& r) { LinkedTo(r, "a.lit", "../work/a.lit"); }, true, "",
     [](const fs::path& r) {
         EXPECT_EQ(ReadFile((r / "out/a.bsp").string()), "new level\n");
         EXPECT_TRUE(Listing(r / "work").empty());
         EXPECT_EQ(fs::read_symlink(r / "out/a.lit").string(), "../work/a.lit");
     },
     "\nRemoved %root/out/../work/a.lit: it was left by an earlier build, and light wrote none for this "
     "level.\n"},
    {"a dangling link to the coloured light that light did not write", Lighting::None,
     [](const fs::path& r) {
         // The link already dangles, so there is nothing to remove and no notice is expected.
         fs::remove(r / "work/a.lit");
         LinkedTo(r, "a.lit", "../work/a.lit");
     },
     true, "",
     [](const fs::path& r) {
         EXPECT_EQ(ReadFile((r / "out/a.bsp").string()), "new level\n");
         EXPECT_TRUE(Listing(r / "work").empty());
         EXPECT_EQ(fs::read_symlink(r / "out/a.lit").string(), "../work/a.lit");
     },
     ""},
};

// Runs the cases where names in out lead back to the new files in work.
TEST_F(Delivery, ANameThatLeadsBackToTheNewFileLeavesItWhereItIs) {
    RunLinkCases(kLinkBackCases);
}

// Nothing delivered: both new files are still here as they were, and out keeps the old files it holds.
void ExpectBothStayHere(const fs::path& Root) {
    EXPECT_EQ(ReadFile((Root / "work/a.bsp").string()), "new level\n");
    EXPECT_EQ(ReadFile((Root / "work/a.lit").string()), "new colours\n");
    EXPECT_EQ(Listing(Root / "work"), (std::vector<std::string>{"a.bsp", "a.lit"}));
    // Each plain file still in out must hold the old contents it had before the delivery.
    for (const auto& [name, old] : {std::pair{"a.bsp", "old level\n"}, std::pair{"a.lit", "old colours\n"}}) {
        if (!fs::is_symlink(Root / "out" / name)) {
            EXPECT_EQ(ReadFile((Root / "out" / name).string()), old);
        }
    }
}

// Light wrote no coloured-light file in this run.
void NoNewColouredLight(const fs::path& Root) {
    // Removes the new a.lit from work, standing for a run in which light wrote none.
    fs::remove(Root / "work/a.lit");
}

// Nothing delivered and nothing removed: the new level is still here, and every name in out still
// leads to what it held.
void ExpectLevelStaysHere(const fs::path& Root) {
    // fs::exists follows links, so a link whose target was removed fails these checks.
    EXPECT_EQ(ReadFile((Root / "work/a.bsp").string()), "new level\n");
    EXPECT_EQ(Listing(Root / "work"), std::vector<std::string>{"a.bsp"});
    EXPECT_EQ(Listing(Root / "out"), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_TRUE(fs::exists(Root / "out/a.bsp"));
    EXPECT_TRUE(fs::exists(Root / "out/a.lit"));
    if (!fs::is_symlink(Root / "out/a.bsp")) {
        EXPECT_EQ(ReadFile((Root / "out/a.bsp").string()), "old level\n");
    }
}

// A name in the output folder that leads to the other new file here, or to where the other goes: one
// would take the other's place and be lost with it. Without a new coloured-light file, an old one
// would go: its name must not lead to the new level.
const LinkCase kCrossedCases[] = {
    {"the level's name linked to the new coloured light here", Lighting::New,
     [](const fs::path& r) { LinkedTo(r, "a.bsp", "../work/a.lit"); }, false,
     "corvale: cannot copy a.bsp to %root/out/../work/a.lit, where the link %root/out/a.bsp leads: it is the new "
     "a.lit here; nothing was delivered: the old a.lit in %root/out stays as it was, and the new a.bsp and a.lit "
     "stay in %root/work.\n",
     ExpectBothStayHere},
    {"the coloured light's name linked to the level's", Lighting::New,
     [](const fs::path& r) { LinkedTo(r, "a.lit", "a.bsp"); }, false,
     "corvale: cannot copy a.lit to %root/out/a.bsp, where the link %root/out/a.lit leads: it is where the new "
     "a.bsp goes as well; nothing was delivered: the old a.bsp in %root/out stays as it was, and the new a.bsp "
     "and a.lit stay in %root/work.\n",
     ExpectBothStayHere},
    {"the level linked back, and the coloured light's name linked to the level here", Lighting::New,
     [](const fs::path& r) {
         // Even with the level linked back, a.lit leading to the new level is refused, since
         // delivering it there would overwrite the level.
         LinkedTo(r, "a.bsp", "../work/a.bsp");
         LinkedTo(r, "a.lit", "../work/a.bsp");
     },
     false,
     "corvale: cannot copy a.lit to %root/out/../work/a.bsp, where the link %root/out/a.lit leads: it is the new "
     "a.bsp here; nothing was delivered: the new a.bsp and a.lit stay in %root/work.\n",
     ExpectBothStayHere},
    {"light wrote none, and both names linked to the new level here", Lighting::None,
     [](const fs::path& r) {
         // Without a new coloured light the old a.lit would be removed, but its link leads to the
         // new level, so removing it is refused.
         NoNewColouredLight(r);
         LinkedTo(r, "a.bsp", "../work/a.bsp");
         LinkedTo(r, "a.lit", "../work/a.bsp");
     },
     false,
     "corvale: cannot remove %root/out/../work/a.bsp, where the link %root/out/a.lit leads, as an old a.lit: it is "
     "the new a.bsp here; nothing was delivered: the new a.bsp stays in %root/work.\n",
     ExpectLevelStaysHere, ""},
    {"light wrote none, and the coloured light's name alone linked to the new level here", Lighting::None,
     [](const fs::path& r) {
         // The level's name is left plain here, so the message also says the old a.bsp in out
         // stays.
         NoNewColouredLight(r);
         LinkedTo(r, "a.lit", "../work/a.bsp");
     },
     false,
     "corvale: cannot remove %root/out/../work/a.bsp, where the link %root/out/a.lit leads, as an old a.lit: it is "
     "the new a.bsp here; nothing was delivered: the old a.bsp in %root/out stays as it was, and the new a.bsp "
     "stays in %root/work.\n",
     ExpectLevelStaysHere, ""},
    {"light wrote none, and the coloured light's name is another name of the new level here", Lighting::None,
     [](const fs::path& r) {
         // As a hard link, out/a.lit is the new level under another name, with no link text to
         // show.
         NoNewColouredLight(r);
         fs::remove(r / "out/a.lit");
         fs::create_hard_link(r / "work/a.bsp", r / "out/a.lit");
     },
     false,
     "corvale: cannot remove %root/out/a.lit as an old a.lit: it is the new a.bsp here; nothing was delivered: the "
     "old a.bsp in %root/out stays as it was, and the new a.bsp stays in %root/work.\n",
     [](const fs::path& r) {
         ExpectLevelStaysHere(r);
         std::error_code ec;
         // The shared file must still be shared after the refusal, so neither name was removed or
         // replaced.
         EXPECT_TRUE(fs::equivalent(r / "out/a.lit", r / "work/a.bsp", ec));
     },
     ""},
    {"light wrote none, and the coloured light's name linked to the level's in the output folder",
     Lighting::None,
     [](const fs::path& r) {
         NoNewColouredLight(r);
         // Removing the old a.lit through this link would remove out/a.bsp, the place where the
         // new level goes.
         LinkedTo(r, "a.lit", "a.bsp");
     },
     false,
     "corvale: cannot remove %root/out/a.bsp, where the link %root/out/a.lit leads, as an old a.lit: it is where "
     "the new a.bsp goes; nothing was delivered: the old a.bsp in %root/out stays as it was, and the new a.bsp "
     "stays in %root/work.\n",
     ExpectLevelStaysHere, ""},
    {"light wrote none, and the level's name linked to the old coloured light", Lighting::None,
     [](const fs::path& r) {
         NoNewColouredLight(r);
         // The reverse crossing: the new level would replace out/a.lit, which is the old a.lit
         // that is about to be removed.
         LinkedTo(r, "a.bsp", "a.lit");
     },
     false,
     "corvale: cannot remove %root/out/a.lit as an old a.lit: it is where the new a.bsp goes; nothing was "
     "delivered: the old a.lit in %root/out stays as it was, and the new a.bsp stays in %root/work.\n",
     [](const fs::path& r) {
         ExpectLevelStaysHere(r);
         // a.lit must still hold the old contents, as the refusal came before any write.
         EXPECT_EQ(ReadFile((r / "out/a.lit").string()), "old colours\n");
     },
     ""},
};

// Runs the cases where a name in out leads to the other file's source or place.
TEST_F(Delivery, ANameThatLeadsToTheOtherNewFileIsRefused) {
    RunLinkCases(kCrossedCases);
}

// Who delivers (user, group and the other groups it belongs to) over an old pair owned by Old.
struct OwnerCase {
    const char* Name;
    // User, Group and Groups are the identity the child process takes before it delivers.
    uid_t User;
    gid_t Group;
    std::vector<gid_t> Groups;
    // Old owns the pre-existing files in out; Delivered is the owner and group the new files must
    // have.
    std::pair<uid_t, gid_t> Old, Delivered;
    // When false, no old a.lit is written, so the delivered a.lit is new there and gets the
    // delivering user as its owner.
    bool OldLit; // else the coloured-light file is new there
};

// stat follows links; a failure is recorded with EXPECT and the zeroed stat's ids are returned, so
// the test goes on.
std::pair<uid_t, gid_t> OwnerOf(const fs::path& Path) {
    struct stat st {};
    EXPECT_EQ(stat(Path.c_str(), &st), 0) << Path;
    return {st.st_uid, st.st_gid};
}

// The third case traces as: user 65534, also in group 100, replaces files owned by 1:100; it
// cannot give a file to user 1 but belongs to group 100, so it delivers 65534:100. Outside group
// 100 (fourth case) it gets 65534:65534.
const OwnerCase kOwnerCases[] = {
    {"root keeps the user's owner and group", 0, 0, {}, {65534, 65534}, {65534, 65534}, true},
    {"root makes a new coloured-light file its own", 0, 0, {}, {65534, 65534}, {65534, 65534}, false},
    {"a user of the old files' group keeps the group", 65534, 65534, {100}, {1, 100}, {65534, 100}, true},
    {"a user outside the group delivers the files as its own",
     65534,
     65534,
     {},
     {1, 100},
     {65534, 65534},
     true},
};

TEST(DeliveryOwner, ADeliveredFileKeepsTheOwnerAndGroupOfTheOneItReplaces) {
    // Giving files to other owners and switching users both need root.
    if (geteuid() != 0) GTEST_SKIP() << "files of another owner are made, and users changed, by root only";
    for (const OwnerCase& c : kOwnerCases) {
        SCOPED_TRACE(c.Name);
        const TestDir root;
        const fs::path work = root.Path / "work", out = root.Path / "out";
        fs::create_directories(work);
        fs::create_directories(out);
        WriteFile((work / "a.bsp").string(), "new level\n");
        WriteFile((work / "a.lit").string(), "new colours\n");
        WriteFile((out / "a.bsp").string(), "old level\n");
        if (c.OldLit) WriteFile((out / "a.lit").string(), "old colours\n");
        // Every file and folder the user's, then the old pair the owner's, readable by its group only.
        for (const auto& e : fs::recursive_directory_iterator(root.Path))
            ASSERT_EQ(chown(e.path().c_str(), c.User, c.Group), 0);
        // The recursive iterator lists only what lies below the root, so the root itself is given
        // away separately.
        ASSERT_EQ(chown(root.Path.c_str(), c.User, c.Group), 0);
        for (const char* name : {"a.bsp", "a.lit"}) {
            if (!fs::exists(out / name)) continue;
            ASSERT_EQ(chown((out / name).c_str(), c.Old.first, c.Old.second), 0);
            // The old pair is readable by its group only; the checks show that this 0640 mode
            // passes to the new files.
            fs::permissions(out / name, fs::perms(0640));
        }
        // The delivery runs in a child that becomes the user.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The groups and the group must be set before the user: once setuid drops root, the
            // child can no longer change them.
            if (setgroups(c.Groups.size(), c.Groups.data()) != 0 || setgid(c.Group) != 0 ||
                setuid(c.User) != 0)
                _exit(2);
            // Exit code 77 marks a root folder this user cannot enter; the parent skips the test
            // instead of failing it.
            if (chdir(work.c_str()) != 0) _exit(77);
            std::ostringstream said;
            // _exit ends the child without running destructors, so the child's copies of root and
            // of the test objects do nothing there. Both streams go to one ostringstream the
            // parent never reads.
            _exit(DeliverLevel("a.bsp", "a.lit", Lighting::New, out.string(), said, said) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The skip comes only after the child has been waited for, so no child is left behind.
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the user " << c.User << " cannot reach " << work;
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadFile((out / "a.bsp").string()), "new level\n");
        EXPECT_EQ(OwnerOf(out / "a.bsp"), c.Delivered);
        EXPECT_EQ(fs::status(out / "a.bsp").permissions(), fs::perms(0640));
        if (c.OldLit) {
            EXPECT_EQ(OwnerOf(out / "a.lit"), c.Delivered);
            EXPECT_EQ(fs::status(out / "a.lit").permissions(), fs::perms(0640));
        } else {
            // With no old a.lit to copy from, the new one is owned by the delivering user and
            // group.
            EXPECT_EQ(OwnerOf(out / "a.lit"), std::make_pair(c.User, c.Group));
        }
        EXPECT_TRUE(Listing(work).empty());
    }
}

// The kinds of file call that Failing can make fail.
enum class Call { Write, Fsync, Close, Rename };

// The system's calls, but call At of the kind Which fails with Error as the disk or the folder makes
// it fail (a failing write follows a short one, a failing close still closes). Count counts the calls.
FileCalls Failing(Call Which, int At, int Error, int& Count) {
    FileCalls calls = FileCalls::System();
    const auto fails = [Which, At, Error, &Count](Call Made) {
        // For example, with Which = Write and At = 3, the first write counts 1 and is whole, the
        // second counts 2 and writes half, and the third counts 3 and fails.
        if (Made != Which || ++Count != At) return false;
        errno = Error;
        return true;
    };
    calls.Write = [fails, &Count, Which, At](int Fd, const void* Data, std::size_t Size) -> ssize_t {
        if (fails(Call::Write)) return -1;
        // The call just before the failing one writes only half its data, so a failing write
        // always follows a short one, as on a disk that fills up.
        return write(Fd, Data, Which == Call::Write && Count == At - 1 ? Size / 2 : Size);
    };
    calls.Fsync = [fails](int Fd) { return fails(Call::Fsync) ? -1 : fsync(Fd); };
    calls.Close = [fails](int Fd) {
        // close runs before the failure is decided, so the descriptor is released even when the
        // close is reported as failed.
        const int closed = close(Fd);
        return fails(Call::Close) ? -1 : closed;
    };
    calls.Rename = [fails](const char* From, const char* To) {
        // A failing rename never calls rename, so nothing moves on disk.
        return fails(Call::Rename) ? -1 : rename(From, To);
    };
    return calls;
}

struct Fault {
    const char* Name;
    Lighting Light;
    Call Which;
    int At, Error;
    // Holds %out once; only the first %out is replaced when building the expected message.
    std::string Cause; // the start of the message, before "; nothing was delivered"
    // The end of the message's part about the work folder, saying which new files stay there.
    std::string New;   // what the message says stays here
};

// With Lighting::New, renames come in order: old a.lit aside (1), new a.lit in (2), level in (3);
// with Lighting::None, old a.lit aside (1), level in (2). The level is synced first, so fsync 2 is
// the coloured light's copy.
const Fault kFaults[] = {
    {"a short write, then a full disk, on the coloured-light file", Lighting::New, Call::Write, 3, ENOSPC,
     "cannot copy a.lit to %out: No space left on device", "a.bsp and a.lit stay"},
    {"a sync that finds the disk full", Lighting::New, Call::Fsync, 2, ENOSPC,
     "cannot copy a.lit to %out: No space left on device", "a.bsp and a.lit stay"},
    {"a close that finds the disk full", Lighting::None, Call::Close, 1, ENOSPC,
     "cannot copy a.bsp to %out: No space left on device", "a.bsp stays"},
    {"an old coloured-light file that cannot be removed", Lighting::None, Call::Rename, 1, EPERM,
     "cannot remove %out/a.lit, left by an earlier build: Operation not permitted", "a.bsp stays"},
    {"a coloured-light file that cannot take the old one's place", Lighting::New, Call::Rename, 2, EACCES,
     "cannot put the new a.lit in place in %out: Permission denied", "a.bsp and a.lit stay"},
    {"a level that cannot take the old one's place, after its coloured-light file did", Lighting::New,
     Call::Rename, 3, EIO, "cannot put the new a.bsp in place in %out: Input/output error",
     "a.bsp and a.lit stay"},
    {"a level that cannot take the old one's place, after the old coloured-light file went", Lighting::None,
     Call::Rename, 2, EROFS, "cannot put the new a.bsp in place in %out: Read-only file system",
     "a.bsp stays"},
};

// In every case the old pair must end in out as it was, and any new file already renamed in is
// taken back out.
TEST_F(Delivery, WhenEitherCannotBeDeliveredTheOldPairStaysAndTheNewOneStaysHere) {
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.Name);
        // Err is cleared for each fault; Out is not, and must still be empty after all of them.
        Err.str("");
        int count = 0;
        // A new counter for each fault, so At counts from the first call of this delivery.
        EXPECT_FALSE(Deliver(f.Light, Failing(f.Which, f.At, f.Error, count)));
        std::string cause = f.Cause;
        // Replaces the one %out in Cause with the output folder.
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
    // No old a.lit exists, so the new one arrives in out under a name that was empty before.
    fs::remove(Output / "a.lit");
    FileCalls calls = FileCalls::System();
    // Fails only the rename that puts the level in place; every other rename goes through.
    calls.Rename = [](const char* From, const char* To) {
        if (std::string(To).ends_with("/a.bsp")) {
            errno = EIO;
            return -1;
        }
        return rename(From, To);
    };
    EXPECT_FALSE(Deliver(Lighting::New, calls));
    // The new a.lit, already in place, was removed again, so out holds only the old level.
    EXPECT_EQ(Listing(Output), std::vector<std::string>{"a.bsp"});
    EXPECT_EQ(ReadFile((Output / "a.bsp").string()), "old level\n");
    EXPECT_EQ(Listing(Work), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_NE(Err.str().find("the old a.bsp in " + Output.string() + " stays as it was, and the new"),
              std::string::npos)
        << Err.str();
}

// The level cannot take the old one's place and the old coloured-light file cannot come back: the
// new one, already in place, is taken away, so that it never stands beside the old level unsaid.
TEST_F(Delivery, AnOldColouredLightFileThatCannotComeBackIsNamedWhereItIsKept) {
    // Both branches rebuild the output folder, since the first leaves a hidden file behind.
    for (const bool newLitStays : {false, true}) {
        SCOPED_TRACE(newLitStays ? "the new one cannot be taken away either" : "the new one is taken away");
        fs::remove_all(Output);
        fs::create_directories(Output);
        WriteFile((Output / "a.bsp").string(), "old level\n");
        WriteFile((Output / "a.lit").string(), "old colours\n");
        Err.str("");
        FileCalls calls = FileCalls::System();
        int count = 0;
        // Renames 1 and 2 succeed (old a.lit aside, new a.lit in); the third, the level's, fails,
        // and so does any later one, so the old a.lit cannot be renamed back.
        calls.Rename = [&count](const char* From, const char* To) {
            if (++count >= 3) {
                errno = EIO;
                return -1;
            }
            return rename(From, To);
        };
        const std::string lit = (Output / "a.lit").string();
        // Path == lit compares the text, as std::string's operator== does with a C string.
        calls.Unlink = [newLitStays, lit](const char* Path) {
            if (newLitStays && Path == lit) {
                errno = EACCES;
                return -1;
            }
            return unlink(Path);
        };
        EXPECT_FALSE(Deliver(Lighting::New, calls));
        std::string kept;
        // The old a.lit survives under its hidden name; the message must give that name.
        for (const std::string& name : Listing(Output)) {
            if (name.starts_with(".corvale.")) kept = (Output / name).string();
        }
        ASSERT_FALSE(kept.empty()) << "the old coloured-light file is gone";
        EXPECT_EQ(ReadFile(kept), "old colours\n");
        EXPECT_EQ(ReadFile((Output / "a.bsp").string()), "old level\n");
        EXPECT_EQ(Listing(Work), (std::vector<std::string>{"a.bsp", "a.lit"}));
        const std::string notBack = "corvale: the old " + lit +
                                    " could not be put back (Input/output error); it is kept in " + kept +
                                    "\n";
        const std::string cause =
            "corvale: cannot put the new a.bsp in place in " + Output.string() + ": Input/output error; ";
        const std::string rest = "the old a.bsp in " + Output.string() +
                                 " stays as it was, and the new a.bsp and a.lit stay in " + Work.string() +
                                 ".\n";
        if (newLitStays) {
            EXPECT_EQ(ReadFile(lit), "new colours\n");
            // The order of the messages: first the old file that could not come back, then the new
            // one that could not be removed, then the cause, saying only a.lit was delivered.
            EXPECT_EQ(Err.str(), notBack + "corvale: the new " + lit +
                                     " could not be taken away again: Permission denied\n" + cause +
                                     "only the new " + lit + " was delivered, beside the old " +
                                     (Output / "a.bsp").string() + ": " + rest);
        } else {
            EXPECT_FALSE(fs::exists(lit));
            // The old level and the hidden old a.lit.
            EXPECT_EQ(Listing(Output).size(), 2u);
            EXPECT_EQ(Err.str(), notBack + cause + "nothing was delivered: " + rest);
        }
    }
}

TEST_F(Delivery, ASourceStaysWhenTheFolderCannotBeSynced) {
    int count = 0;
    // The third fsync is the folder's, after the two copies; the delivery still counts as done,
    // but the sources are kept, since the renames may not yet be on disk.
    EXPECT_TRUE(Deliver(Lighting::New, Failing(Call::Fsync, 3, EIO, count)));
    EXPECT_EQ(ReadFile((Output / "a.bsp").string()), "new level\n");
    EXPECT_EQ(ReadFile((Output / "a.lit").string()), "new colours\n");
    EXPECT_EQ(Listing(Work), (std::vector<std::string>{"a.bsp", "a.lit"}));
    EXPECT_EQ(Err.str(), "corvale: cannot sync " + Output.string() +
                             ": Input/output error; the new a.bsp and a.lit stay in " + Work.string() +
                             " as well.\n");
}

} // namespace
