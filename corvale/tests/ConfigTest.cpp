/*
 * Tests the settings file: the first-run dialogue that creates it from typed answers, the
 * single-key lookups, saving and loading one map's settings, and how absent, unreadable or
 * non-numeric entries are reported. Each test makes a fresh TestDir, a ConfigFile at a path inside
 * it, and a Console fed from a string stream, so the keys are fixed and the screen output can be
 * captured. ScreenModel replays the captured escape codes so the text at a cell can be read back.
 * FatalMessage returns the message of a fatal stop. Expected files are built from the first-run
 * defaults with only the answered keys changed.
 */
#include "Config.h"
#include "ConfigFiles.h"
#include "Console.h"
#include "Corvale.h"
#include "FatalMessage.h"
#include "ScreenModel.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// "<null>" keeps a null Strings apart from an empty one, which reads as "".
std::string Str(const Strings& S) {
    return S.IsNull() ? "<null>" : std::string(S.String_, std::size_t(S.Length()));
}

// Each key and each value is followed by End, so {{"level", "7"}} gives "level\r\n7\r\n" by
// default. Used to write files that hold only some keys, in any order.
std::string Pairs(std::initializer_list<std::pair<const char*, const char*>> List, const char* End = "\r\n") {
    std::string s;
    for (const auto& [key, value] : List)
        s += std::string(key) + End + value + End;
    return s;
}

// The file a first run is expected to write: the defaults, with the two directories, tog_t and
// wad_file taken from the answers.
std::string FileFor(const char* UtilDir, const char* OutputDir, const char* TogT, const char* Wad) {
    return ConfigFileText(
        With(FirstRunValues(),
             {{"util_dir", UtilDir}, {"output_dir", OutputDir}, {"tog_t", TogT}, {"wad_file", Wad}}));
}

// Keys and Screen are declared before Con, so both exist before Con binds to them. Keys is filled
// from Typed before any key is read.
struct Dialogue {
    std::istringstream Keys;
    std::ostringstream Screen;
    Console Con{Keys, Screen};
    explicit Dialogue(const std::string& Typed) : Keys(Typed) {}
};

