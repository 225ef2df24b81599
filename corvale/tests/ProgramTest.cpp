/*
 * Black-box tests of the corvale executable, each starting it as a separate process in a fresh
 * directory, feeding its standard input from a file and then checking the exit status, both output
 * streams, the files left behind and the calls.log written by the tools that WriteStandInTools
 * puts in place. RunProgram does the spawning and can put a setpriv wrapper in front of the
 * program. ConfigWith builds the corvale.cfg text. The parameterized suite takes each SafetyCase
 * in turn: it lays out maps and a configuration, lets the case's Prepare change them, may switch
 * to the user nobody, runs the program, and then applies the shared checks and the case's own
 * Check.
 */
#include "ConfigFiles.h"
#include "ScreenModel.h"
#include "StandInTools.h"
#include "Strings.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ostream>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so the child gets the same environment as the test process.
extern char** environ;

namespace {

// "m<k>.map", built by appending (g++ 12 at -O3 warns wrongly about inserting in front of a string).
std::string NumberedMap(std::size_t K, const char* Ext = ".map") {
    // For example, K = 31 gives "m31.map", and with Ext ".bsp" it gives "m31.bsp".
    std::string s = "m";
    s += std::to_string(K);
    s += Ext;
    return s;
}

namespace fs = std::filesystem;

// Status stays -1 when the spawn fails or the child does not exit normally, as when it is killed
// by a signal; Out and Err hold what the program wrote to standard output and standard error.
struct Finished {
    int Status = -1;
    std::string Out, Err;
};

// Runs the program in Dir with piped input, as a user would from a script; Wrapper (setpriv, say)
// goes before it on the command line. A run that does not end within 60 seconds is killed.
Finished RunProgram(const fs::path& Dir, const std::vector<std::string>& Args, const std::string& Input,
                    const std::vector<std::string>& Wrapper = {}, const std::string& Exe = CORVALE_EXE) {
    // The io directory holds the in, out and err files and is separate from Dir, so it adds
    // nothing to the directory the program works in, which tests count or list.
    const TestDir io;
    WriteFile(io / "in", Input);
    std::vector<std::string> argv = Wrapper;
    argv.push_back(Exe);
    argv.insert(argv.end(), Args.begin(), Args.end());
    // raw points into the strings owned by argv, so argv must not change or go out of scope until
    // posix_spawn has copied the arguments; the list ends with the null entry that exec requires.
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so these three opens happen before the chdir
    // below; the io paths are therefore resolved from the test's own working directory, not from
    // Dir.
    posix_spawn_file_actions_addopen(&actions, 0, (io / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (io / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (io / "err").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, Dir.c_str());
    pid_t pid = 0;
    Finished f;
    // raw[0] is passed as a full path because posix_spawn, unlike posix_spawnp, does not search
    // PATH; with a wrapper, raw[0] is the wrapper and the program becomes one of its arguments.
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
        int status = 0;
        // The child is polled every 10 ms, and 6000 polls of 10 ms give the 60 second limit; the
        // killed child is then reaped with a blocking waitpid so that no zombie is left.
        for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == 6000) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            usleep(10000);
        }
        // WEXITSTATUS keeps only the low 8 bits, so a program that exits with -1 shows up as 255,
        // and that is the value the tests expect.
        f.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Both streams are read after the child has ended, so the files are complete.
    f.Out = ReadFile(io / "out");
    f.Err = ReadFile(io / "err");
    return f;
}

// Counts every entry directly inside Dir and does not descend into subdirectories; tests use it to
// show that a run left the directory empty.
std::size_t Entries(const fs::path& Dir) {
    return std::size_t(std::distance(fs::directory_iterator(Dir), {}));
}

// A configuration file naming the tools and output directories, with some values changed.
std::string ConfigWith(const fs::path& Tools, const fs::path& Out,
                       const std::map<std::string, std::string>& Changes) {
    // The three fixed values go in first and Changes is applied on top of them, so a case can
    // replace util_dir, output_dir or wad_file as well as the toggles.
    return ConfigFileText(
        With(With(FirstRunValues(),
                  {{"util_dir", Tools.string()}, {"output_dir", Out.string()}, {"wad_file", "/w/base.wad"}}),
             Changes));
}

TEST(Program, UsageWithoutMaps) {
    TestDir dir;
    // With no map arguments the program prints only its banner and usage line and exits with 0;
    // the "y" on input is never read, and no corvale.cfg appears.
    const Finished f = RunProgram(dir.Path, {}, "y\n");
    EXPECT_EQ(f.Status, 0);
    EXPECT_EQ(f.Out, "\n---CORVALE---\nUsage:  CORVALE [FILENAME.MAP FILENAME.MAP ...]\n");
    EXPECT_EQ(Entries(dir.Path), 0u);
}

TEST(Program, DecliningTheFileEndsWithStatusMinusOne) {
    TestDir dir;
    // Answering N at the first-run question exits with -1, which reads as 255; the banner is
    // printed first and no file is created.
    const Finished f = RunProgram(dir.Path, {"e1m1.map"}, "N\n");
    EXPECT_EQ(f.Status, 255);
    EXPECT_EQ(Entries(dir.Path), 0u);
    EXPECT_EQ(f.Out.substr(0, 15), "\n---CORVALE---\n");
}

// First run, menu and run of two maps, all from piped input.
TEST(Program, FirstRunMenuAndRun) {
    TestDir root;
    const fs::path work = root.Path / "work", tools = root.Path / "tools", out = root.Path / "out";
    fs::create_directories(work / "maps");
    fs::create_directories(out);
    WriteStandInTools(tools);
    WriteFile((work / "maps/a.map").string(), "{\n\"wad\" \"old.wad\"\n}\n");
    WriteFile((work / "maps/b.map").string(), "{\n\"wad\" \"old.wad\"\n}\n");

    // The answers, in order: y to the first-run question, the tools directory with a trailing
    // slash, the output directory, y, and the wad path. The saved configuration below shows the
    // tools path without the slash.
    const std::string typed = "y\n" + tools.string() + "/\n" + out.string() + "\ny\n/w/base.wad\n";
    // Menu keys: a and d change a.map's qbsp options, n moves to b.map, "c 8" sets its thread
    // count, w turns light off for it, and the last carriage return starts the run, as the call
    // log below confirms.
    const std::string keys = "ad\r"
                             "n"
                             "c 8\n"
                             "w"
                             "\r";
    const Finished f = RunProgram(work, {"maps/a.map", "maps/b.map"}, typed + keys);
    EXPECT_EQ(f.Status, 0) << f.Err;
    EXPECT_EQ(ReadFile((tools / "calls.log").string()),
              "qbsp [-nojunc] [-proj] [.] [maps/a.map] [a.bsp]\nlight [a.bsp]\nvis [a.bsp]\n"
              "qbsp [-threads] [8] [maps/b.map] [b.bsp]\nvis [b.bsp]\n");
    // Only b.map is checked for the rewritten wad line; the new line is written with a two-space
    // indent.
    EXPECT_EQ(ReadFile((work / "maps/b.map").string()), "{\n  \"wad\" \"/w/base.wad\"\n}\n");
    EXPECT_TRUE(fs::exists(out / "a.bsp"));
    EXPECT_TRUE(fs::exists(out / "b.bsp"));
    // The a.h1 intermediate does not survive a successful build, whereas the failed-light case
    // further down expects it to remain.
    EXPECT_FALSE(fs::exists(work / "a.h1"));
    const std::string cfg = ReadFile((work / "corvale.cfg").string());
    // The configuration uses CR LF line ends and stores each key on its own line followed by its
    // value; the expected length is the 8-character key plus CR LF, 10 in all, then the tools path
    // plus CR LF, 2 more.
    EXPECT_EQ(cfg.substr(0, 10 + tools.string().size() + 2), "util_dir\r\n" + tools.string() + "\r\n");
    // The QbspLine text echoed on the screen shows the command exactly as it is run, with the
    // tools directory joined to the tool name by one slash.
    EXPECT_NE(f.Out.find("\nQbspLine: " + tools.string() + "/qbsp -threads 8 maps/b.map b.bsp\n"),
              std::string::npos);
}

TEST(Program, YesAnswersAsYAndItsRestIsNoLaterInput) {
    TestDir root;
    const fs::path tools = root.Path / "tools";
    WriteStandInTools(tools);
    WriteFile((root.Path / "e1m1.map").string(), "{\n}\n");
    // "yes" is accepted as y at both questions, and its remaining letters are not taken as the
    // answer to the next prompt, because the tools path, the output path and the wad path all
    // reach the saved configuration.
    const std::string typed = "yes\n" + tools.string() + "\n" + root.Path.string() + "\nyes\n/w/base.wad\n";
    const Finished f = RunProgram(root.Path, {"e1m1.map"}, typed + "\r");
    EXPECT_EQ(f.Status, 0) << f.Err;
    EXPECT_NE(
        ReadFile((root.Path / "corvale.cfg").string()).find("\r\ntog_t\r\n1\r\nwad_file\r\n/w/base.wad\r\n"),
        std::string::npos);
    EXPECT_EQ(ReadFile((tools / "calls.log").string()),
              "qbsp [e1m1.map] [e1m1.bsp]\nlight [e1m1.bsp]\nvis [e1m1.bsp]\n");
}

TEST(Program, EndOfInputAtADirectoryPromptQuits) {
    TestDir root;
    WriteStandInTools(root.Path / "tools");
    // A complete configuration skips the first-run dialogue, so the keys go straight to the menu.
    WriteFile((root.Path / "corvale.cfg").string(), ConfigWith(root.Path / "tools", root.Path, {}));
    // u and o each open a directory prompt; in "au\n\n" the two empty lines are read before the
    // input runs out. In each case the input ends while a directory is being asked for.
    for (const char* keys : {"u", "o", "au\n\n"}) {
        SCOPED_TRACE(keys);
        const Finished f = RunProgram(root.Path, {"e1m1.map"}, keys);
        EXPECT_EQ(f.Status, 255);
        // The screen is rebuilt from the terminal output, and the text read at this position must
        // be the abort message.
        EXPECT_EQ(ScreenModel(f.Out).At(31, 4, 16), "Corvale aborted.");
        EXPECT_EQ(f.Err, "");
        EXPECT_FALSE(fs::exists(root.Path / "tools/calls.log"));
    }
}

TEST(Program, KeysTheSettingsFileLacksAreNamedAndTakeTheirDefaults) {
    TestDir root;
    WriteStandInTools(root.Path);
    WriteFile((root.Path / "e1m1.map").string(), "{\n}\n");
    // The tools are written straight into root, so util_dir and output_dir, once missing, fall
    // back to "." and still find them, as the QbspLine check shows.
    std::string config = ConfigWith(root.Path, root.Path, {});
    // Cutting everything before tog_a removes the util_dir and output_dir entries, which come
    // first in the file, while the later keys, wad_file among them, remain.
    config.erase(0, config.find("tog_a"));
    WriteFile((root.Path / "corvale.cfg").string(), config);
    const Finished f = RunProgram(root.Path, {"e1m1.map"}, "\r");
    EXPECT_EQ(f.Status, 0) << f.Err;
    // Only the output before the last menu prompt is modelled, so the check sees the screen as it
    // was while the notice was on show.
    const std::string screen = f.Out.substr(0, f.Out.rfind("Enter letter to toggle"));
    EXPECT_EQ(ScreenModel(screen).At(1, 25, 80),
              "corvale.cfg lacks util_dir, output_dir; their defaults are used." + std::string(16, ' '));
    EXPECT_NE(f.Out.find("\nQbspLine: ./qbsp e1m1.map e1m1.bsp\n"), std::string::npos);
    EXPECT_EQ(ReadFile((root.Path / "calls.log").string()),
              "qbsp [e1m1.map] [e1m1.bsp]\nlight [e1m1.bsp]\nvis [e1m1.bsp]\n");
    EXPECT_TRUE(fs::exists(root.Path / "e1m1.bsp"));
}

TEST(Program, QuitRunsNothing) {
    TestDir root;
    WriteStandInTools(root.Path / "tools");
    // The first-run answers here are: y, the tools path, /o as the output directory, and n to the
    // wad question.
    const std::string typed = "y\n" + (root.Path / "tools").string() + "\n/o\nn\n";
    // q and Q quit from the menu, and empty menu input quits as well; each quit exits with -1 and
    // runs no tool.
    for (const char* keys : {"aq", "", "Q"}) {
        SCOPED_TRACE(keys);
        const Finished f = RunProgram(root.Path, {"e1m1.map"}, typed + keys);
        EXPECT_EQ(f.Status, 255);
        EXPECT_EQ(ScreenModel(f.Out).At(31, 4, 16), "Corvale aborted.");
        EXPECT_FALSE(fs::exists(root.Path / "tools/calls.log"));
        // The saved configuration is removed so that the next pass goes through the first-run
        // dialogue again with the same typed answers.
        fs::remove(root.Path / "corvale.cfg");
    }
}

TEST(Program, MoreThanThirtyMaps) {
    TestDir root;
    const fs::path tools = root.Path / "tools";
    WriteStandInTools(tools);
    std::vector<std::string> maps;
    // 32 maps are more than the menu shows at once, so keys for the last maps act past the first
    // page.
    for (int k = 0; k < 32; ++k) {
        maps.push_back(NumberedMap(std::size_t(k)));
        WriteFile((root.Path / maps.back()).string(), "{\n}\n");
    }
    const std::string typed = "y\n" + tools.string() + "\n" + root.Path.string() + "\nn\n";
    // Past map 29, switch qbsp's nojunc on for the last map only, and vis and light off everywhere.
    std::string keys;
    for (int k = 0; k < 32; ++k)
        keys += std::string("vw") + (k == 31 ? "a" : "") + "n";
    const Finished f = RunProgram(root.Path, maps, typed + keys + "\r");
    EXPECT_EQ(f.Status, 0) << f.Err;
    std::string expected;
    for (int k = 0; k < 32; ++k)
        expected += std::string("qbsp ") + (k == 31 ? "[-nojunc] " : "") + "[" + NumberedMap(std::size_t(k)) +
                    "] [" + NumberedMap(std::size_t(k), ".bsp") + "]\n";
    EXPECT_EQ(ReadFile((tools / "calls.log").string()), expected);
}

// A worldspawn with a wad line that the safety cases rewrite; kNewWadMap is the text expected
// after /w/new.wad has been written in, with the two-space indent the program uses.
const std::string kMap = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx/base.wad\"\n}\n";
const std::string kNewWadMap = "{\n\"classname\" \"worldspawn\"\n  \"wad\" \"/w/new.wad\"\n}\n";

std::string FullRun(const std::string& Map, const std::string& Base) {
    // The calls.log lines of a full build. For example, FullRun("maps/a.map", "a") gives qbsp
    // [maps/a.map] [a.bsp], then light [a.bsp], then vis [a.bsp], one call per line; the level
    // name comes from the map's base name, without its directory.
    return "qbsp [" + Map + "] [" + Base + ".bsp]\nlight [" + Base + ".bsp]\nvis [" + Base + ".bsp]\n";
}

// Who runs the program: whoever runs the test, the user nobody (root may write any file), nobody in a
// folder that root owns and nobody may write, or root.
enum class As { Invoker, Nobody, NobodyInRootFolder, Root };

// One run of the whole program over maps that it must not damage or whose compile fails.
struct SafetyCase {
    // Name serves as the printed case name and, through CaseName, as the test name, so every name
    // must produce a different test name.
    const char* Name;
    // Config is applied through ConfigWith on top of the tools and output directories of the run.
    std::map<std::string, std::string> Config;
    void (*Prepare)(const fs::path& Work); // after maps/a.map and maps/b.map (plain maps) and corvale.cfg
    std::vector<std::string> Maps;
    // Keys is the whole of the program's standard input, menu keys included.
    const char* Keys;
    As Runner;
    // Status is the expected exit code, with 255 meaning an exit with -1.
    int Status;
    // Calls must equal calls.log exactly, including the order of the calls.
    std::string Calls;
    std::vector<std::string> Messages; // each somewhere on the error stream
    // Check may be null; it receives the work directory, the output directory and the finished
    // run.
    void (*Check)(const fs::path& Work, const fs::path& Out, const Finished& Run);
};

std::pair<unsigned, unsigned> OwnerOf(const fs::path& Path) {
    // st starts zeroed, so a failed stat is recorded as a test failure and returns owner 0 and
    // group 0.
    struct stat st {};
    EXPECT_EQ(stat(Path.c_str(), &st), 0);
    return {st.st_uid, st.st_gid};
}

void ExpectBothLinksRewritten(const fs::path& Work, const fs::path&, const Finished&) {
    EXPECT_EQ(ReadFile((Work / "maps/a.map").string()), kNewWadMap);
    EXPECT_EQ(ReadFile((Work / "linked.map").string()), kNewWadMap);
    // Both names must still be one file. Replacing the map with a new file would leave linked.map
    // holding the old text, so the rewrite has to keep the same file.
    EXPECT_TRUE(fs::equivalent(Work / "maps/a.map", Work / "linked.map"));
}

// googletest calls this to print a parameter, so failures show the case's name rather than the raw
// bytes of the struct.
void PrintTo(const SafetyCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

std::string WadRefused(const std::string& Path, const std::string& Fault) {
    return "corvale: the wad path " + Path + " holds " + Fault +
           ", which cannot stand between the double quotes of a map's wad line; the wad line of maps/a.map was "
           "left as it was.\n";
}

void ExpectMapUnchanged(const fs::path& Work, const fs::path&, const Finished& Run) {
    EXPECT_EQ(ReadFile((Work / "maps/a.map").string()), kMap);
    // A control character from the wad path must not reach standard error as it is.
    EXPECT_EQ(Run.Err.find('\x1b'), std::string::npos);
}

// The user's own output directory, delivered to in turn: the old a.bsp and a.lit of an earlier build.
void OldPairInOutput(const fs::path& Work) {
    // Work is root/work, so ../out is the output directory of the suite.
    WriteFile((Work / "../out/a.bsp").string(), "old level\n");
    WriteFile((Work / "../out/a.lit").string(), "old colours\n");
}

void ExpectOldPairKeptAndNewPairHere(const fs::path& Work, const fs::path& Out, const Finished& Run,
                                     const std::string& NewHere) {
    EXPECT_EQ(ReadFile((Out / "a.bsp").string()), "old level\n");
    EXPECT_EQ(ReadFile((Out / "a.lit").string()), "old colours\n");
    EXPECT_TRUE(ReadFile((Work / "a.bsp").string()) ==
                ReadFile((Work / "maps/a.map").string()) + "lit\nvis\n")
        << "the new level did not stay here whole";
    EXPECT_NE(Run.Err.find("; nothing was delivered: the old a.bsp and a.lit in " + Out.string() +
                           " stay as they were, and the new " + NewHere + " in " + Work.string() + ".\n"),
              std::string::npos)
        << Run.Err;
    // None of the temporary files that the program names with a .corvale prefix may remain in the
    // output directory.
    for (const std::string& name : Listing(Out))
        EXPECT_FALSE(name.starts_with(".corvale")) << name;
}

// A map whose level is three pages of the disk.
const std::string kBigMap = kMap + "// " + std::string(12000, 'x') + "\n";

std::vector<SafetyCase> SafetyCases() {
    // tog_t turns the wad rewrite on, and wad_file is the path written into each map's worldspawn.
    const std::map<std::string, std::string> wad{{"tog_t", "1"}, {"wad_file", "/w/new.wad"}};
    // Each braced entry fills the SafetyCase fields in declaration order: name, configuration
    // changes, preparation, maps, keys, who runs the program, expected status, calls, messages and
    // check.
    return {
        {"a write-protected map is left alone and still compiled",
         wad,
         [](const fs::path& w) { fs::permissions(w / "maps/a.map", fs::perms(0444)); },
         {"maps/a.map", "maps/b.map"},
         "\r",
         As::Nobody,
         0,
         FullRun("maps/a.map", "a") + FullRun("maps/b.map", "b"),
         {"corvale: maps/a.map is write-protected; the wad path was not written into it.\n"},
         [](const fs::path& w, const fs::path& out, const Finished&) {
             // The protected map is not rewritten and keeps its mode, yet it is still built from
             // its old text, while b.map in the same run does receive the new wad line.
             EXPECT_EQ(ReadFile((w / "maps/a.map").string()), kMap);
             EXPECT_EQ(fs::status(w / "maps/a.map").permissions(), fs::perms(0444));
             EXPECT_EQ(ReadFile((w / "maps/b.map").string()), kNewWadMap);
             EXPECT_EQ(ReadFile((out / "a.bsp").string()), kMap + "lit\nvis\n");
         }},
        {"a map behind a symbolic link is rewritten in the link's target",
         wad,
         [](const fs::path& w) {
             fs::create_directory(w / "src");
             // The real map is moved into src and the old name becomes a relative link that is
             // resolved from maps/.
             fs::rename(w / "maps/a.map", w / "src/real.map");
             fs::permissions(w / "src/real.map", fs::perms(0640));
             fs::create_symlink("../src/real.map", w / "maps/a.map");
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path& w, const fs::path&, const Finished&) {
             // The link itself stays a link, its target receives the new text and keeps mode 0640,
             // and no temporary file is left beside the target.
             EXPECT_EQ(fs::read_symlink(w / "maps/a.map"), "../src/real.map");
             EXPECT_EQ(ReadFile((w / "src/real.map").string()), kNewWadMap);
             EXPECT_EQ(fs::status(w / "src/real.map").permissions(), fs::perms(0640));
             EXPECT_EQ(Listing(w / "src"), std::vector<std::string>{"real.map"});
         }},
        {"a linked configuration file is saved through its link",
         {},
         [](const fs::path& w) {
             fs::create_directory(w / "conf");
             // Here the configuration file is the thing behind a link; "as" in the keys sets tog_a
             // and saves, so the save has to write through the link.
             fs::rename(w / "corvale.cfg", w / "conf/real.cfg");
             fs::create_symlink("conf/real.cfg", w / "corvale.cfg");
         },
         {"maps/a.map"},
         "as\r",
         As::Invoker,
         0,
         "qbsp [-nojunc] [maps/a.map] [a.bsp]\nlight [a.bsp]\nvis [a.bsp]\n",
         {},
         [](const fs::path& w, const fs::path&, const Finished&) {
             // The link survives the save, the target holds tog_a set to 1, and no other file
             // appears in conf.
             EXPECT_EQ(fs::read_symlink(w / "corvale.cfg"), "conf/real.cfg");
             EXPECT_NE(ReadFile((w / "conf/real.cfg").string()).find("\r\ntog_a\r\n1\r\n"),
                       std::string::npos);
             EXPECT_EQ(Listing(w / "conf"), std::vector<std::string>{"real.cfg"});
         }},
        {"a write-protected configuration file is not replaced when the defaults are saved",
         {},
         [](const fs::path& w) { fs::permissions(w / "corvale.cfg", fs::perms(0444)); },
         {"maps/a.map"},
         "as\r",
         As::Nobody,
         0,
         "qbsp [-nojunc] [maps/a.map] [a.bsp]\nlight [a.bsp]\nvis [a.bsp]\n",
         {},
         [](const fs::path& w, const fs::path&, const Finished& run) {
             // The failed save leaves tog_a at 0 in the file and the mode unchanged, while the run
             // itself still uses the -nojunc that was set in the menu.
             EXPECT_NE(ReadFile((w / "corvale.cfg").string()).find("\r\ntog_a\r\n0\r\n"), std::string::npos);
             EXPECT_EQ(fs::status(w / "corvale.cfg").permissions(), fs::perms(0444));
             EXPECT_NE(run.Out.find(" Save failed!"), std::string::npos);
         }},
        {"an empty wad path is never written",
         {{"tog_t", "1"}, {"wad_file", ""}},
         nullptr,
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {"corvale: no texture wad is set (the wad path is \"\"); the wad line of maps/a.map was left as it was.\n"},
         [](const fs::path& w, const fs::path&, const Finished&) {
             // An empty wad path is not written into the map; the map is still compiled as it was.
             EXPECT_EQ(ReadFile((w / "maps/a.map").string()), kMap);
         }},
        {"the placeholder of a declined first run is never written",
         {{"tog_t", "1"}, {"wad_file", "No Wad2 file specified"}},
         nullptr,
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {"(the wad path is \"No Wad2 file specified\"); the wad line of maps/a.map was left as it was.\n"},
         [](const fs::path& w, const fs::path&, const Finished&) {
             // A wad path equal to the text written by a declined first run counts as no wad path.
             EXPECT_EQ(ReadFile((w / "maps/a.map").string()), kMap);
         }},
        {"a directory named as a map is refused",
         wad,
         [](const fs::path& w) {
             fs::remove(w / "maps/a.map");
             // A directory stands under the map's name; it gets no tool call, and b.map is still
             // built and delivered.
             fs::create_directory(w / "maps/a.map");
         },
         {"maps/a.map", "maps/b.map"},
         "\r",
         As::Invoker,
         1,
         FullRun("maps/b.map", "b"),
         {"corvale: maps/a.map is a directory, not a map file; nothing is run for it.\n",
          "corvale: 1 of 2 maps failed: maps/a.map\n"},
         [](const fs::path& w, const fs::path& out, const Finished&) {
             EXPECT_TRUE(fs::is_directory(w / "maps/a.map"));
             EXPECT_EQ(Listing(out), (std::vector<std::string>{"b.bsp", "b.lit"}));
         }},
        {"a named pipe named as a map is refused, without waiting for a writer",
         wad,
         [](const fs::path& w) {
             fs::remove(w / "maps/a.map");
             // A named pipe replaces the map; opening it for reading would block until a writer
             // came, so the program has to refuse it without opening it, inside the 60 second
             // limit of RunProgram.
             ASSERT_EQ(mkfifo((w / "maps/a.map").c_str(), 0644), 0);
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         1,
         "",
         {"corvale: maps/a.map is a named pipe, not a map file; nothing is run for it.\n"},
         [](const fs::path& w, const fs::path&, const Finished&) {
             EXPECT_TRUE(fs::is_fifo(w / "maps/a.map"));
         }},
        {"a link to a device is refused",
         wad,
         [](const fs::path& w) {
             fs::remove(w / "maps/a.map");
             // The link leads to a character device, so the program has to look at the link's
             // target and not at the link itself.
             fs::create_symlink("/dev/zero", w / "maps/a.map");
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         1,
         "",
         {"corvale: maps/a.map is a device, not a map file; nothing is run for it.\n"},
         nullptr},
        {"a failed qbsp skips the later steps of its map; the other maps run",
         {},
         [](const fs::path& w) { WriteFile((w / "maps/a.map").string(), kMap + "// qbsp fails\n"); },
         {"maps/a.map", "maps/b.map"},
         "\r",
         As::Invoker,
         1,
         "qbsp [maps/a.map] [a.bsp]\n" + FullRun("maps/b.map", "b"),
         {"corvale: qbsp failed on maps/a.map with status 3; the later steps for this map are skipped.\n",
          "corvale: 1 of 2 maps failed: maps/a.map\n"},
         [](const fs::path&, const fs::path& out, const Finished& run) {
             // Only b's level and coloured light reach the output directory, and no light line for
             // a appears on the screen.
             EXPECT_EQ(Listing(out), (std::vector<std::string>{"b.bsp", "b.lit"}));
             // The marker comment at the end of the map makes qbsp fail, and with it the later
             // steps for that map are skipped.
             EXPECT_EQ(run.Out.find("light a.bsp"), std::string::npos);
         }},
        {"a failed light leaves the level and the intermediate files",
         {},
         [](const fs::path& w) { WriteFile((w / "maps/a.map").string(), kMap + "// light fails\n"); },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         1,
         "qbsp [maps/a.map] [a.bsp]\nlight [a.bsp]\n",
         {"corvale: light failed on maps/a.map with status 2; the later steps for this map are skipped.\n"},
         [](const fs::path& w, const fs::path& out, const Finished&) {
             // After a light failure the level and the a.h1 intermediate stay in the work
             // directory and nothing is delivered.
             EXPECT_TRUE(fs::exists(w / "a.bsp"));
             EXPECT_TRUE(fs::exists(w / "a.h1"));
             EXPECT_TRUE(Listing(out).empty());
         }},
        {"a tool ended by a signal is a failure",
         {},
         [](const fs::path& w) { WriteFile((w / "maps/a.map").string(), kMap + "// vis crashes\n"); },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         1,
         FullRun("maps/a.map", "a"),
         {"corvale: vis was ended by signal 11 on maps/a.map; the later steps for this map are skipped.\n"},
         nullptr},
        {"tools that cannot be started",
         {{"util_dir", "/nonexistent/tools"}},
         nullptr,
         {"maps/a.map", "maps/b.map"},
         "\r",
         As::Invoker,
         1,
         "",
         {"corvale: cannot start /nonexistent/tools/qbsp: No such file or directory\n",
          "corvale: qbsp could not be started for maps/b.map; the later steps for this map are skipped.\n",
          "corvale: 2 of 2 maps failed: maps/a.map maps/b.map\n"},
         nullptr},
        {"a level that qbsp did not write is named as missing",
         {{"tog_w", "0"}, {"tog_v", "0"}},
         [](const fs::path& w) { WriteFile((w / "maps/a.map").string(), kMap + "// qbsp writes nothing\n"); },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         1,
         "qbsp [maps/a.map] [a.bsp]\n",
         {"corvale: qbsp wrote no level for maps/a.map; light and vis are not run on it.\n"},
         nullptr},
        {"a level left by an earlier run does not pass for the one qbsp did not write",
         {{"tog_a", "1"}},
         [](const fs::path& w) {
             // A level left by an earlier run sits where qbsp would write; it must not be taken as
             // this run's output, and it must not be changed.
             WriteFile((w / "maps/a.map").string(), kMap + "// qbsp writes nothing\n");
             WriteFile((w / "a.bsp").string(), "earlier level\n");
         },
         {"maps/a.map", "maps/b.map"},
         "\r",
         As::Invoker,
         1,
         "qbsp [-nojunc] [maps/a.map] [a.bsp]\nqbsp [-nojunc] [maps/b.map] [b.bsp]\nlight [b.bsp]\nvis [b.bsp]\n",
         {"corvale: qbsp wrote no level for maps/a.map; light and vis are not run on it (the a.bsp there is from an "
          "earlier run).\n",
          "corvale: 1 of 2 maps failed: maps/a.map\n"},
         [](const fs::path& w, const fs::path& out, const Finished&) {
             EXPECT_EQ(Listing(out), (std::vector<std::string>{"b.bsp", "b.lit"}));
             EXPECT_EQ(ReadFile((w / "a.bsp").string()), "earlier level\n");
         }},
        {"a level of an earlier run that qbsp writes again is delivered",
         {},
         [](const fs::path& w) {
             // The earlier level is backdated by 24 hours; the level delivered afterwards has to
             // be the new build, not this file.
             WriteFile((w / "a.bsp").string(), "earlier level\n");
             fs::last_write_time(w / "a.bsp", fs::last_write_time(w / "a.bsp") - std::chrono::hours(24));
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path&, const fs::path& out, const Finished&) {
             // The delivered level holds the new build's contents, with the lit and vis lines that
             // the tools add.
             EXPECT_EQ(ReadFile((out / "a.bsp").string()), kMap + "lit\nvis\n");
         }},
        {"an old coloured-light file in the output directory goes when light does not run",
         {{"tog_w", "0"}},
         [](const fs::path& w) { WriteFile((w / "../out/a.lit").string(), "old colours\n"); },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         "qbsp [maps/a.map] [a.bsp]\nvis [a.bsp]\n",
         {},
         [](const fs::path&, const fs::path& out, const Finished& run) {
             // With light off, only the level is delivered, and the old a.lit in the output
             // directory is removed and the removal reported on the screen.
             EXPECT_EQ(Listing(out), std::vector<std::string>{"a.bsp"});
             EXPECT_NE(
                 run.Out.find("\nRemoved " + (out / "a.lit").string() +
                              ": it was left by an earlier build, and light wrote none for this level.\n"),
                 std::string::npos);
         }},
        {"a coloured-light file that light did not write in this run is not delivered",
         {},
         [](const fs::path& w) {
             // The marker makes light write no coloured light, so the old a.lit in the work
             // directory must not be delivered and the older one in the output directory goes.
             WriteFile((w / "maps/a.map").string(), kMap + "// no coloured light\n");
             WriteFile((w / "a.lit").string(), "old colours\n");
             WriteFile((w / "../out/a.lit").string(), "older colours\n");
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path& w, const fs::path& out, const Finished&) {
             EXPECT_EQ(Listing(out), std::vector<std::string>{"a.bsp"});
             // The a.lit in the work directory was not written by this run and is left as it was.
             EXPECT_EQ(ReadFile((w / "a.lit").string()), "old colours\n");
         }},
        {"an old coloured-light file beside a level that stays here goes",
         {{"output_dir", "."}, {"tog_w", "0"}},
         [](const fs::path& w) { WriteFile((w / "a.lit").string(), "old colours\n"); },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         "qbsp [maps/a.map] [a.bsp]\nvis [a.bsp]\n",
         {},
         [](const fs::path& w, const fs::path&, const Finished& run) {
             // With output_dir set to ".", the level stays where it was built, and the stale a.lit
             // beside it is removed.
             EXPECT_TRUE(fs::exists(w / "a.bsp"));
             EXPECT_FALSE(fs::exists(w / "a.lit"));
             EXPECT_NE(run.Out.find("\nRemoved a.lit: it was left by an earlier build"), std::string::npos);
         }},
        {"as root, a map whose mode lets nobody write it is left alone",
         wad,
         [](const fs::path& w) { fs::permissions(w / "maps/a.map", fs::perms(0444)); },
         {"maps/a.map"},
         "\r",
         As::Root,
         0,
         FullRun("maps/a.map", "a"),
         {"corvale: maps/a.map is write-protected; the wad path was not written into it.\n"},
         [](const fs::path& w, const fs::path&, const Finished&) {
             // Even when run as root, the program leaves a map alone if its mode lets nobody write
             // it.
             EXPECT_EQ(ReadFile((w / "maps/a.map").string()), kMap);
             EXPECT_EQ(fs::status(w / "maps/a.map").permissions(), fs::perms(0444));
         }},
        {"as root, a rewritten map keeps its owner and group",
         wad,
         [](const fs::path& w) {
             // The map is owned by 65534, which is nobody, and has mode 0604, so the check can
             // show that the rewrite kept the owner, the group and the mode.
             ASSERT_EQ(chown((w / "maps/a.map").c_str(), 65534, 65534), 0);
             fs::permissions(w / "maps/a.map", fs::perms(0604));
         },
         {"maps/a.map"},
         "\r",
         As::Root,
         0,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path& w, const fs::path&, const Finished&) {
             EXPECT_EQ(ReadFile((w / "maps/a.map").string()), kNewWadMap);
             EXPECT_EQ(OwnerOf(w / "maps/a.map"), std::make_pair(65534u, 65534u));
             EXPECT_EQ(fs::status(w / "maps/a.map").permissions(), fs::perms(0604));
         }},
        {"as root, every name of a hard-linked map sees the new text",
         wad,
         [](const fs::path& w) { fs::create_hard_link(w / "maps/a.map", w / "linked.map"); },
         {"maps/a.map"},
         "\r",
         As::Root,
         0,
         FullRun("maps/a.map", "a"),
         {},
         ExpectBothLinksRewritten},
        {"every name of a hard-linked map sees the new text",
         wad,
         [](const fs::path& w) { fs::create_hard_link(w / "maps/a.map", w / "linked.map"); },
         {"maps/a.map"},
         "\r",
         As::Nobody,
         0,
         FullRun("maps/a.map", "a"),
         {},
         ExpectBothLinksRewritten},
        {"a map of another owner that the user may write keeps its owner",
         wad,
         [](const fs::path& w) {
             // When the test runs as root, the map goes to owner 1 with group 65534, so nobody may
             // write it only through the group bit of mode 0664; when the test does not run as
             // root, the map stays the user's own.
             fs::permissions(w / "maps/a.map", fs::perms(0664));
             if (geteuid() == 0) {
                 ASSERT_EQ(chown((w / "maps/a.map").c_str(), 1, 65534), 0);
             }
         },
         {"maps/a.map"},
         "\r",
         As::Nobody,
         0,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path& w, const fs::path&, const Finished&) {
             EXPECT_EQ(ReadFile((w / "maps/a.map").string()), kNewWadMap);
             // The owner must stay 1 in the root run, or be the invoking user otherwise, after the
             // map has been rewritten.
             EXPECT_EQ(OwnerOf(w / "maps/a.map").first, geteuid() == 0 ? 1u : geteuid());
             EXPECT_EQ(fs::status(w / "maps/a.map").permissions(), fs::perms(0664));
         }},
        {"as root, a configuration file whose mode lets nobody write it is not replaced",
         {},
         [](const fs::path& w) { fs::permissions(w / "corvale.cfg", fs::perms(0444)); },
         {"maps/a.map"},
         "as\r",
         As::Root,
         0,
         "qbsp [-nojunc] [maps/a.map] [a.bsp]\nlight [a.bsp]\nvis [a.bsp]\n",
         {},
         [](const fs::path& w, const fs::path&, const Finished& run) {
             // The keys save the defaults with tog_a on, but the file still holds tog_a set to 0,
             // and the screen reports the failed save.
             EXPECT_NE(ReadFile((w / "corvale.cfg").string()).find("\r\ntog_a\r\n0\r\n"), std::string::npos);
             EXPECT_NE(run.Out.find(" Save failed!"), std::string::npos);
         }},
        {"a configuration file that cannot be read is reported before the first-run dialogue",
         {},
         [](const fs::path& w) { fs::permissions(w / "corvale.cfg", fs::perms(0200)); },
         {"maps/a.map"},
         "y\n/t\n/o\nn\n\r",
         As::Nobody,
         255,
         "",
         {"corvale: corvale.cfg is there but cannot be read (Permission denied); it was left as it is.\n"},
         [](const fs::path& w, const fs::path&, const Finished& run) {
             // An unreadable file is not the missing-file case, so the first-run message is not
             // printed and the file is kept.
             EXPECT_EQ(run.Out.find("Unable to open"), std::string::npos);
             // Read permission is given back before the check so that the test can read the file
             // and see it was left as it was.
             fs::permissions(w / "corvale.cfg", fs::perms(0600));
             EXPECT_EQ(ReadFile((w / "corvale.cfg").string()).substr(0, 10), "util_dir\r\n");
         }},
        {"the coloured-light file moves with the level",
         {},
         nullptr,
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path& w, const fs::path& out, const Finished&) {
             // The coloured light is moved, not copied: it appears in the output directory and is
             // gone from the work directory.
             EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.bsp", "a.lit"}));
             EXPECT_EQ(ReadFile((out / "a.lit").string()), "colours\n");
             EXPECT_FALSE(fs::exists(w / "a.lit"));
         }},
        {"a name that starts with a dash reaches the tools as a path",
         {},
         [](const fs::path& w) { WriteFile((w / "-x.map").string(), kMap); },
         {"-x.map"},
         "\r",
         As::Invoker,
         0,
         "qbsp [./-x.map] [./-x.bsp]\nlight [./-x.bsp]\nvis [./-x.bsp]\n",
         {},
         [](const fs::path&, const fs::path& out, const Finished& run) {
             // The tools receive "./-x.map" and "./-x.bsp", so the leading dash cannot be taken as
             // an option, while the lines on the screen show the bare names.
             EXPECT_EQ(Listing(out), (std::vector<std::string>{"-x.bsp", "-x.lit"}));
             EXPECT_NE(run.Out.find("/qbsp -x.map -x.bsp\n"), std::string::npos);
             EXPECT_NE(run.Out.find("/light -x.bsp\n"), std::string::npos);
         }},
        {"a wad path typed with a double quote is refused and the map left as it is",
         {},
         nullptr,
         {"maps/a.map"},
         "tx"
         "x/q\"uote.wad\n"
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {WadRefused("x/q\"uote.wad", "a double quote")},
         ExpectMapUnchanged},
        {"a wad path in corvale.cfg with a double quote is refused and the map left as it is",
         {{"tog_t", "1"}, {"wad_file", "x/q\"uote.wad"}},
         nullptr,
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {WadRefused("x/q\"uote.wad", "a double quote")},
         ExpectMapUnchanged},
        {"a wad path in corvale.cfg with a line break is refused and the map left as it is",
         {{"tog_t", "1"}, {"wad_file", "/w/a\rb.wad"}},
         nullptr,
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {WadRefused("/w/a?b.wad", "a line break")},
         ExpectMapUnchanged},
        {"a wad path in corvale.cfg with a control character is refused and the map left as it is",
         {{"tog_t", "1"}, {"wad_file", "/w/\x1b[31mred.wad"}},
         nullptr,
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {WadRefused("/w/?[31mred.wad", "a control character (0x1b)")},
         ExpectMapUnchanged},
        {"names in the run's lines and messages are shown as the menu shows them",
         {},
         [](const fs::path& w) { WriteFile((w / "\x1b[31mred.map").string(), kMap + "// light fails\n"); },
         {"\x1b[31mred.map"},
         "\r",
         As::Invoker,
         1,
         "qbsp [\x1b[31mred.map] [\x1b[31mred.bsp]\nlight [\x1b[31mred.bsp]\n",
         {"corvale: light failed on ?[31mred.map with status 2; the later steps for this map are skipped.\n",
          "corvale: 1 of 1 maps failed: ?[31mred.map\n"},
         [](const fs::path& w, const fs::path&, const Finished& run) {
             // The tools directory is a sibling of work, so it is found from work's parent
             // directory.
             const std::string tools = (w.parent_path() / "tools").string();
             // On the screen and on standard error the escape character is shown as '?', while
             // calls.log shows the tools received the raw name.
             EXPECT_NE(run.Out.find("\nQbspLine: " + tools + "/qbsp ?[31mred.map ?[31mred.bsp\n"),
                       std::string::npos)
                 << run.Out;
             EXPECT_NE(run.Out.find("\nLightLine: " + tools + "/light ?[31mred.bsp\n"), std::string::npos);
             EXPECT_EQ(ScreenModel(run.Out.substr(0, run.Out.rfind("Enter letter to toggle"))).At(19, 3, 12),
                       "?[31mred.map");
             EXPECT_EQ(run.Err.find('\x1b'), std::string::npos);
         }},
        {"a first run that cannot write corvale.cfg says where and why",
         {},
         [](const fs::path& w) { fs::remove(w / "corvale.cfg"); },
         {"maps/a.map"},
         "y\n/t\n/o\nn\n",
         As::NobodyInRootFolder,
         255,
         "",
         {},
         [](const fs::path& w, const fs::path&, const Finished& run) {
             // The message names the full, resolved path of the configuration file along with the
             // system error.
             EXPECT_EQ(run.Err, "\ncorvale: the settings could not be written to " +
                                    (fs::canonical(w) / "corvale.cfg").string() + ": Permission denied\n");
             // The notice about the missing configuration is printed, and afterwards no file is
             // left behind.
             EXPECT_NE(run.Out.find("Unable to open CORVALE.CFG for config reading."), std::string::npos);
             EXPECT_FALSE(fs::exists(w / "corvale.cfg"));
         }},
        {"input that ends before the tools directory is typed ends the first run",
         {},
         [](const fs::path& w) { fs::remove(w / "corvale.cfg"); },
         {"maps/a.map"},
         "y\n",
         As::Invoker,
         255,
         "",
         {},
         [](const fs::path& w, const fs::path&, const Finished& run) {
             // When input runs out during the first-run dialogue, standard error holds only the
             // end-of-input message.
             EXPECT_EQ(run.Err, Strings::PastEnd);
             EXPECT_FALSE(fs::exists(w / "corvale.cfg"));
         }},
        {"a map without a wad line in its worldspawn is named and compiled unchanged",
         wad,
         [](const fs::path& w) {
             // The worldspawn has no wad line; the only wad line belongs to a later func_wall
             // entity, and that line must not be rewritten.
             WriteFile(
                 (w / "maps/a.map").string(),
                 "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_wall\"\n\"wad\" \"keep.wad\"\n}");
         },
         {"maps/a.map", "maps/b.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a") + FullRun("maps/b.map", "b"),
         {"corvale: maps/a.map has no \"wad\" line in its worldspawn; the texture wad /w/new.wad was not written "
          "into it, and the map is compiled as it is.\n"},
         [](const fs::path& w, const fs::path& out, const Finished& run) {
             // The map text is unchanged, the level built from it holds that same text, and b.map,
             // which has a wad line, is rewritten without any warning.
             const std::string map =
                 "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_wall\"\n\"wad\" "
                 "\"keep.wad\"\n}";
             EXPECT_EQ(ReadFile((w / "maps/a.map").string()), map);
             EXPECT_EQ(ReadFile((out / "a.bsp").string()), map + "lit\nvis\n");
             EXPECT_EQ(ReadFile((w / "maps/b.map").string()), kNewWadMap);
             EXPECT_EQ(run.Err.find("maps/b.map has no"), std::string::npos);
         }},
        {"as root, a full output disk keeps the old level and its coloured light together",
         {},
         [](const fs::path& w) {
             // GTEST_SKIP inside the lambda only returns from the lambda; the test body checks
             // IsSkipped afterwards.
             if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk as the output directory needs root";
             const fs::path out = w / "../out";
             // A 64 KiB tmpfs is mounted over the output directory; the Unmount guard in the test
             // body detaches it later.
             if (mount("corvale-test", out.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") !=
                 0) {
                 GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
             }
             OldPairInOutput(w);
             WriteFile((w / "maps/a.map").string(), kBigMap);
             // Room for the new level, none left for its coloured light.
             struct statvfs disk {};
             ASSERT_EQ(statvfs(out.c_str(), &disk), 0);
             // For example, with room = 12288 (see kBigMap), the filler takes all of the free
             // space except 12288 bytes, so the new a.bsp fits but the 8-byte a.lit does not.
             const std::uintmax_t free = std::uintmax_t(disk.f_bavail) * disk.f_frsize,
                                  room = (kBigMap.size() + 8 + 4095) / 4096 * 4096;
             ASSERT_GT(free, room);
             // The filler file uses up everything but that room.
             WriteFile((out / "filler").string(), std::string(free - room, 'f'));
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         1,
         FullRun("maps/a.map", "a"),
         {"corvale: cannot copy a.lit to ", ": No space left on device; nothing was delivered",
          "corvale: 1 of 1 maps failed: maps/a.map\n"},
         [](const fs::path& w, const fs::path& out, const Finished& run) {
             // When copying a.lit fails, neither file is replaced: the old pair stays together,
             // the new pair stays in the work directory, and the failure is reported as a full
             // disk rather than an I/O error.
             ExpectOldPairKeptAndNewPairHere(w, out, run, "a.bsp and a.lit stay");
             EXPECT_EQ(ReadFile((w / "a.lit").string()), "colours\n");
             EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.bsp", "a.lit", "filler"}));
             EXPECT_EQ(run.Err.find("Input/output error"), std::string::npos) << run.Err;
         }},
        {"an old coloured-light file that cannot be removed keeps the old level with it",
         {{"tog_w", "0"}},
         [](const fs::path& w) {
             // Only root can make a file owned by uid 1 for this test.
             if (geteuid() != 0) GTEST_SKIP() << "a file that the user may not remove is made by root";
             // A shared folder (as /tmp is) where only its owner may remove what others put there.
             const fs::path out = w / "../out";
             OldPairInOutput(w);
             // Mode 01777 sets the sticky bit on a directory owned by uid 1, so nobody may add
             // files there but may not remove a.lit, which also belongs to uid 1.
             ASSERT_EQ(chown(out.c_str(), 1, 1), 0);
             // The test body re-owns only files owned by root, so a.lit keeps uid 1 while the old
             // a.bsp passes to nobody.
             ASSERT_EQ(chown((out / "a.lit").c_str(), 1, 1), 0);
             fs::permissions(out, fs::perms(01777));
         },
         {"maps/a.map"},
         "\r",
         As::Nobody,
         1,
         "qbsp [maps/a.map] [a.bsp]\nvis [a.bsp]\n",
         {"corvale: cannot remove ",
          "/a.lit, left by an earlier build: Operation not permitted; nothing was delivered"},
         [](const fs::path& w, const fs::path& out, const Finished& run) {
             // When the stale a.lit cannot be removed, the old a.bsp is not replaced either, so
             // the old level and its coloured light still match.
             EXPECT_EQ(ReadFile((out / "a.bsp").string()), "old level\n");
             EXPECT_EQ(ReadFile((out / "a.lit").string()), "old colours\n");
             EXPECT_EQ(ReadFile((w / "a.bsp").string()), kMap + "vis\n");
             EXPECT_NE(run.Err.find("the old a.bsp and a.lit in " + out.string() +
                                    " stay as they were, and the new a.bsp stays in " + w.string() + ".\n"),
                       std::string::npos)
                 << run.Err;
             EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.bsp", "a.lit"}));
         }},
        {"a level that cannot take the old one's place leaves the old coloured light with it",
         {},
         [](const fs::path& w) {
             OldPairInOutput(w);
             // A non-empty directory takes the place of the old a.bsp, so moving the new level
             // into place fails with "Is a directory".
             fs::remove(w / "../out/a.bsp");
             fs::create_directories(w / "../out/a.bsp/kept");
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         1,
         FullRun("maps/a.map", "a"),
         {"corvale: cannot put the new a.bsp in place in ", ": Is a directory; nothing was delivered"},
         [](const fs::path& w, const fs::path& out, const Finished&) {
             // The directory and the old a.lit are untouched, and the new a.bsp and a.lit both
             // remain in the work directory.
             EXPECT_TRUE(fs::is_directory(out / "a.bsp/kept"));
             EXPECT_EQ(ReadFile((out / "a.lit").string()), "old colours\n");
             EXPECT_EQ(ReadFile((w / "a.lit").string()), "colours\n");
             EXPECT_EQ(ReadFile((w / "a.bsp").string()), kMap + "lit\nvis\n");
             EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.bsp", "a.lit"}));
         }},
        {"a level and its coloured light whose names in the output directory are links go where the links lead",
         {},
         [](const fs::path& w) {
             // The output directory holds only links into ../game/maps, where the real old files
             // are; a.bsp there has mode 0640.
             const fs::path game = w / "../game/maps";
             fs::create_directories(game);
             WriteFile((game / "a.bsp").string(), "old level\n");
             WriteFile((game / "a.lit").string(), "old colours\n");
             fs::permissions(game / "a.bsp", fs::perms(0640));
             fs::create_symlink("../game/maps/a.bsp", w / "../out/a.bsp");
             fs::create_symlink("../game/maps/a.lit", w / "../out/a.lit");
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path& w, const fs::path& out, const Finished&) {
             const fs::path game = w / "../game/maps";
             // Delivery writes through the links: the target files get the new contents and a.bsp
             // keeps its mode, the links remain links, and the work copy of the level is gone.
             EXPECT_EQ(ReadFile((game / "a.bsp").string()), kMap + "lit\nvis\n");
             EXPECT_EQ(ReadFile((game / "a.lit").string()), "colours\n");
             EXPECT_EQ(fs::status(game / "a.bsp").permissions(), fs::perms(0640));
             EXPECT_EQ(fs::read_symlink(out / "a.bsp"), "../game/maps/a.bsp");
             EXPECT_EQ(fs::read_symlink(out / "a.lit"), "../game/maps/a.lit");
             EXPECT_EQ(Listing(game), (std::vector<std::string>{"a.bsp", "a.lit"}));
             EXPECT_FALSE(fs::exists(w / "a.bsp"));
         }},
        {"a level and its coloured light whose names in the output directory lead back here stay here",
         {},
         [](const fs::path& w) {
             // Made before the first build, when they lead nowhere yet.
             fs::create_symlink("../work/a.bsp", w / "../out/a.bsp");
             // One link is relative, resolved from the output directory, and the other is
             // absolute; both lead to the work directory.
             fs::create_symlink((w / "a.lit").string(), w / "../out/a.lit");
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         0,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path& w, const fs::path& out, const Finished& run) {
             // Once the build has run, the links resolve to the work files, which hold the new
             // level and its coloured light; the run reports nothing on standard error.
             EXPECT_EQ(ReadFile((w / "a.bsp").string()), kMap + "lit\nvis\n");
             EXPECT_EQ(ReadFile((w / "a.lit").string()), "colours\n");
             EXPECT_EQ(ReadFile((out / "a.bsp").string()), kMap + "lit\nvis\n");
             EXPECT_EQ(ReadFile((out / "a.lit").string()), "colours\n");
             EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.bsp", "a.lit"}));
             EXPECT_EQ(run.Err, "");
         }},
        {"light writing no coloured light, a .lit name that leads to the new level is refused and nothing removed",
         {},
         [](const fs::path& w) {
             // With no coloured light from light, a.lit in the output directory counts as stale,
             // but it leads to the same file as the new a.bsp.
             WriteFile((w / "maps/a.map").string(), kMap + "// no coloured light\n");
             fs::create_symlink("../work/a.bsp", w / "../out/a.bsp");
             fs::create_symlink("../work/a.bsp", w / "../out/a.lit");
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         1,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path& w, const fs::path& out, const Finished& run) {
             // The stale-file removal is refused because the target is the new level itself; the
             // map counts as failed and nothing is removed.
             EXPECT_EQ(run.Err,
                       "corvale: cannot remove " + (out / "../work/a.bsp").string() + ", where the link " +
                           (out / "a.lit").string() +
                           " leads, as an old a.lit: it is the new a.bsp here; nothing was delivered: the "
                           "new a.bsp stays in " +
                           w.string() + ".\n\ncorvale: 1 of 1 maps failed: maps/a.map\n");
             EXPECT_EQ(run.Out.find("Removed"), std::string::npos) << run.Out;
             // The new level is untouched and both links still lead to it.
             EXPECT_EQ(ReadFile((w / "a.bsp").string()), kMap + "// no coloured light\nlit\nvis\n");
             EXPECT_EQ(ReadFile((out / "a.bsp").string()), ReadFile((w / "a.bsp").string()));
             EXPECT_EQ(ReadFile((out / "a.lit").string()), ReadFile((w / "a.bsp").string()));
         }},
        {"light off, a .lit name linked to the level's in the output directory is refused and nothing removed",
         {{"tog_w", "0"}},
         [](const fs::path& w) {
             // With light off, a.lit is a link to a.bsp in the same directory, so removing what it
             // leads to would delete the old level that the new one is meant to replace.
             WriteFile((w / "../out/a.bsp").string(), "old level\n");
             fs::create_symlink("a.bsp", w / "../out/a.lit");
         },
         {"maps/a.map"},
         "\r",
         As::Invoker,
         1,
         "qbsp [maps/a.map] [a.bsp]\nvis [a.bsp]\n",
         {},
         [](const fs::path& w, const fs::path& out, const Finished& run) {
             // The refusal names the link's target, and the old level remains in the output
             // directory.
             EXPECT_EQ(run.Err, "corvale: cannot remove " + (out / "a.bsp").string() + ", where the link " +
                                    (out / "a.lit").string() +
                                    " leads, as an old a.lit: it is where the new a.bsp goes; nothing was "
                                    "delivered: the old a.bsp in " +
                                    out.string() + " stays as it was, and the new a.bsp stays in " +
                                    w.string() + ".\n\ncorvale: 1 of 1 maps failed: maps/a.map\n");
             EXPECT_EQ(run.Out.find("Removed"), std::string::npos) << run.Out;
             EXPECT_EQ(ReadFile((out / "a.bsp").string()), "old level\n");
             EXPECT_EQ(fs::read_symlink(out / "a.lit"), "a.bsp");
             EXPECT_EQ(ReadFile((w / "a.bsp").string()), kMap + "vis\n");
         }},
        {"an output directory behind a folder the user may not enter is reported with the real reason",
         {{"output_dir", "../locked/out"}},
         [](const fs::path& w) {
             // The folder above the output directory is given no permissions, so nobody cannot
             // reach the directory inside it.
             fs::create_directories(w / "../locked/out");
             fs::permissions(w / "../locked", fs::perms::none);
         },
         {"maps/a.map"},
         "\r",
         As::Nobody,
         1,
         FullRun("maps/a.map", "a"),
         {"corvale: cannot copy a.bsp to ../locked/out: Permission denied; nothing was delivered: the new a.bsp and "
          "a.lit stay in "},
         [](const fs::path& w, const fs::path&, const Finished&) {
             // The permissions are restored first so that the listing, and later the test
             // directory's cleanup, can enter the folder.
             fs::permissions(w / "../locked", fs::perms(0755));
             // Nothing was delivered, and the level and its coloured light remain in the work
             // directory.
             EXPECT_TRUE(Listing(w / "../locked/out").empty());
             EXPECT_EQ(ReadFile((w / "a.bsp").string()), kMap + "lit\nvis\n");
             EXPECT_EQ(ReadFile((w / "a.lit").string()), "colours\n");
         }},
        {"a map name without .map ends the run at its turn",
         {},
         nullptr,
         {"maps/a.map", "notes.txt", "maps/b.map"},
         "\r",
         As::Invoker,
         255,
         FullRun("maps/a.map", "a"),
         {},
         [](const fs::path&, const fs::path&, const Finished& run) {
             // maps/a.map is built, and the run ends at notes.txt with -1, so maps/b.map is never
             // compiled.
             EXPECT_EQ(run.Err, std::string(Strings::FirstPastLast) + "Delete.\n" + Strings::PastEnd);
         }},
    };
}

// A build with light, an entities-only rebuild without it (f on, w off), then a full rebuild without
// light: the level's coloured light stays through the second and goes with the third, in the output
// directory and beside the level alike.
TEST(Program, AnEntitiesOnlyRebuildKeepsItsColouredLight) {
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "output directory elsewhere" : "output directory here");
        TestDir root;
        const fs::path work = root.Path / "work", tools = root.Path / "tools";
        // The second pass puts the output directory elsewhere; in the first, work itself is the
        // output directory and output_dir is ".".
        const fs::path out = elsewhere ? root.Path / "out" : work;
        fs::create_directories(out);
        fs::create_directories(work);
        WriteStandInTools(tools);
        WriteFile((work / "slope.map").string(), kMap);
        WriteFile((work / "corvale.cfg").string(), ConfigWith(tools, elsewhere ? out : fs::path("."), {}));
        // Each run starts from the saved configuration, so toggles set with keys in one run do not
        // carry over to the next.
        const auto run = [&](const char* Keys) {
            Finished f = RunProgram(work, {"slope.map"}, Keys);
            EXPECT_EQ(f.Status, 0) << f.Err;
            EXPECT_EQ(f.Err, "");
            return f;
        };
        // The first run is a full build with light, which leaves slope.lit.
        run("\r");
        EXPECT_EQ(ReadFile((out / "slope.lit").string()), "colours\n");
        // qbsp -onlyents rewrites the level in the directory it is compiled in.
        if (elsewhere) fs::copy_file(out / "slope.bsp", work / "slope.bsp");
        // Keys f and w turn on the entities-only qbsp and turn off light; the level gets onlyents
        // and vis added, and its coloured light stays.
        const Finished onlyEnts = run("fw\r");
        EXPECT_EQ(ReadFile((out / "slope.bsp").string()), kMap + "lit\nvis\nonlyents\nvis\n");
        EXPECT_EQ(ReadFile((out / "slope.lit").string()), "colours\n");
        EXPECT_EQ(onlyEnts.Out.find("Removed"), std::string::npos) << onlyEnts.Out;

        // w alone turns light off in a full rebuild, so the slope.lit from the first run no longer
        // belongs to the level and is removed.
        const Finished full = run("w\r");
        EXPECT_EQ(ReadFile((out / "slope.bsp").string()), kMap + "vis\n");
        EXPECT_FALSE(fs::exists(out / "slope.lit"));
        // The removal message names the full path when the output directory is elsewhere and only
        // the bare name when it is here.
        const std::string lit = elsewhere ? (out / "slope.lit").string() : "slope.lit";
        EXPECT_NE(full.Out.find("\nRemoved " + lit + ": it was left by an earlier build"), std::string::npos)
            << full.Out;
        // All three runs append to one calls.log, so it records the three builds in order.
        EXPECT_EQ(ReadFile((tools / "calls.log").string()),
                  FullRun("slope.map", "slope") +
                      "qbsp [-onlyents] [slope.map] [slope.bsp]\nvis [slope.bsp]\n" +
                      "qbsp [slope.map] [slope.bsp]\nvis [slope.bsp]\n");
    }
}

// A case's name as a test name: its words run together, each begun with a capital.
std::string CaseName(const char* Name) {
    // For example, "a write-protected map is left alone" becomes "AWriteProtectedMapIsLeftAlone".
    std::string name;
    bool wordStart = true;
    for (const char* p = Name; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // Apostrophes are dropped without starting a new word, so "map's" becomes "Maps" and not
        // "MapS".
        if (c == '\'') continue;
        // Any other character that is not a letter or digit ends a word, so only letters and
        // digits reach the name, as googletest requires of test names.
        if (!std::isalnum(c)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? char(std::toupper(c)) : char(c);
        wordStart = false;
    }
    return name;
}

class MapsAreNeverDamagedAndFailuresShow : public testing::TestWithParam<SafetyCase> {};

TEST_P(MapsAreNeverDamagedAndFailuresShow, Run) {
    // Every case starts from the same layout: work/maps holding a.map and b.map, an empty out
    // directory, tools as a sibling of work, and a corvale.cfg carrying the case's changes.
    const SafetyCase& c = GetParam();
    TestDir root;
    const fs::path work = root.Path / "work", tools = root.Path / "tools", out = root.Path / "out";
    fs::create_directories(work / "maps");
    fs::create_directories(out);
    WriteStandInTools(tools);
    WriteFile((work / "maps/a.map").string(), kMap);
    WriteFile((work / "maps/b.map").string(), kMap);
    WriteFile((work / "corvale.cfg").string(), ConfigWith(tools, out, c.Config));
    // A case may mount a small disk as the output directory; it goes before the directory does.
    const struct Unmount {
        // At is the output directory; detaching it when no disk is mounted there only makes
        // umount2 fail, and its result is ignored.
        fs::path At;
        // This guard is declared after root, so it is destroyed first and any mount is detached
        // before the directory tree is removed.
        ~Unmount() { umount2(At.c_str(), MNT_DETACH); }
    } unmount{out};
    if (c.Prepare) c.Prepare(work);
    // Prepare may skip the test or fail an ASSERT inside its lambda, which only returns from the
    // lambda, so those outcomes are checked here.
    if (IsSkipped() || HasFatalFailure()) return;
    std::vector<std::string> wrapper;
    std::string exe = CORVALE_EXE;
    // Cases that run as root or in a folder owned by root need the test itself to run as root.
    if ((c.Runner == As::Root || c.Runner == As::NobodyInRootFolder) && geteuid() != 0) {
        GTEST_SKIP() << "the test does not run as root";
    }
    if ((c.Runner == As::Nobody || c.Runner == As::NobodyInRootFolder) && geteuid() == 0) {
        // Root may write any file, so the check runs as nobody, who owns the directories and a copy
        // of the program (the build directory may be closed to others).
        if (access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "running as root and setpriv is missing";
        }
        const bool rootFolder = c.Runner == As::NobodyInRootFolder;
        // The program is copied into the test directory so that nobody can run it even when the
        // build directory is closed to other users.
        exe = (root.Path / "corvale").string();
        fs::copy_file(CORVALE_EXE, exe);
        // The probe checks, as nobody, that work can be entered and written, or for the
        // root-folder case that it cannot be written, and that the tools can be read.
        WriteFile((root.Path / "probe").string(), std::string("#!/bin/sh\ncd \"$1\" && ") +
                                                      (rootFolder ? "! " : "") +
                                                      "test -w . && cat ../tools/qbsp >/dev/null\n");
        fs::permissions(root.Path / "probe", fs::perms(0755));
        // What a case gave another owner keeps it.
        for (const auto& e : fs::recursive_directory_iterator(root.Path)) {
            struct stat st {};
            ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
            // Only entries owned by root are handed to nobody, so files that Prepare gave to
            // another owner keep that owner; lchown changes a link itself, not its target.
            if (st.st_uid == 0) {
                ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
            }
        }
        ASSERT_EQ(chown(root.Path.c_str(), 65534, 65534), 0);
        if (rootFolder) {
            // The folder the program runs in stays root's, closed to others' writing.
            ASSERT_EQ(chown(work.c_str(), 0, 0), 0);
            // Mode 0755 lets nobody enter and read the folder but not create corvale.cfg in it.
            fs::permissions(work, fs::perms(0755));
        }
        // setpriv runs the program with the real and effective user and group set to 65534 and
        // with no supplementary groups.
        wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        // Without map arguments the program only prints its usage and exits with 0, so both this
        // run and the probe must succeed before the case is trusted to run as nobody.
        if (RunProgram(work, {}, "", wrapper, exe).Status != 0 ||
            RunProgram(work, {work.string()}, "", wrapper, (root.Path / "probe").string()).Status != 0) {
            GTEST_SKIP() << "the user nobody cannot reach the test directory " << root.Path;
        }
    }
    const Finished f = RunProgram(work, c.Maps, c.Keys, wrapper, exe);
    // The exit status is checked first, and standard error is printed with it if it differs.
    EXPECT_EQ(f.Status, c.Status) << f.Err;
    EXPECT_EQ(ReadFile((tools / "calls.log").string()), c.Calls);
    // Each expected message only has to appear somewhere in standard error, so a case can list
    // fragments of a longer message.
    for (const std::string& m : c.Messages)
        EXPECT_NE(f.Err.find(m), std::string::npos) << m << "\nnot in:\n" << f.Err;
    // A successful run must not mention a failure anywhere on standard error.
    if (c.Status == 0) {
        EXPECT_EQ(f.Err.find("failed"), std::string::npos) << f.Err;
    }
    // No temporary file with the .corvale prefix may remain beside the maps or in the work
    // directory.
    for (const std::string& name : Listing(work / "maps"))
        EXPECT_FALSE(name.starts_with(".corvale")) << name;
    for (const std::string& name : Listing(work))
        EXPECT_FALSE(name.starts_with(".corvale")) << name;
    if (c.Check) c.Check(work, out, f);
}

// Each case runs as Program/MapsAreNeverDamagedAndFailuresShow.Run/ followed by the name CaseName
// makes from the case's Name.
INSTANTIATE_TEST_SUITE_P(Program, MapsAreNeverDamagedAndFailuresShow, testing::ValuesIn(SafetyCases()),
                         [](const testing::TestParamInfo<SafetyCase>& Case) {
                             return CaseName(Case.param.Name);
                         });

} // namespace
