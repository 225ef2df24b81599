#include "MapRun.h"
#include "FatalMessage.h"
#include "StandInTools.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A null Strings prints as "<null>", so a null result never compares equal to an expected empty
// string; the characters are copied using Length, so the text need not be NUL-terminated.
std::string Str(const Strings& S) {
    return S.IsNull() ? "<null>" : std::string(S.String_, std::size_t(S.Length()));
}

TEST(MapRun, SplitMapName) {
    struct Case {
        const char* Name;
        bool HasDir;
        const char* Dir;
        const char* File;
        const char* Base;
    };
    // Either separator ends the directory. A name that starts with a separator, such as
    // "/e1m1.map", has HasDir set and an empty Dir. Spaces and shell characters in a name are only
    // text here.
    const Case cases[] = {
        {"maps\\e1m1.map", true, "maps", "e1m1.map", "e1m1"},
        {"c:\\q\\maps\\e1m1.map", true, "c:\\q\\maps", "e1m1.map", "e1m1"},
        {"e1m1.map", false, "", "e1m1.map", "e1m1"},
        {"maps/sub/e1m1.MAP", true, "maps/sub", "e1m1.MAP", "e1m1"},
        {"/e1m1.map", true, "", "e1m1.map", "e1m1"},
        {"a.map/dir/x.map", false, "", "a.map/dir/x.map", "a/dir/x.map"},
        {"my maps/my map;rm -rf ~.map", true, "my maps", "my map;rm -rf ~.map", "my map;rm -rf ~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<MapName> m = SplitMapName(c.Name);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->HasDir, c.HasDir);
        EXPECT_EQ(Str(m->Dir), c.Dir);
        EXPECT_EQ(Str(m->FilePart), c.File);
        EXPECT_EQ(Str(m->Base), c.Base);
        // The level file is always the base plus ".bsp"; for example, "maps\\e1m1.map" gives
        // "e1m1" and then "e1m1.bsp".
        EXPECT_EQ(Str(m->LevelFile()), std::string(c.Base) + ".bsp");
    }
    // A name is rejected if it has another extension, the mixed-case ".Map" (only ".map" and
    // ".MAP" appear accepted above), no name at all, or no dot.
    for (const char* name : {"e1m1.txt", "e1m1.Map", "", "map"})
        EXPECT_FALSE(SplitMapName(name).has_value()) << name;
}

// Set edits map 0's settings before the commands are built. QBsp, Light and Vis are the expected
// flat lines, and QBspArgv is the argument vector qbsp is expected to get.
struct CommandCase {
    const char* Name;
    void (*Set)(Settings&);
    const char* Map;
    const char* QBsp;
    const char* Light;
    const char* Vis;
    std::vector<std::string> QBspArgv;
};

TEST(MapRun, BuildCommands) {
    // Each toggle adds one option. From the cases: a gives -nojunc, b -nofill, c with c1 gives
    // "-threads 2", d gives -proj with ProjPath, e -draw, f -onlyents, g -verbose, h -extra for
    // light, i with i1 gives light's -threads, j with j1 gives "-level 4", k gives -v, l -fast,
    // and m with m1 gives vis' -threads. Counts of 0 and -3 are written as they are.
    const CommandCase cases[] = {
        {"options of the example",
         [](Settings& s) {
             MapSettings& m = s.Maps[0];
             m.tog_a = m.tog_c = m.tog_g = m.tog_h = m.tog_j = m.tog_l = true;
             m.c1 = 2;
             m.j1 = 4;
         },
         "maps/e1m1.map",
         "/q/tools/qbsp -nojunc -threads 2 -verbose maps/e1m1.map e1m1.bsp",
         "/q/tools/light -extra e1m1.bsp",
         "/q/tools/vis -level 4 -fast e1m1.bsp",
         {"/q/tools/qbsp", "-nojunc", "-threads", "2", "-verbose", "maps/e1m1.map", "e1m1.bsp"}},
        {"no options",
         [](Settings&) {},
         "c:\\q\\maps\\e1m1.map",
         "/q/tools/qbsp c:\\q\\maps\\e1m1.map e1m1.bsp",
         "/q/tools/light e1m1.bsp",
         "/q/tools/vis e1m1.bsp",
         {"/q/tools/qbsp", "c:\\q\\maps\\e1m1.map", "e1m1.bsp"}},
        {"every other option, a count of 0",
         [](Settings& s) {
             MapSettings& m = s.Maps[0];
             m.tog_b = m.tog_d = m.tog_e = m.tog_f = m.tog_i = m.tog_k = m.tog_m = true;
             // The flat line joins words with spaces and no quoting, but the argv keeps "/my proj"
             // as one element.
             m.ProjPath = "/my proj";
             m.i1 = 0;
             m.m1 = -3;
         },
         "e2m1.MAP",
         "/q/tools/qbsp -nofill -proj /my proj -draw -onlyents e2m1.MAP e2m1.bsp",
         "/q/tools/light -threads 0 e2m1.bsp",
         "/q/tools/vis -v -threads -3 e2m1.bsp",
         {"/q/tools/qbsp", "-nofill", "-proj", "/my proj", "-draw", "-onlyents", "e2m1.MAP", "e2m1.bsp"}},
        {"redirection",
         [](Settings& s) {
             // With redir on, each flat line gets ">> file" at its end, while the argv does not.
             // The file is carried in each ToolCommand's AppendTo instead, as checked after the
             // table.
             s.redir = true;
             s.RedirectFile = "/q/log.txt";
         },
         "my map;rm -rf ~.map",
         "/q/tools/qbsp my map;rm -rf ~.map my map;rm -rf ~.bsp >> /q/log.txt",
         "/q/tools/light my map;rm -rf ~.bsp >> /q/log.txt",
         "/q/tools/vis my map;rm -rf ~.bsp >> /q/log.txt",
         {"/q/tools/qbsp", "my map;rm -rf ~.map", "my map;rm -rf ~.bsp"}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // RedirectFile starts as "/unused". This shows that with redir off no line names it and
        // AppendTo stays empty.
        Settings s(1);
        s.UtilDir = "/q/tools";
        s.RedirectFile = "/unused";
        c.Set(s);
        // Every map name in the table is valid, so the optional from SplitMapName is dereferenced
        // without a check.
        const MapCommands lines = BuildCommands(s, 0, *SplitMapName(c.Map));
        EXPECT_EQ(Str(lines.QBspCLine), c.QBsp);
        EXPECT_EQ(Str(lines.LightCLine), c.Light);
        EXPECT_EQ(Str(lines.VisCLine), c.Vis);
        EXPECT_EQ(lines.QBsp.Argv, c.QBspArgv);
        EXPECT_EQ(lines.Light.Argv.front(), "/q/tools/light");
        // vis works on the same .bsp that qbsp writes, so its argv ends like qbsp's.
        EXPECT_EQ(lines.Vis.Argv.back(), c.QBspArgv.back());
        for (const ToolCommand* t : {&lines.QBsp, &lines.Light, &lines.Vis})
            EXPECT_EQ(t->AppendTo.value_or("none"), s.redir ? "/q/log.txt" : "none");
    }
}

TEST(MapRun, WadLineIsTheLineWhoseKeyIsWad) {
    // The key must be exactly "wad" in quotes, in any case. Leading spaces or tabs and a trailing
    // CR are allowed, and the value does not matter, even when empty. A longer key, an unquoted
    // key, a comment line or a brush face with a wad-like texture do not match.
    const std::pair<const char*, bool> cases[] = {
        {"\"wad\" \"gfx/base.wad\"", true},
        {"  \"WAD\" \"x\"\r", true},
        {"\t\"Wad\" \"\"", true},
        {"\"message\" \"wad time\"", false},
        {"\"wadfile\" \"x.wad\"", false},
        {"\"classname\" \"worldspawn\"", false},
        {"// \"wad\" \"x\"", false},
        {"wad \"x\"", false},
        {"\"wa\"", false},
        {"\"wad", false},
        {"", false},
        {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) wad_brick 0 0 0 1 1", false},
    };
    for (const auto& [line, isWad] : cases)
        EXPECT_EQ(IsWadLine(line), isWad) << line;
}

TEST(MapRun, ReplaceWadLines) {
    const std::string longLine(5000, 'x');
    struct Case {
        const char* Name;
        std::string Map, Expected;
    };
    // The replacement line is two spaces followed by "wad" and the new path. Only a key line of
    // the first entity, at its own brace depth, is replaced. Brush lines, braces inside texture
    // names or quoted values, later entities and lines before any entity are all left alone. The
    // new line takes the file's CR LF ending even when the old wad line ended in LF. An
    // unterminated last line gets an ending, and an empty map stays empty.
    const Case cases[] = {
        {"wad line replaced, others kept",
         "{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx/base.wad\"\n\"message\" \"my wad\"\n}\n",
         "{\n\"classname\" \"worldspawn\"\n  \"wad\" \"/q/new.wad\"\n\"message\" \"my wad\"\n}\n"},
        {"CR LF kept", "{\r\n \"wad\" \"a.wad\"\r\n}\r\n", "{\r\n  \"wad\" \"/q/new.wad\"\r\n}\r\n"},
        {"no wad line, nothing added", "{\n\"classname\" \"worldspawn\"\n}\n",
         "{\n\"classname\" \"worldspawn\"\n}\n"},
        {"last line without end", "{\n}", "{\n}\n"},
        {"long lines whole", "{\n" + longLine + "\n\"wad\" \"\"\n" + longLine,
         "{\n" + longLine + "\n  \"wad\" \"/q/new.wad\"\n" + longLine + "\n"},
        {"empty map", "", ""},
        {"only the worldspawn's wad line; braces in texture names and values are no entities",
         "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) {fence 0 0 0 1 1\n}\n"
         "\"wad\" \"a.wad\"\n\"message\" \"}\"\n}\n{\n\"classname\" \"func_wall\"\n\"wad\" \"keep.wad\"\n}\n",
         "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) {fence 0 0 0 1 1\n}\n"
         "  \"wad\" \"/q/new.wad\"\n\"message\" \"}\"\n}\n{\n\"classname\" \"func_wall\"\n\"wad\" \"keep.wad\"\n}\n"},
        {"a wad line before any entity is no key", "\"wad\" \"a.wad\"\n{\n}\n", "\"wad\" \"a.wad\"\n{\n}\n"},
        {"the new line ends as the file's lines do", "{\r\n\"wad\" \"a.wad\"\n}\r\n",
         "{\r\n  \"wad\" \"/q/new.wad\"\r\n}\r\n"},
        {"a last line without end gets the file's line end", "{\r\n\"wad\" \"a.wad\"\r\n}",
         "{\r\n  \"wad\" \"/q/new.wad\"\r\n}\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReplaceWadLines(c.Map, "/q/new.wad"), c.Expected);
    }
}

// A work directory (the current one while the test runs) with maps/, the stand-in tools and an
// output directory beside it.
struct RunFixture : testing::Test {
    TestDir Root;
    fs::path Work = Root.Path / "work", Tools = Root.Path / "tools", Output = Root.Path / "out";
    std::ostringstream Out, Err;

    // The tools must exist before any test runs RunMaps, and work/maps and out must exist before
    // maps or levels are written into them.
    RunFixture() {
        fs::create_directories(Work / "maps");
        fs::create_directories(Output);
        WriteStandInTools(Tools);
    }
    // Every map gets light, vis and the deletion of intermediate files (v, w, x), counts of 124
    // and vis level 4. Tests switch these off per map where a case needs it.
    Settings Make(std::size_t Maps) {
        Settings s(Maps);
        s.UtilDir = Strings(Tools.c_str());
        s.OutputDir = Strings(Output.c_str());
        s.RedirectFile = Strings((Root.Path / "log.txt").c_str());
        for (MapSettings& m : s.Maps) {
            m.tog_v = m.tog_w = m.tog_x = true;
            m.c1 = m.i1 = m.m1 = 124;
            m.j1 = 4;
        }
        return s;
    }
    int Run(const Settings& S, const std::vector<Strings>& Names) {
        CurrentDir here(Work);
        return RunMaps(S, Names, Out, Err);
    }
    // The global qualifier is needed because this member hides the free RunMaps it wraps; the
    // caller's streams let a test pass its own.
    int RunMaps(const Settings& S, const std::vector<Strings>& Names, std::ostream& O, std::ostream& E) {
        CurrentDir here(Work);
        return ::RunMaps(S, Names, O, E);
    }
    std::string Calls() { return ReadFile((Tools / "calls.log").string()); }
    std::string InWork(const std::string& Name) { return ReadFile((Work / Name).string()); }
};

// This is the smallest map that has a worldspawn wad key for InsertWad to rewrite.
const char* const kMap = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx/base.wad\"\n}\n";

// Map a has wad insertion and -nojunc. Map b has wad insertion and a count of 0, and light, vis
// and deletion are off. So Out shows only a qbsp line for b, and b's intermediate files remain.
TEST_F(RunFixture, EachMapInTurnWithItsOwnSettings) {
    WriteFile((Work / "maps/a.map").string(), kMap);
    WriteFile((Work / "b.map").string(), kMap);
    fs::permissions(Work / "b.map", fs::perms(0640));
    Settings s = Make(2);
    s.Maps[0].tog_t = true;
    s.Maps[0].WadFile = "/w/a.wad";
    s.Maps[0].tog_a = true;
    s.Maps[1].tog_t = true;
    s.Maps[1].WadFile = "/w/b.wad";
    s.Maps[1].tog_w = s.Maps[1].tog_v = s.Maps[1].tog_x = false;
    s.Maps[1].tog_c = true;
    s.Maps[1].c1 = 0;
    Run(s, {"maps/a.map", "b.map"});

    const std::string tools = Tools.string();
    EXPECT_EQ(Out.str(), "\nQbspLine: " + tools +
                             "/qbsp -nojunc maps/a.map a.bsp\n"
                             "\nLightLine: " +
                             tools +
                             "/light a.bsp\n"
                             "\nVisLine: " +
                             tools +
                             "/vis a.bsp\n"
                             "\nQbspLine: " +
                             tools + "/qbsp -threads 0 b.map b.bsp\n");
    EXPECT_EQ(Calls(), "qbsp [-nojunc] [maps/a.map] [a.bsp]\nlight [a.bsp]\nvis [a.bsp]\n"
                       "qbsp [-threads] [0] [b.map] [b.bsp]\n");
    EXPECT_EQ(Err.str(), "");

    const std::string rewritten = "{\n\"classname\" \"worldspawn\"\n  \"wad\" \"%\"\n}\n";
    const auto withWad = [&](const char* wad) {
        std::string s2 = rewritten;
        return s2.replace(s2.find('%'), 1, wad);
    };
    EXPECT_EQ(InWork("maps/a.map"), withWad("/w/a.wad"));
    EXPECT_EQ(InWork("b.map"), withWad("/w/b.wad"));
    // The map is rewritten in place and keeps its 0640 mode.
    EXPECT_EQ(fs::status(Work / "b.map").permissions(), fs::perms(0640));
    // qbsp saw the rewritten map; the level went to the output directory with light's and vis' work.
    EXPECT_EQ(ReadFile((Output / "a.bsp").string()), withWad("/w/a.wad") + "lit\nvis\n");
    EXPECT_EQ(ReadFile((Output / "b.bsp").string()), withWad("/w/b.wad"));
    // Delivered levels are moved, not copied: nothing remains in the work directory.
    EXPECT_FALSE(fs::exists(Work / "a.bsp"));
    EXPECT_FALSE(fs::exists(Work / "b.bsp"));
    for (const char* ext : {".h1", ".h2", ".prt", ".pts"}) {
        EXPECT_FALSE(fs::exists(Work / (std::string("a") + ext))) << ext;
        EXPECT_TRUE(fs::exists(Work / (std::string("b") + ext))) << ext;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Work / "maps"))
        left.push_back(e.path().filename().string());
    // Only a.map is left in maps/, so the rewrite leaves no temporary file beside the map.
    EXPECT_EQ(left, std::vector<std::string>{"a.map"});
}

TEST_F(RunFixture, LevelStaysWhenTheOutputDirectoryIsHere) {
    // Every spelling here names the work directory itself, including "../work/" resolved from
    // work. The level must therefore stay where it is and not be copied onto itself.
    for (const std::string& outputDir : {Work.string(), Work.string() + "/", Work.string() + "/.",
                                         std::string("."), std::string("../work/")}) {
        SCOPED_TRACE(outputDir);
        WriteFile((Work / "e1m1.map").string(), kMap);
        Settings s = Make(1);
        s.OutputDir = Strings(outputDir.c_str());
        Run(s, {"e1m1.map"});
        EXPECT_EQ(InWork("e1m1.bsp"), std::string(kMap) + "lit\nvis\n");
        // The level is removed so that each spelling is checked against a fresh level.
        fs::remove(Work / "e1m1.bsp");
    }
    EXPECT_EQ(Err.str(), "");
}

// The copy to a missing directory fails, so the level and its .lit stay in work. The map is
// counted as failed, and the missing directory is not created.
TEST_F(RunFixture, LevelStaysWhenTheCopyFails) {
    WriteFile((Work / "e1m1.map").string(), kMap);
    Settings s = Make(1);
    s.OutputDir = Strings((Root.Path / "missing").c_str());
    Run(s, {"e1m1.map"});
    EXPECT_EQ(InWork("e1m1.bsp"), std::string(kMap) + "lit\nvis\n");
    EXPECT_EQ(Err.str(),
              "corvale: cannot copy e1m1.bsp to " + (Root.Path / "missing").string() +
                  ": No such file or directory; nothing was delivered: the new e1m1.bsp and e1m1.lit "
                  "stay in " +
                  Work.string() + ".\n\ncorvale: 1 of 1 maps failed: e1m1.map\n");
    EXPECT_FALSE(fs::exists(Root.Path / "missing"));
}

// With redir on, the tools' output is appended after the log's earlier text, and each shown line
// ends in ">> log".
TEST_F(RunFixture, OutputOfTheToolsAppendedToTheRedirectFile) {
    WriteFile((Work / "e1m1.map").string(), kMap);
    WriteFile((Root.Path / "log.txt").string(), "before\n");
    Settings s = Make(1);
    s.redir = true;
    Run(s, {"e1m1.map"});
    const std::string log = (Root.Path / "log.txt").string();
    EXPECT_NE(Out.str().find("\nQbspLine: " + Tools.string() + "/qbsp e1m1.map e1m1.bsp >> " + log + "\n"),
              std::string::npos);
    EXPECT_NE(Out.str().find("\nVisLine: " + Tools.string() + "/vis e1m1.bsp >> " + log + "\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(log),
              "before\nqbsp output for e1m1.bsp\nlight output for e1m1.bsp\nvis output for e1m1.bsp\n");
    EXPECT_EQ(Calls(), "qbsp [e1m1.map] [e1m1.bsp]\nlight [e1m1.bsp]\nvis [e1m1.bsp]\n");
}

// The name and ProjPath contain ";" and "$(...)". The tools must get each one as a single
// argument, and none of the marker files may appear, which shows that no shell took part.
TEST_F(RunFixture, NamesReachTheToolsAsOneArgument) {
    const std::string name = "my map;touch pwned $(touch pwned2).map";
    WriteFile((Work / "maps" / name).string(), kMap);
    Settings s = Make(1);
    s.Maps[0].tog_t = true;
    s.Maps[0].WadFile = "/w/x.wad";
    s.Maps[0].tog_d = true;
    s.Maps[0].ProjPath = "/p; touch pwned3";
    Run(s, {Strings(("maps/" + name).c_str())});
    EXPECT_EQ(Calls(), "qbsp [-proj] [/p; touch pwned3] [maps/" + name +
                           "] [my map;touch pwned $(touch pwned2).bsp]\n"
                           "light [my map;touch pwned $(touch pwned2).bsp]\n"
                           "vis [my map;touch pwned $(touch pwned2).bsp]\n");
    EXPECT_TRUE(fs::exists(Output / "my map;touch pwned $(touch pwned2).bsp"));
    for (const char* f : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(fs::exists(Work / f)) << f;
}

// none.map does not exist, so its wad insertion fails, yet qbsp still runs on it and fails.
// dir.map is a directory, so nothing runs for it. Both maps count as failed, and RunMaps returns
// 2.
TEST_F(RunFixture, UnreadableOrUnwritableMapStaysAsItWas) {
    fs::create_directory(Work / "maps/dir.map");
    Settings s = Make(2);
    s.Maps[0].tog_t = s.Maps[1].tog_t = true;
    s.Maps[0].WadFile = s.Maps[1].WadFile = "/w/x.wad";
    EXPECT_EQ(RunMaps(s, {"maps/none.map", "maps/dir.map"}, Out, Err), 2);
    EXPECT_NE(Err.str().find("cannot read maps/none.map"), std::string::npos);
    EXPECT_NE(Err.str().find("maps/dir.map is a directory, not a map file; nothing is run for it."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(Work / "maps/none.map"));
    EXPECT_TRUE(fs::is_directory(Work / "maps/dir.map"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Work / "maps"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"dir.map"});
    // qbsp still gets the map it cannot read, and says so; nothing is run for the directory.
    EXPECT_EQ(Calls(), "qbsp [maps/none.map] [none.bsp]\n");
    EXPECT_NE(Err.str().find("qbsp failed on maps/none.map with status 1"), std::string::npos);
}

// Neither qbsp can start. Each map reports this and skips its later steps, the run goes on to the
// second map, and no light line is printed.
TEST_F(RunFixture, MissingToolIsReportedAndTheRunGoesOn) {
    WriteFile((Work / "e1m1.map").string(), kMap);
    WriteFile((Work / "e1m2.map").string(), kMap);
    Settings s = Make(2);
    s.UtilDir = Strings((Root.Path / "nowhere").c_str());
    EXPECT_EQ(RunMaps(s, {"e1m1.map", "e1m2.map"}, Out, Err), 2);
    EXPECT_NE(Err.str().find("cannot start " + (Root.Path / "nowhere/qbsp").string()), std::string::npos);
    EXPECT_NE(
        Err.str().find("qbsp could not be started for e1m1.map; the later steps for this map are skipped."),
        std::string::npos);
    EXPECT_NE(Err.str().find("qbsp could not be started for e1m2.map"), std::string::npos);
    EXPECT_NE(Err.str().find("2 of 2 maps failed: e1m1.map e1m2.map\n"), std::string::npos);
    EXPECT_EQ(Out.str().find("\nLightLine: "), std::string::npos);
}

using RunFixtureDeathTest = RunFixture;

// EXPECT_EXIT runs the lambda in a child process, so the size limit and ignored signal do not
// reach the test process.
TEST_F(RunFixtureDeathTest, MapStaysWhenTheCopyCannotBeWritten) {
    const std::string map = (Work / "maps/big.map").string();
    const std::string text = std::string(kMap) + std::string(100000, 'x') + "\n";
    WriteFile(map, text);
    // A file size limit makes the writing of the copy fail part way, even for a user who may write anywhere.
    const auto insertUnderLimit = [&map] {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        // The limit is 4096 bytes, far below the map of over 100000 bytes, so writing the copy
        // fails part way.
        limit.rlim_cur = limit.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::ostringstream err;
        const bool written = InsertWad(Strings(map.c_str()), "/w/x.wad", err);
        std::fputs(err.str().c_str(), stderr);
        // The exit code is 0 only if InsertWad reports failure. Its message goes to stderr so
        // EXPECT_EXIT can match it.
        std::exit(written ? 1 : 0);
    };
    EXPECT_EXIT(insertUnderLimit(), testing::ExitedWithCode(0),
                "cannot write the wad path into .*big.map; the map was left as it was");
    // After the failure the map has its old text, and no partial copy is left beside it.
    EXPECT_EQ(ReadFile(map), text);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Work / "maps"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"big.map"});
}

TEST_F(RunFixture, NameWithoutMapIsFatalAtItsTurn) {
    struct Case {
        const char* Name;
        bool WadInsertion;
        std::string Messages;
    };
    // The expected EFatal text is built from Strings' own message constants, each followed by
    // "Delete.\n" where the case needs it.
    const std::string first = std::string(Strings::FirstPastLast) + "Delete.\n";
    const std::string last = std::string(Strings::LastTooBig) + "Delete.\n";
    const Case cases[] = {
        {"e1m1.txt", false, first + Strings::PastEnd},
        {"ab", false, last + first + Strings::PastEnd},
        {"e1m1.txt", true, Strings::PastEnd},
    };
    WriteFile((Work / "e1m1.map").string(), kMap);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Settings s = Make(3);
        s.Maps[1].tog_t = c.WadInsertion;
        // The bad name is second. calls.log must show that the first map ran fully and the third
        // never started, so the fatal error comes in its turn. The log is removed after each case
        // because the tools append to it.
        const std::vector<Strings> names{"e1m1.map", c.Name, "e1m1.map"};
        EXPECT_EQ(FatalMessage([&] { Run(s, names); }), c.Messages);
        EXPECT_EQ(Calls(), "qbsp [e1m1.map] [e1m1.bsp]\nlight [e1m1.bsp]\nvis [e1m1.bsp]\n");
        fs::remove(Tools / "calls.log");
    }
}

} // namespace