// Each case answers, in turn, create?, the tools directory, the output directory, use a Wad2
// file?, and its path. Then the written file is compared byte for byte.
TEST(FirstRun, WritesTheDefaultsWithTheAnswers) {
    struct Case {
        const char* Name;
        const char* Typed;
        std::string File;
    };
    // The cases show several things. One trailing separator is dropped ("C:\\" becomes "C:").
    // tog_t is 1 only when a wad is accepted. Only the first letter of an answer counts. Text
    // after a "no" is not taken as the wad path. Answers may share a line, split at spaces.
    const Case cases[] = {
        {"wad declined, trailing backslash", "y\nC:\\QUAKE\\TOOLS\\\nC:\\\nn\n",
         FileFor("C:\\QUAKE\\TOOLS", "C:", "0", "No Wad2 file specified")},
        {"wad accepted", "Y\n/q/tools/\n/q/out\ny\n/q/gfx/base.wad\n",
         FileFor("/q/tools", "/q/out", "1", "/q/gfx/base.wad")},
        {"words answer by their first letter", "yes\n/t\n/o\nyes please\n/w.wad\n",
         FileFor("/t", "/o", "1", "/w.wad")},
        {"the rest of a no is no wad path", "Yes\n/t\n/o\nno /w.wad\n",
         FileFor("/t", "/o", "0", "No Wad2 file specified")},
        {"only one separator goes", "y\n/q/tools// /q/out/ maybe\n",
         FileFor("/q/tools/", "/q/out", "0", "No Wad2 file specified")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestDir dir;
        // A new directory per case keeps one case's file from being read by the next.
        const ConfigFile cfg(dir / "corvale.cfg");
        Dialogue d(c.Typed);
        EXPECT_TRUE(FirstRunDialogue(d.Con, cfg));
        EXPECT_EQ(ReadFile(cfg.Path()), c.File);
    }
}

// "x" and "1" are neither yes nor no, so the question is printed three times. Only the first is
// preceded by the notice that the file could not be opened.
TEST(FirstRun, AsksAgainUntilYesOrNo) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    Dialogue d("x\n1\nY\n/t\n/o\nn\n");
    ASSERT_TRUE(FirstRunDialogue(d.Con, cfg));
    const std::string out = d.Screen.str();
    const std::string question = "     Corvale must have a config file to run.  Create a new one? (Y/N): ";
    std::size_t count = 0;
    // Searching again from at + 1 counts each occurrence once.
    for (std::size_t at = out.find(question); at != std::string::npos; at = out.find(question, at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_NE(out.find("\n\n\n     Unable to open CORVALE.CFG for config reading.\n" + question),
              std::string::npos);

    // The screen after the last answers, before it is cleared for the menu.
    const std::string beforeClear = out.substr(0, out.rfind("\x1b[2J"));
    // Only the output before the last clear is replayed, so the dialogue's screen is read as it
    // stood. At takes column, row and width.
    ScreenModel screen(beforeClear);
    EXPECT_EQ(screen.At(7, 5, 63), "I need to know what directory QBsp, Vis, and Light are located.");
    EXPECT_EQ(screen.At(7, 8, 13), "Directory: /t");
    EXPECT_EQ(screen.At(7, 12, 53), "What directory would you like your .BSP files placed?");
    EXPECT_EQ(screen.At(7, 14, 13), "Directory: /o");
    EXPECT_EQ(screen.At(7, 16, 72),
              "QBsp needs a Wad2 file containg texture information to make a .bsp file.");
    // The typed answer stays echoed after its question.
    EXPECT_EQ(screen.At(18, 19, 40), "Would you like this to be done? (Y/N): n");
    // Replaying the whole output shows the title written at row 1, column 27 after the clear.
    EXPECT_EQ(ScreenModel(out).At(27, 1, 12), "Corvale v1.1");
}

TEST(FirstRun, DeclinedOrEndedInputCreatesNothing) {
    // The four inputs are a plain no, an uppercase N with no line end, a non-answer followed by
    // the end of input, and no input at all. None of them creates a file.
    for (const char* typed : {"n\n", "N", "x\n", ""}) {
        SCOPED_TRACE(typed);
        TestDir dir;
        const ConfigFile cfg(dir / "corvale.cfg");
        Dialogue d(typed);
        EXPECT_FALSE(FirstRunDialogue(d.Con, cfg));
        EXPECT_FALSE(std::filesystem::exists(cfg.Path()));
    }
}

// Input ends where the tools directory should be typed, so reading it is fatal with
// Strings::PastEnd, and nothing is written.
TEST(FirstRun, EmptyDirectoryAnswerIsFatal) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    Dialogue d("y\n");
    EXPECT_EQ(FatalMessage([&] { FirstRunDialogue(d.Con, cfg); }), Strings::PastEnd);
    EXPECT_FALSE(std::filesystem::exists(cfg.Path()));
}

// A failed write is fatal and gives the path and the reason. With a missing parent directory, the
// reason is the system's text.
TEST(FirstRun, AnswersThatCannotBeWrittenAreFatalAndSaySo) {
    TestDir dir;
    const ConfigFile cfg(dir / "no/such/dir/corvale.cfg");
    Dialogue d("y\n/t\n/o\nn\n");
    EXPECT_EQ(FatalMessage([&] { FirstRunDialogue(d.Con, cfg); }),
              "\ncorvale: the settings could not be written to " + cfg.Path() +
                  ": No such file or directory\n");
    // From here on the working directory is dir, so a relative path must be reported absolute, as
    // built from current_path.
    const CurrentDir here(dir.Path);
    const ConfigFile relative("corvale.cfg.d/corvale.cfg");
    std::filesystem::create_directory(dir / "corvale.cfg.d");
    // A directory where the file should go gives the reason "it is a directory".
    std::filesystem::create_directory(dir / "corvale.cfg.d/corvale.cfg");
    Dialogue again("y\n/t\n/o\nn\n");
    EXPECT_EQ(FatalMessage([&] { FirstRunDialogue(again.Con, relative); }),
              "\ncorvale: the settings could not be written to " +
                  (std::filesystem::current_path() / "corvale.cfg.d/corvale.cfg").string() +
                  ": it is a directory\n");
}

TEST(ConfigFile, Lookups) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    // These values show what each lookup accepts. Leading spaces before -3 are read, "many" reads
    // as 0, and spaces inside and at the end of a path are kept. An empty wad_file and an absent
    // redirect_file both read as "", not null.
    WriteFile(cfg.Path(), Pairs({{"util_dir", "tog_b"},
                                 {"tog_a", "2"},
                                 {"tog_b", "1"},
                                 {"tog_c", "1"},
                                 {"level", "7"},
                                 {"qbsp_threads", "  -3"},
                                 {"light_threads", "many"},
                                 {"project_path", "c:\\my quake\\proj "},
                                 {"wad_file", ""}}));
    struct Flag {
        const char* Key;
        bool Value;
    };
    // util_dir's value line reads "tog_b": the first line equal to the key wins, and 0 follows it.
    for (const Flag& f :
         {Flag{"tog_a", false}, Flag{"tog_b", false}, Flag{"tog_c", true}, Flag{"tog_x", false}}) {
        // tog_a's "2" is not true, and tog_x, which is absent, is false.
        SCOPED_TRACE(f.Key);
        EXPECT_EQ(cfg.GetValue(f.Key), f.Value);
    }
    // vis_threads is absent and reads 0, the same as the non-number "many".
    EXPECT_EQ(cfg.GetInt("level"), 7);
    EXPECT_EQ(cfg.GetInt("qbsp_threads"), -3);
    EXPECT_EQ(cfg.GetInt("light_threads"), 0);
    EXPECT_EQ(cfg.GetInt("vis_threads"), 0);
    EXPECT_EQ(Str(cfg.GetString("project_path")), "c:\\my quake\\proj ");
    EXPECT_EQ(Str(cfg.GetString("wad_file")), "");
    EXPECT_EQ(Str(cfg.GetString("redirect_file")), "");
    EXPECT_EQ(Str(cfg.GetString("util_dir")), "tog_b");

    // Files with bare LF line ends are read the same way as CR LF files.
    WriteFile(cfg.Path(), Pairs({{"tog_a", "1"}, {"project_path", "/q"}}, "\n"));
    EXPECT_TRUE(cfg.GetValue("tog_a"));
    EXPECT_EQ(Str(cfg.GetString("project_path")), "/q");
}

