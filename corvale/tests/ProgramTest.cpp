#include "ScreenModel.h"
#include "StandInTools.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// "m<k>.map", built by appending (g++ 12 at -O3 warns wrongly about inserting in front of a string).
std::string NumberedMap(std::size_t K, const char* Ext = ".map")
{
    std::string s = "m";
    s += std::to_string(K);
    s += Ext;
    return s;
}

namespace fs = std::filesystem;

struct Finished {
    int Status = -1;
    std::string Out, Err;
};

// Runs the program in Dir with piped input, as a user would from a script.
Finished RunProgram(const fs::path& Dir, const std::vector<std::string>& Args, const std::string& Input)
{
    const TestDir io;
    WriteFile(io / "in", Input);
    std::vector<std::string> argv{CORVALE_EXE};
    argv.insert(argv.end(), Args.begin(), Args.end());
    std::vector<char*> raw;
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (io / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (io / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (io / "err").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, Dir.c_str());
    pid_t pid = 0;
    Finished f;
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        f.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    f.Out = ReadFile(io / "out");
    f.Err = ReadFile(io / "err");
    return f;
}

std::size_t Entries(const fs::path& Dir)
{
    return std::size_t(std::distance(fs::directory_iterator(Dir), {}));
}

TEST(Program, UsageWithoutMaps)
{
    TestDir dir;
    const Finished f = RunProgram(dir.Path, {}, "y\n");
    EXPECT_EQ(f.Status, 0);
    EXPECT_EQ(f.Out, "\n---CORVALE---\nUsage:  CORVALE [FILENAME.MAP FILENAME.MAP ...]\n");
    EXPECT_EQ(Entries(dir.Path), 0u);
}

TEST(Program, DecliningTheFileEndsWithStatusMinusOne)
{
    TestDir dir;
    const Finished f = RunProgram(dir.Path, {"e1m1.map"}, "N\n");
    EXPECT_EQ(f.Status, 255);
    EXPECT_EQ(Entries(dir.Path), 0u);
    EXPECT_EQ(f.Out.substr(0, 15), "\n---CORVALE---\n");
}

// First run, menu and run of two maps, all from piped input.
TEST(Program, FirstRunMenuAndRun)
{
    TestDir root;
    const fs::path work = root.Path / "work", tools = root.Path / "tools", out = root.Path / "out";
    fs::create_directories(work / "maps");
    fs::create_directories(out);
    WriteStandInTools(tools);
    WriteFile((work / "maps/a.map").string(), "{\n\"wad\" \"old.wad\"\n}\n");
    WriteFile((work / "maps/b.map").string(), "{\n\"wad\" \"old.wad\"\n}\n");

    const std::string typed = "y\n" + tools.string() + "/\n" + out.string() + "\ny\n/w/base.wad\n";
    const std::string keys = "ad\r" "n" "c 8\n" "w" "\r";
    const Finished f = RunProgram(work, {"maps/a.map", "maps/b.map"}, typed + keys);
    EXPECT_EQ(f.Status, 0) << f.Err;
    EXPECT_EQ(ReadFile((tools / "calls.log").string()),
              "qbsp [-nojunc] [-proj] [c:\\quake] [maps/a.map] [a.bsp]\nlight [a.bsp]\nvis [a.bsp]\n"
              "qbsp [-threads] [8] [maps/b.map] [b.bsp]\nvis [b.bsp]\n");
    EXPECT_EQ(ReadFile((work / "maps/b.map").string()), "{\n  \"wad\" \"/w/base.wad\"\n}\n");
    EXPECT_TRUE(fs::exists(out / "a.bsp"));
    EXPECT_TRUE(fs::exists(out / "b.bsp"));
    EXPECT_FALSE(fs::exists(work / "a.h1"));
    const std::string cfg = ReadFile((work / "corvale.cfg").string());
    EXPECT_EQ(cfg.substr(0, 10 + tools.string().size() + 2), "util_dir\r\n" + tools.string() + "\r\n");
    EXPECT_NE(f.Out.find("\nQbspLine: " + tools.string() + "/qbsp -threads 8 maps/b.map b.bsp\n"), std::string::npos);
}

TEST(Program, QuitRunsNothing)
{
    TestDir root;
    WriteStandInTools(root.Path / "tools");
    const std::string typed = "y\n" + (root.Path / "tools").string() + "\n/o\nn\n";
    for (const char* keys : {"aq", "", "Q"}) {
        SCOPED_TRACE(keys);
        const Finished f = RunProgram(root.Path, {"e1m1.map"}, typed + keys);
        EXPECT_EQ(f.Status, 255);
        EXPECT_EQ(ScreenModel(f.Out).At(31, 4, 16), "Corvale aborted.");
        EXPECT_FALSE(fs::exists(root.Path / "tools/calls.log"));
        fs::remove(root.Path / "corvale.cfg");
    }
}

TEST(Program, MoreThanThirtyMaps)
{
    TestDir root;
    const fs::path tools = root.Path / "tools";
    WriteStandInTools(tools);
    std::vector<std::string> maps;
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
        expected += std::string("qbsp ") + (k == 31 ? "[-nojunc] " : "") + "[" + NumberedMap(std::size_t(k)) + "] [" +
                    NumberedMap(std::size_t(k), ".bsp") + "]\n";
    EXPECT_EQ(ReadFile((tools / "calls.log").string()), expected);
}

} // namespace