TEST(ConfigFile, LookupWithoutFileIsFatal) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    // A missing file cannot be opened. Each lookup and each load is then fatal, naming the path
    // and the system's reason.
    EXPECT_FALSE(cfg.CanOpen());
    const std::string cannot = "\ncorvale: cannot open " + cfg.Path() + " to read the settings: ";
    EXPECT_EQ(FatalMessage([&] { cfg.GetValue("tog_a"); }), cannot + "No such file or directory\n");
    Settings s(1);
    EXPECT_EQ(FatalMessage([&] { cfg.Restore(s, 0); }), cannot + "No such file or directory\n");
    // A directory at the path is still not openable, and the reason becomes "Is a directory".
    std::filesystem::create_directory(cfg.Path());
    EXPECT_FALSE(cfg.CanOpen());
    EXPECT_EQ(FatalMessage([&] { cfg.GetString("util_dir"); }), cannot + "Is a directory\n");
    EXPECT_EQ(FatalMessage([&] { cfg.Load(s, 0); }), cannot + "Is a directory\n");
}

// Builds settings whose maps all differ. Flags follow the index's parity, and the numbers and
// paths are derived from the index. For example, map 3 has c1 4, i1 13, j1 3, m1 -3 and
// "/wad/3.wad". The later checks read c1 as qbsp_threads and i1 as light_threads.
Settings Sample(std::size_t Maps) {
    Settings s(Maps);
    s.UtilDir = "/q/tools";
    s.OutputDir = "/q/out";
    s.RedirectFile = "/q/log.txt";
    s.redir = true;
    for (std::size_t k = 0; k < Maps; ++k) {
        MapSettings& m = s.Maps[k];
        const bool odd = k % 2 == 1;
        m.tog_a = m.tog_c = m.tog_e = m.tog_g = m.tog_i = m.tog_k = m.tog_m = m.tog_w = m.tog_t = odd;
        m.tog_b = m.tog_d = m.tog_f = m.tog_h = m.tog_j = m.tog_l = m.tog_v = m.tog_x = !odd;
        m.c1 = int(k) + 1;
        m.i1 = int(k) + 10;
        m.j1 = int(k);
        m.m1 = -int(k);
        m.ProjPath = Strings((std::string("/proj/") + std::to_string(k)).c_str());
        m.WadFile = Strings((std::string("/wad/") + std::to_string(k) + ".wad").c_str());
    }
    return s;
}

// Compares two maps by the text ConfigText writes for each one as the only map of one-map
// settings, so every field the file holds is compared.
void ExpectSameMap(const MapSettings& A, const MapSettings& B) {
    EXPECT_EQ(std::string(ConfigText(
                  [&] {
                      Settings s(1);
                      s.Maps[0] = A;
                      return s;
                  }(),
                  0)),
              std::string(ConfigText(
                  [&] {
                      Settings s(1);
                      s.Maps[0] = B;
                      return s;
                  }(),
                  0)));
}

TEST(ConfigFile, SaveWritesTheCurrentMapAndLoadReadsItBack) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    const Settings saved = Sample(4);
    // Save writes only map 3, after the two directories.
    ASSERT_TRUE(cfg.Save(saved, 3));
    const std::string file = ReadFile(cfg.Path());
    // tog_a is 1 because map 3 has an odd index.
    const std::string start = "util_dir\r\n/q/tools\r\noutput_dir\r\n/q/out\r\ntog_a\r\n1\r\n";
    EXPECT_EQ(file.substr(0, start.size()), start);
    EXPECT_NE(file.find("\r\nqbsp_threads\r\n4\r\n"), std::string::npos);
    EXPECT_NE(
        file.find(
            "\r\nredirect\r\n1\r\nredirect_file\r\n/q/log.txt\r\ntog_t\r\n1\r\nwad_file\r\n/wad/3.wad\r\n"),
        std::string::npos);
    // The last value line also ends with CR LF.
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n");

    Settings loaded(2);
    // Loading into index 1 fills only that map. Map 0 stays default, and the directories and
    // redirect come from the file.
    cfg.Load(loaded, 1);
    ExpectSameMap(loaded.Maps[1], saved.Maps[3]);
    ExpectSameMap(loaded.Maps[0], MapSettings{});
    EXPECT_EQ(Str(loaded.UtilDir), "/q/tools");
    EXPECT_EQ(Str(loaded.OutputDir), "/q/out");
    EXPECT_EQ(Str(loaded.RedirectFile), "/q/log.txt");
    EXPECT_TRUE(loaded.redir);
}

TEST(ConfigFile, ALargeFileWithTheKeysAtItsEndReadsRight) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    // 10 MB of lines that are no key: some only look like one, some are longer than the 1023
    // characters a lookup reads of a line at once.
    const char* const nearKeys[] = {"tog_a ", " tog_a", "TOG_A", "tog_a\r", "qbsp_thread", "wad_files"};
    std::string text;
    // Around 10 MB of numbered filler lines. Every 1000th line adds a line of 1500 to 4499 x's.
    // Every 997th adds one near-key, taken in turn from nearKeys, with a value of 7 that must
    // never be read.
    for (std::size_t n = 0; text.size() < 10 * 1024 * 1024; ++n) {
        text += "; line " + std::to_string(n) + " names no key\r\n";
        if (n % 1000 == 0) text += std::string(n % 3000 + 1500, 'x') + "\r\n";
        if (n % 997 == 0) text += std::string(nearKeys[n % 6]) + "\r\n7\r\n";
    }
    const Settings saved = Sample(2);
    // The real keys come last and hold map 1 of the sample.
    text += ConfigText(saved, 1);
    WriteFile(cfg.Path(), text);

    Settings loaded(1);
    const ConfigGaps gaps = cfg.Load(loaded, 0);
    // No near-key was taken for a real one, and no key was missed.
    EXPECT_TRUE(gaps.Empty());
    ExpectSameMap(loaded.Maps[0], saved.Maps[1]);
    EXPECT_EQ(Str(loaded.UtilDir), "/q/tools");
    EXPECT_EQ(Str(loaded.OutputDir), "/q/out");
    EXPECT_EQ(Str(loaded.RedirectFile), "/q/log.txt");
    EXPECT_TRUE(loaded.redir);
    // 11 is map 1's i1 (1 + 10), found past all the filler.
    EXPECT_EQ(cfg.GetInt("light_threads"), 11);
}

TEST(ConfigFile, RestoreLeavesTheDirectoriesAndOtherMaps) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    ASSERT_TRUE(cfg.Save(Sample(2), 1));
    Settings s = Sample(3);
    s.UtilDir = "/mine/tools";
    s.OutputDir = "/mine/out";
    s.redir = false;
    s.RedirectFile = "other";
    // Restore replaces map 2 and takes redir and RedirectFile from the file, but keeps UtilDir,
    // OutputDir and the other maps.
    cfg.Restore(s, 2);
    ExpectSameMap(s.Maps[2], Sample(2).Maps[1]);
    ExpectSameMap(s.Maps[0], Sample(3).Maps[0]);
    EXPECT_EQ(Str(s.UtilDir), "/mine/tools");
    EXPECT_EQ(Str(s.OutputDir), "/mine/out");
    EXPECT_TRUE(s.redir);
    EXPECT_EQ(Str(s.RedirectFile), "/q/log.txt");
}

TEST(ConfigFile, FailedSaveLeavesTheFileAndSaysSo) {
    TestDir dir;
    const ConfigFile missingDir(dir / "no/such/dir/corvale.cfg");
    // A save that cannot write returns false instead of stopping.
    EXPECT_FALSE(missingDir.Save(Sample(1), 0));

    const ConfigFile cfg(dir / "corvale.cfg");
    WriteFile(cfg.Path(), "old");
    std::filesystem::create_directory(dir / "corvale.cfg.d");
    const ConfigFile overDir(dir / "corvale.cfg.d");
    EXPECT_FALSE(overDir.Save(Sample(1), 0));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "corvale.cfg.d"));
    EXPECT_EQ(ReadFile(cfg.Path()), "old");
    // Only corvale.cfg and corvale.cfg.d remain, so the failed save left no other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 2);
}

TEST(ConfigFile, KeysTheFileLacksTakeTheirDefaultsAndAreNamed) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    std::string text = FileFor("/q/tools", "/q/out", "1", "/q/base.wad");
    // Five keys are removed. Gaps names them in the order the file lists keys, not in removal
    // order.
    for (const char* key : {"util_dir\r\n/q/tools\r\n", "level\r\n4\r\n", "redirect_file\r\ncorvale.log\r\n",
                            "tog_x\r\n1\r\n", "project_path\r\n.\r\n"})
        text.erase(text.find(key), std::string(key).size());
    // 17 is the length of "qbsp_threads\r\n124", so the value becomes 8.
    text.replace(text.find("qbsp_threads\r\n124"), 17, "qbsp_threads\r\n8");
    WriteFile(cfg.Path(), text);
    Settings s(1);
    // j1 is set first so the check can show that the default 4 overwrote it.
    s.Maps[0].j1 = 9;
    const ConfigGaps gaps = cfg.Load(s, 0);
    EXPECT_EQ(gaps.Missing,
              (std::vector<std::string>{"util_dir", "project_path", "level", "tog_x", "redirect_file"}));
    EXPECT_TRUE(gaps.NotNumbers.empty());
    // A missing util_dir takes ".", not the first-run answer. The other missing keys also take
    // their first-run defaults.
    EXPECT_EQ(Str(s.UtilDir), ".");
    EXPECT_EQ(Str(s.OutputDir), "/q/out");
    EXPECT_TRUE(s.Maps[0].tog_x);
    EXPECT_EQ(s.Maps[0].j1, 4);
    EXPECT_EQ(s.Maps[0].c1, 8);
    EXPECT_EQ(Str(s.Maps[0].ProjPath), ".");
    EXPECT_EQ(Str(s.RedirectFile), "corvale.log");
    EXPECT_EQ(Str(s.Maps[0].WadFile), "/q/base.wad");

    WriteFile(cfg.Path(), "");
    Settings empty(1);
    // An empty file lacks all 27 keys on Load. Restore names 25 because it does not read the two
    // directories.
    EXPECT_EQ(cfg.Load(empty, 0).Missing.size(), 27u);
    EXPECT_EQ(cfg.Restore(empty, 0).Missing.size(), 25u);
    EXPECT_EQ(Str(empty.OutputDir), ".");
    // Settings loaded from nothing write out as a first run with "." for both directories and no
    // wad.
    EXPECT_EQ(ConfigText(empty, 0), FileFor(".", ".", "0", "No Wad2 file specified"));
}

TEST(ConfigFile, NumbersThatAreNoneOrDoNotFitTakeTheirDefaultsAndAreNamed) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    std::string text = FileFor("/q/tools", "/q/out", "1", "/q/base.wad");
    // The new values are too big for an int, letters, too far below zero, a number with a leading
    // space, and nothing.
    const std::pair<const char*, const char*> values[] = {
        {"tog_a\r\n0", "tog_a\r\n99999999999"},
        {"tog_v\r\n1", "tog_v\r\nabc"},
        {"qbsp_threads\r\n124", "qbsp_threads\r\n-99999999999999999999"},
        {"light_threads\r\n124", "light_threads\r\n 12"},
        {"level\r\n4", "level\r\n"}};
    for (const auto& [was, now] : values)
        text.replace(text.find(was), std::string(was).size(), now);
    WriteFile(cfg.Path(), text);
    Settings s(1);
    s.Maps[0].tog_v = false;
    const ConfigGaps gaps = cfg.Load(s, 0);
    // Every key is still there, so each bad value is named as not a number rather than as missing.
    EXPECT_TRUE(gaps.Missing.empty());
    EXPECT_EQ(gaps.NotNumbers, (std::vector<std::string>{"tog_a", "qbsp_threads", "level", "tog_v"}));
    EXPECT_FALSE(s.Maps[0].tog_a);
    // tog_v was false beforehand and now takes its default of 1.
    EXPECT_TRUE(s.Maps[0].tog_v);
    EXPECT_EQ(s.Maps[0].c1, 124);
    // " 12" is read as a number, with the space skipped.
    EXPECT_EQ(s.Maps[0].i1, 12);
    EXPECT_EQ(s.Maps[0].j1, 4);
    // The lookups themselves still give 0 where no number is.
    EXPECT_EQ(cfg.GetInt("qbsp_threads"), 0);
    EXPECT_FALSE(cfg.GetValue("tog_v"));
}

// The screen when the menu waited for its last key.
ScreenModel Waiting(const std::string& Out) {
    // The prompt includes its cursor move to row 21, column 21. Cutting just after its last
    // occurrence reads the screen at that wait. With no prompt, the screen is empty.
    const std::string prompt = "\x1b[21;21HEnter letter to toggle or <ENTER> to go. ";
    const std::size_t at = Out.rfind(prompt);
    return ScreenModel(Out.substr(0, at == std::string::npos ? 0 : at + prompt.size()));
}

TEST(Start, NoticeOfDefaultsInUseGoesOnceTheyAreSaved) {
    TestDir dir;
    const ConfigFile cfg(dir / "corvale.cfg");
    std::string text = FileFor("/q/tools", "/q/out", "0", "/q/base.wad");
    text.erase(text.find("tog_x\r\n1\r\n"), 10);
    text.replace(text.find("level\r\n4"), 8, "level\r\nabc");
    WriteFile(cfg.Path(), text);
    for (const char* keys : {"", "s"}) {
        SCOPED_TRACE(keys);
        std::istringstream in(keys);
        std::ostringstream out, err;
        Console con(in, out);
        EXPECT_EQ(RunCorvale({"e1m1.map"}, con, err, cfg), -1);
        // With no keys, row 25 shows a notice fitted to 79 cells plus a blank. Once "s" is
        // pressed, the row is blank.
        EXPECT_EQ(Waiting(out.str()).RowText(25),
                  *keys ? std::string(80, ' ')
                        : FitToField(cfg.Path() +
                                         " lacks tog_x and has no usable number for level; their defaults "
                                         "are used.",
                                     79) +
                              " ");
    }
    // The save filled in the missing and unusable keys with their defaults, so the file is the
    // full default file again.
    EXPECT_EQ(ReadFile(cfg.Path()), FileFor("/q/tools", "/q/out", "0", "/q/base.wad"));
}

TEST(Start, AFileThatIsThereButCannotBeReadIsReportedBeforeTheDialogue) {
    // mkfifo makes a named pipe at the path, so the file exists but is not a regular file.
    const std::pair<const char*, void (*)(const std::string&)> cases[] = {
        {"a directory", [](const std::string& Path) { std::filesystem::create_directory(Path); }},
        {"a named pipe", [](const std::string& Path) { ASSERT_EQ(mkfifo(Path.c_str(), 0644), 0); }},
    };
    for (const auto& [kind, make] : cases) {
        SCOPED_TRACE(kind);
        TestDir dir;
        const ConfigFile cfg(dir / "corvale.cfg");
        make(cfg.Path());
        // The input would answer the dialogue, but the checks show that the dialogue never runs.
        std::istringstream in("y\n/t\n/o\nn\n\r");
        std::ostringstream out, err;
        Console con(in, out);
        EXPECT_EQ(RunCorvale({"e1m1.map"}, con, err, cfg), -1);
        EXPECT_EQ(err.str(), "corvale: " + cfg.Path() + " is there but cannot be read (it is " + kind +
                                 "); it was left as it is.\n");
        EXPECT_EQ(out.str(), "\n---CORVALE---\n");
        // The unreadable entry is the only thing in the directory: no file was created beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);
    }
}

TEST(ConfigFile, DropTrailingSeparator) {
    // One trailing separator of either kind is dropped. "/q/tools//" keeps one slash, and names
    // without one are left alone.
    const std::pair<const char*, const char*> cases[] = {{"C:\\QUAKE\\TOOLS\\", "C:\\QUAKE\\TOOLS"},
                                                         {"C:\\", "C:"},
                                                         {"/q/tools//", "/q/tools/"},
                                                         {"/q/tools", "/q/tools"},
                                                         {"x", "x"}};
    for (const auto& [typed, stored] : cases) {
        Strings dirName(typed);
        DropTrailingSeparator(dirName);
        EXPECT_EQ(Str(dirName), stored);
    }
}

} // namespace
