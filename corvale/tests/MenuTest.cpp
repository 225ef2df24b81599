/*
 * Drives the text menu from piped keys and checks the settings it stores and the screen it draws.
 * MenuRun repeats the program's start-up over a temporary configuration file, and ScreenModel
 * replays the written output into a grid read by column and row. Most key strings end in "\r", the
 * Enter that ends the loop with Go. Waiting cuts the output at the last prompt, so checks see the
 * screen as it stood before the final key. kConfig takes the first-run values and overrides the
 * directories, the paths and the wad, so those values appear in the expected screens.
 */
#include "Menu.h"
#include "Config.h"
#include "ConfigFiles.h"
#include "Console.h"
#include "ScreenModel.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// "m<k>.map", built by appending (g++ 12 at -O3 warns wrongly about inserting in front of a string).
std::string NumberedMap(std::size_t K, const char* Ext = ".map") {
    // For example, K = 2 gives "m2.map". The Ext argument lets a test build "m2.map  " to compare
    // with an 8-wide screen field.
    std::string s = "m";
    s += std::to_string(K);
    s += Ext;
    return s;
}

std::string Str(const Strings& S) {
    return S.IsNull() ? "<null>" : std::string(S.String_, std::size_t(S.Length()));
}

// The cursor moves to row 21, column 21 before the prompt is written; Waiting searches for the
// last such prompt in the output.
const char* const kPrompt = "\x1b[21;21HEnter letter to toggle or <ENTER> to go. ";

// The texture wad starts switched on, so one "t" switches it off in the tests below.
const std::string kConfig = ConfigFileText(With(FirstRunValues(), {{"util_dir", "/q/tools"},
                                                                   {"output_dir", "/q/out"},
                                                                   {"project_path", "c:\\quake"},
                                                                   {"redirect_file", "c:\\quake\\output.txt"},
                                                                   {"tog_t", "1"},
                                                                   {"wad_file", "/q/gfx/base.wad"}}));

// The menu as the program starts it, over a configuration file and piped keys.
struct MenuRun {
    TestDir Dir;
    // The file lies inside Dir, so it goes when Dir goes; FailedSaveIsReported removes Dir early
    // to make saving fail.
    ConfigFile Cfg{Dir / "corvale.cfg"};
    std::istringstream Keys;
    std::ostringstream Out;
    std::unique_ptr<Console> Con;
    std::unique_ptr<Settings> S;
    std::unique_ptr<Menu> M;
    Menu::Result Result = Menu::Result::Quit;

    // The steps follow program start-up. The config is written before the Console and Menu exist,
    // and the Menu refers to the Settings, the config and the Console. The file is loaded only
    // into map 0 and shown, and then copied to every other map, so all maps start from the file's
    // values.
    explicit MenuRun(std::string KeysText, const std::vector<Strings>& Maps = {"e1m1.map"},
                     const std::string& Config = kConfig)
        : Keys(std::move(KeysText)) {
        WriteFile(Cfg.Path(), Config);
        Con = std::make_unique<Console>(Keys, Out);
        S = std::make_unique<Settings>(Maps.size());
        M = std::make_unique<Menu>(*S, Cfg, *Con, Maps);
        Con->ClrScr();
        Con->WriteAt(27, 1, "Corvale v1.1");
        M->DrawFixed();
        Cfg.Load(*S, 0);
        M->ShowValues();
        for (std::size_t k = 1; k < S->Maps.size(); ++k)
            S->Maps[k] = S->Maps[0];
    }
    // Returns *this so that a run can be built and looped in one expression.
    MenuRun& Run() {
        Result = M->Loop();
        return *this;
    }
    // The screen when the menu waited for its last key.
    ScreenModel Waiting() const {
        const std::string out = Out.str();
        const std::size_t at = out.rfind(kPrompt);
        // If no prompt was written, the screen is built from empty output.
        return ScreenModel(out.substr(0, at == std::string::npos ? 0 : at + std::string(kPrompt).size()));
    }
    // at() throws for a map index out of range instead of reading past the vector.
    MapSettings& Map(std::size_t k) { return S->Maps.at(k); }
};

// Count is in repetitions of Text, so with "═", which is several bytes, it gives Count screen
// columns.
std::string Repeat(const char* Text, int Count) {
    std::string s;
    for (int i = 0; i < Count; ++i)
        s += Text;
    return s;
}

TEST(Menu, StartScreen) {
    MenuRun run("\r");
    run.Run();
    EXPECT_EQ(run.Result, Menu::Result::Go);
    // The 25 expected rows are shown with trailing spaces trimmed; the marks for v, w and x come
    // from the first-run values.
    const std::string rows[] = {
        "                          Corvale v1.1",
        "",
        "     Current map: e1m1.map",
        " ╔" + Repeat("═", 44) + "╗  ╔" + Repeat("═", 24) + "╗",
        " ║                 QBsp Options               ║  ║      Light Options     ║",
        " ╟" + Repeat("─", 44) + "╢  ╟" + Repeat("─", 24) + "╢",
        " ║  a. [ ] Nojunc          e. [ ] Draw        ║  ║ h. [ ] Extra           ║",
        " ║  b. [ ] Nofill          f. [ ] OnlyEnts    ║  ║ i. [ ] Threads <124  > ║",
        " ║  c. [ ] Threads <124  > g. [ ] Verbose     ║  ╚" + Repeat("═", 24) + "╝",
        " ║  d. [ ] Proj <c:\\quake                   > ║  v. [X] Run Vis",
        " ╚" + Repeat("═", 44) + "╝  w. [X] Run Light",
        "                                                 x. [X] Delete .h1, .h2, .prt",
        "  S-Save as defaults ╔" + Repeat("═", 36) + "╗    and .pts files",
        "  R-Restore defaults ║             Vis Options            ║",
        "  Q-Quit now         ╟" + Repeat("─", 36) + "╢ ┌" + Repeat("─", 16) + "┐",
        "  N-Next map         ║ j. [ ] Level <4> 0-4  l. [ ] Fast  ║ │                │",
        "  P-Previous map     ║ k. [ ] V   m. [ ] Threads <124  >  ║ └" + Repeat("─", 16) + "┘",
        "  U-Utility directory╚" + Repeat("═", 36) + "╝",
        "  O-Output directory   z. [ ] Redirect screen output to file",
        "  T-Texture wad",
        "                    Enter letter to toggle or <ENTER> to go.",
        "  Using texture wad: /q/gfx/base.wad",
        "  Utility directory: /q/tools",
        "  Output directory: /q/out",
        "",
    };
    const ScreenModel screen = run.Waiting();
    for (int y = 1; y <= 25; ++y) {
        SCOPED_TRACE(y);
        std::string row = screen.RowText(y);
        // If a row is all spaces, find_last_not_of returns npos, and npos + 1 is 0, so the whole
        // row is erased and compares equal to "".
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, rows[y - 1]);
    }
}

TEST(Menu, FlagKeysDrawTheirMarks) {
    struct Case {
        std::string Keys; // switches the flag on
        bool MapSettings::*Flag;
        int X, Y;
    };
    // Letters work in either case. Letters that ask for a value (c, d, i, j, m) get "\r" to keep
    // the current value. X and Y locate the mark between the brackets. The off run presses the
    // letter once more.
    const Case cases[] = {
        {"a", &MapSettings::tog_a, 9, 7},     {"B", &MapSettings::tog_b, 9, 8},
        {"c\r", &MapSettings::tog_c, 9, 9},   {"D\r", &MapSettings::tog_d, 9, 10},
        {"e", &MapSettings::tog_e, 32, 7},    {"f", &MapSettings::tog_f, 32, 8},
        {"g", &MapSettings::tog_g, 32, 9},    {"h", &MapSettings::tog_h, 56, 7},
        {"I\r", &MapSettings::tog_i, 56, 8},  {"j\r", &MapSettings::tog_j, 28, 16},
        {"k", &MapSettings::tog_k, 28, 17},   {"L", &MapSettings::tog_l, 50, 16},
        {"m\r", &MapSettings::tog_m, 39, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        MenuRun on(c.Keys + "\r");
        on.Run();
        EXPECT_TRUE(on.Map(0).*c.Flag);
        EXPECT_EQ(on.Waiting().At(c.X, c.Y, 1), "X");
        MenuRun off(c.Keys + c.Keys.substr(0, 1) + "\r");
        off.Run();
        EXPECT_FALSE(off.Map(0).*c.Flag);
        EXPECT_EQ(off.Waiting().At(c.X, c.Y, 1), " ");
    }
    // v, w and x start on, so a single press must clear their marks.
    for (const auto& [key, x, y] : {std::tuple{'v', 54, 10}, {'W', 54, 11}, {'x', 54, 12}}) {
        SCOPED_TRACE(key);
        MenuRun off(std::string(1, key) + "\r");
        off.Run();
        EXPECT_EQ(off.Waiting().At(x, y, 1), " ");
    }
}

TEST(Menu, MovingBetweenMaps) {
    struct Case {
        int Maps;
        const char* Keys;
        std::size_t Index;
        const char* Message;
    };
    // n or N moves forward and p or P back. At either end the index stays, and "Last map" or
    // "First map" appears in the box at column 65, row 16. A move that succeeds leaves spaces
    // there.
    const Case cases[] = {
        {1, "n", 0, "Last map"},   {1, "N", 0, "Last map"},   {3, "N", 1, "        "},
        {3, "nN", 2, "Last map"},  {3, "n", 1, "        "},   {3, "nn", 2, "        "},
        {3, "nnn", 2, "Last map"}, {3, "NNN", 2, "Last map"}, {3, "p", 0, "First map"},
        {3, "P", 0, "First map"},  {3, "np", 0, "         "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Maps) + " maps, keys " + c.Keys);
        std::vector<Strings> maps;
        maps.reserve(std::size_t(c.Maps));
        // The maps are named m0.map, m1.map and so on, so the current map's name at column 19, row
        // 3 gives its index.
        for (int k = 0; k < c.Maps; ++k)
            maps.emplace_back(NumberedMap(std::size_t(k)).c_str());
        MenuRun run(std::string(c.Keys) + "\r", maps);
        run.Run();
        EXPECT_EQ(run.M->index, c.Index);
        const ScreenModel screen = run.Waiting();
        EXPECT_EQ(screen.At(65, 16, int(std::string(c.Message).size())), c.Message);
        EXPECT_EQ(screen.At(19, 3, 8), NumberedMap(c.Index, ".map  "));
    }
}

TEST(Menu, EachMapKeepsItsOwnSettings) {
    // Map 0 gets a and a count of 8, and then the menu moves to map 2. The screen must show map
    // 2's own values, and map 1 must not take map 0's.
    MenuRun run("ac 8\nnn", {"a.map", "b.map", "c.map"});
    run.Run();
    ScreenModel screen = run.Waiting();
    EXPECT_EQ(run.M->index, 2u);
    EXPECT_EQ(screen.At(9, 7, 1), " ");
    EXPECT_EQ(screen.At(21, 9, 5), "124  ");
    EXPECT_TRUE(run.Map(0).tog_a);
    EXPECT_EQ(run.Map(0).c1, 8);
    EXPECT_FALSE(run.Map(1).tog_a);
    EXPECT_EQ(run.Map(1).c1, 124);

    // With two maps, "npp" returns to map 0, and the last p only reports the first map, so map 0's
    // marks and count are drawn again.
    MenuRun back("ac 8\nnpp", {"a.map", "b.map"});
    back.Run();
    screen = back.Waiting();
    EXPECT_EQ(screen.At(9, 7, 1), "X");
    EXPECT_EQ(screen.At(9, 9, 1), "X");
    EXPECT_EQ(screen.At(21, 9, 5), "8    ");
}

TEST(Menu, ThreadCounts) {
    struct Case {
        const char* Name;
        const char* Keys;
        int c1, i1;
        const char* Field; // qbsp count field as shown when the menu waits again
    };
    // After c, the next key decides: Enter keeps the count, and another key starts reading one.
    // Text that is not a number keeps the old count and drops the rest of its line. Words left on
    // a line wait for the next prompt that reads typed input, so "9" becomes i1 in the fifth case.
    const Case cases[] = {
        {"Enter keeps", "c\r", 124, 124, "124  "},
        {"space clears and reads", "c 16\n", 16, 124, "16   "},
        {"zero is a count", "c 0\n", 0, 124, "0    "},
        {"not a number keeps the count and drops the line", "c abc 7\ni 5\n", 124, 5, "124  "},
        {"rest of the line goes to the next typed input", "c 8 9\ni ", 8, 9, "8    "},
        {"line ends are skipped before the number", "cx\n\n12\n", 12, 124, "12   "},
        {"switching off keeps the count", "c 3\nc", 3, 124, "3    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MenuRun run(std::string(c.Keys) + "\r");
        run.Run();
        EXPECT_EQ(run.Result, Menu::Result::Go);
        EXPECT_EQ(run.Map(0).c1, c.c1);
        EXPECT_EQ(run.Map(0).i1, c.i1);
        EXPECT_EQ(run.Waiting().At(21, 9, 5), c.Field);
    }
}

// After a typed read each field shows the value stored, as a redraw would show it; a word carried to
// the next prompt shows there when that prompt takes it.
TEST(Menu, FieldsShowWhatIsStored) {
    struct Field {
        int X, Y, Width;
        std::string Shown;
    };
    struct Case {
        const char* Name;
        const char* Keys;
        std::vector<Field> Fields;
        void (*Check)(MenuRun& Run);
    };
    // A Tab ends the first number. The control bytes 0x15 and 0x17 are dropped from the value. A
    // word left on the project path line is taken by the wad prompt. A 61-character path shows as
    // its first 44 characters plus "…".
    const Case cases[] = {
        {"a Tab ends the number; the rest is the next count",
         "cx1\t6\nix",
         {{21, 9, 5, "1    "}, {68, 8, 5, "6    "}},
         [](MenuRun& r) {
             EXPECT_EQ(r.Map(0).c1, 1);
             EXPECT_EQ(r.Map(0).i1, 6);
         }},
        {"control keys are no part of a value",
         "dxab\x15"
         "cd\x17\n",
         {{18, 10, 27, "abcd" + std::string(23, ' ')}},
         [](MenuRun& r) { EXPECT_EQ(Str(r.Map(0).ProjPath), "abcd"); }},
        {"a word carried to the wad prompt",
         "dx/p /w.wad\nttx",
         {{18, 10, 27, "/p" + std::string(25, ' ')}, {3, 22, 30, "Using texture wad: /w.wad     "}},
         [](MenuRun& r) { EXPECT_EQ(Str(r.Map(0).WadFile), "/w.wad"); }},
        {"a long value looks as after a redraw",
         "zx/"
         "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr\n",
         {{33, 20, 45, "/" + std::string(43, 'r') + "…"}},
         [](MenuRun& r) { EXPECT_EQ(Str(r.S->RedirectFile), "/" + std::string(60, 'r')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MenuRun run(std::string(c.Keys) + "\r");
        run.Run();
        const ScreenModel screen = run.Waiting();
        for (const Field& f : c.Fields)
            EXPECT_EQ(screen.At(f.X, f.Y, f.Width), f.Shown);
        c.Check(run);
    }
}

TEST(Menu, VisLevel) {
    struct Case {
        const char* Keys;
        int Level;
        const char* Shown;
    };
    // The level takes one digit from 0 to 4, and other digits are passed over, so "j793" gives 3.
    // Pressing j again switches the flag off but keeps the level.
    const Case cases[] = {{"j793", 3, "3"}, {"j\r", 4, "4"}, {"j7\r0", 0, "0"}, {"j3j", 3, "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        MenuRun run(std::string(c.Keys) + "\r");
        run.Run();
        EXPECT_EQ(run.Map(0).j1, c.Level);
        EXPECT_EQ(run.Waiting().At(38, 16, 1), c.Shown);
    }
}

TEST(Menu, ProjectPathAndDirectories) {
    // The project path keeps only "/my". "path" stays in the input and becomes the utility
    // directory when the u prompt reads it.
    MenuRun path("d /my path\nu\r");
    path.Run();
    EXPECT_TRUE(path.Map(0).tog_d);
    EXPECT_EQ(Str(path.Map(0).ProjPath), "/my");
    EXPECT_EQ(Str(path.S->UtilDir), "path");
    EXPECT_EQ(path.Waiting().At(22, 23, 8), "path    ");

    // Blank lines and leading spaces are skipped, and a trailing "/" or "\\" is dropped, so "
    // /new/tools/" becomes "/new/tools" and "/o\\" becomes "/o".
    MenuRun dirs("u\n\n  /new/tools/\no/o\\\r\r");
    dirs.Run();
    EXPECT_EQ(Str(dirs.S->UtilDir), "/new/tools");
    EXPECT_EQ(Str(dirs.S->OutputDir), "/o");
    const ScreenModel screen = dirs.Waiting();
    EXPECT_EQ(screen.At(3, 23, 32), "Utility directory: /new/tools   ");
    EXPECT_EQ(screen.At(3, 24, 32), "Output directory: /o            ");
}

TEST(Menu, TextureWad) {
    struct Case {
        const char* Keys;
        bool On;
        const char* Wad;
        const char* Line;
    };
    // The wad starts on, so one t switches it off and blanks the line. A second t switches it on
    // again, and then Enter keeps the old wad or a typed path replaces it. The line is cleared to
    // the old line's width.
    const Case cases[] = {
        {"t", false, "/q/gfx/base.wad", "                                  "},
        {"tt\r", true, "/q/gfx/base.wad", "Using texture wad: /q/gfx/base.wad"},
        {"ttx/q/other.wad\n", true, "/q/other.wad", "Using texture wad: /q/other.wad   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        MenuRun run(std::string(c.Keys) + "\r");
        run.Run();
        EXPECT_EQ(run.Map(0).tog_t, c.On);
        EXPECT_EQ(Str(run.Map(0).WadFile), c.Wad);
        EXPECT_EQ(run.Waiting().At(3, 22, 34), c.Line);
    }
}

TEST(Menu, Redirection) {
    // Redirection starts off. z switches it on and asks for the file, where Enter keeps the file
    // and a typed one replaces it. Pressing z again switches it off and blanks both the colon and
    // the file field.
    MenuRun keep("z\r\r");
    keep.Run();
    EXPECT_TRUE(keep.S->redir);
    ScreenModel screen = keep.Waiting();
    EXPECT_EQ(screen.At(24, 19, 38), "z. [X] Redirect screen output to file:");
    EXPECT_EQ(screen.At(33, 20, 21), "c:\\quake\\output.txt  ");

    MenuRun typed("z /q/log.txt\n\r");
    typed.Run();
    EXPECT_EQ(Str(typed.S->RedirectFile), "/q/log.txt");

    MenuRun off("z\rz\r");
    off.Run();
    EXPECT_FALSE(off.S->redir);
    screen = off.Waiting();
    EXPECT_EQ(screen.At(24, 19, 38), "z. [ ] Redirect screen output to file ");
    EXPECT_EQ(screen.At(33, 20, 21), std::string(21, ' '));
}

TEST(Menu, SaveAndRestore) {
    // On map 1, a and c are switched on and then s saves. The file holds map 1's flags as key and
    // value lines ending in CR LF, and map 0 stays unchanged.
    MenuRun save("nac\rs", {"a.map", "b.map"});
    save.Run();
    std::string file = ReadFile(save.Cfg.Path());
    EXPECT_NE(file.find("tog_a\r\n1\r\ntog_b\r\n0\r\ntog_c\r\n1\r\nqbsp_threads\r\n124\r\n"),
              std::string::npos);
    EXPECT_EQ(save.Waiting().At(62, 16, 16), " Configs saved. ");
    EXPECT_FALSE(save.Map(0).tog_a);

    // r reloads the saved defaults into the current map and resets redirection, but the output
    // directory typed before it stays "/x". The reloaded values are drawn again, and the status
    // box shows " Configs loaded ".
    MenuRun restore("aj2z\rho/x\nr\r", {"a.map"});
    restore.Run();
    const MapSettings& m = restore.Map(0);
    EXPECT_FALSE(m.tog_a);
    EXPECT_FALSE(m.tog_j);
    EXPECT_FALSE(m.tog_h);
    EXPECT_EQ(m.j1, 4);
    EXPECT_FALSE(restore.S->redir);
    EXPECT_EQ(Str(restore.S->OutputDir), "/x");
    const ScreenModel screen = restore.Waiting();
    EXPECT_EQ(screen.At(62, 16, 16), " Configs loaded ");
    EXPECT_EQ(screen.At(9, 7, 1), " ");
    EXPECT_EQ(screen.At(28, 16, 1), " ");
    EXPECT_EQ(screen.At(38, 16, 1), "4");
    EXPECT_EQ(screen.At(28, 19, 1), " ");
    EXPECT_EQ(screen.At(61, 19, 1), " ");
    EXPECT_EQ(screen.At(33, 20, 19), std::string(19, ' '));
    EXPECT_EQ(screen.At(21, 24, 2), "/x");
}

TEST(Menu, FailedSaveIsReported) {
    // The save key comes after Dir is removed, so writing the config file fails and the status box
    // reports it.
    MenuRun run("s");
    std::filesystem::remove_all(run.Dir.Path);
    run.Run();
    EXPECT_EQ(run.Waiting().At(62, 16, 16), " Save failed!   ");
}

TEST(Menu, QuitAndEndOfKeys) {
    // q or Q quits. Running out of keys quits too, even in the middle of the level prompt, as "j9"
    // shows. Each quit writes "Corvale aborted." at column 31, row 4, and leaves the cursor on row
    // 8.
    for (const char* keys : {"aq", "Q", "", "j9"}) {
        SCOPED_TRACE(keys);
        MenuRun run(keys);
        run.Run();
        EXPECT_EQ(run.Result, Menu::Result::Quit);
        const ScreenModel screen(run.Out.str());
        EXPECT_EQ(screen.At(31, 4, 16), "Corvale aborted.");
        EXPECT_EQ(screen.Row, 8);
    }
}

TEST(Menu, KeysOutsideTheTableDoNothing) {
    // Page Up, Up, F1, Home, End and Alt+a; then characters whose code point ends in a letter's byte.
    MenuRun run("\x1b[5~\x1b[A\x1bOP\x1b[H\x1b[F\x1b"
                "a#9 \t\x7f\xc5\xa1\xc5\xa3\xe2\x81\xb4\r");
    run.Run();
    MenuRun still("\r");
    still.Run();
    EXPECT_EQ(run.Waiting().Text(), still.Waiting().Text());
    EXPECT_EQ(ConfigText(*run.S, 0), ConfigText(*still.S, 0));
}

// Each field is cleared before a map with a shorter value is shown in it.
TEST(Menu, RedrawingAMapClearsEachField) {
    struct Case {
        const char* Name;
        const char* Keys; // give map 0 a long value, then go to map 1
        int X, Y, Width;
        std::string Shown; // map 1's field
    };
    // Map 0 gets a value longer than map 1's, and then n shows map 1. Its field must hold the
    // shorter value padded with spaces up to the field's end, with no leftover characters.
    const Case cases[] = {
        {"qbsp thread count", "c 12345\nn", 21, 9, 6, "124  >"},
        {"light thread count", "i 12345\nn", 68, 8, 6, "124  >"},
        {"vis thread count", "m 12345\nn", 51, 17, 6, "124  >"},
        {"project path", "d /a/much/longer/path\nn", 18, 10, 28, "c:\\quake" + std::string(19, ' ') + ">"},
        {"wad line", "tt/a/much/longer/name.wad\nn", 3, 22, 74,
         "Using texture wad: /q/gfx/base.wad" + std::string(40, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MenuRun run(std::string(c.Keys) + "\r", {"a.map", "b.map"});
        run.Run();
        EXPECT_EQ(run.Waiting().At(c.X, c.Y, c.Width), c.Shown);
    }
    // Map 1 without a wad: the wad line of map 0 goes.
    MenuRun off("ntpn\r", {"a.map", "b.map"});
    off.Run();
    EXPECT_EQ(off.Waiting().At(3, 22, 74), std::string(74, ' '));
    // Restoring the defaults redraws the fields too.
    MenuRun restore("i 12345\nm 12345\nd /a/much/longer/path\nttx/a/much/longer/name.wad\nr\r");
    restore.Run();
    const ScreenModel screen = restore.Waiting();
    EXPECT_EQ(screen.At(68, 8, 6), "124  >");
    EXPECT_EQ(screen.At(51, 17, 6), "124  >");
    EXPECT_EQ(screen.At(18, 10, 28), "c:\\quake" + std::string(19, ' ') + ">");
    EXPECT_EQ(screen.At(3, 22, 74), "Using texture wad: /q/gfx/base.wad" + std::string(40, ' '));
}

// Config files hold each key on its own line with the value on the next, and both lines end in CR
// LF. The value after the first "Key\r\n" is replaced up to the next CR. Key must appear in Text.
std::string ConfigWith(std::string Text, const char* Key, const std::string& Value) {
    const std::string key = std::string(Key) + "\r\n";
    const std::size_t at = Text.find(key) + key.size();
    return Text.replace(at, Text.find('\r', at) - at, Value);
}

TEST(Menu, LongValuesAreCutToTheirFields) {
    // Each value is longer than its screen field. Fields keep their width and end in "…": a count
    // of 1234567890 shows as "1234…" in five columns, and level 12 shows as "…" in one. The stored
    // values stay whole, and saving writes the file back unchanged.
    const std::string project(40, 'p'), output = "/" + std::string(139, 'o'),
                                        wad = "/" + std::string(79, 'w'),
                                        redirect = "/" + std::string(59, 'r');
    std::string config = kConfig;
    config = ConfigWith(config, "project_path", project);
    config = ConfigWith(config, "output_dir", output);
    config = ConfigWith(config, "qbsp_threads", "1234567890");
    config = ConfigWith(config, "vis_threads", "-2147483648");
    config = ConfigWith(config, "level", "12");
    config = ConfigWith(config, "wad_file", wad);
    config = ConfigWith(config, "redirect", "1");
    config = ConfigWith(config, "redirect_file", redirect);
    const std::string map = std::string(66, 'm') + ".map";
    MenuRun run("s\r", {Strings(map.c_str())}, config);
    run.Run();
    const ScreenModel screen = run.Waiting();
    EXPECT_EQ(screen.RowText(1), std::string(26, ' ') + "Corvale v1.1" + std::string(42, ' '));
    EXPECT_EQ(screen.At(6, 3, 62), "Current map: " + std::string(47, 'm') + "… ");
    EXPECT_EQ(screen.At(18, 10, 28), std::string(26, 'p') + "…>");
    EXPECT_EQ(screen.At(20, 9, 7), "<1234…>");
    EXPECT_EQ(screen.At(50, 17, 7), "<-214…>");
    EXPECT_EQ(screen.At(37, 16, 3), "<…>");
    EXPECT_EQ(screen.At(3, 22, 76), "Using texture wad: /" + std::string(53, 'w') + "…  ");
    EXPECT_EQ(screen.At(33, 20, 47), "/" + std::string(43, 'r') + "…  ");
    EXPECT_EQ(screen.At(3, 24, 75), "Output directory: /" + std::string(53, 'o') + "…  ");
    // The values themselves stay whole.
    EXPECT_EQ(Str(run.S->OutputDir), output);
    EXPECT_EQ(run.Map(0).c1, 1234567890);
    EXPECT_EQ(ReadFile(run.Cfg.Path()), config);

    // A long typed value is cut the same way when drawn, and nothing spills onto row 25.
    MenuRun typed("uo" + output + "\n\r");
    typed.Run();
    EXPECT_EQ(Str(typed.S->UtilDir), "o" + output);
    const ScreenModel afterTyping = typed.Waiting();
    EXPECT_EQ(afterTyping.At(3, 23, 76), "Utility directory: o/" + std::string(52, 'o') + "…  ");
    EXPECT_EQ(afterTyping.RowText(25), std::string(80, ' '));
}

TEST(Menu, EndOfInputAtATypedPromptQuits) {
    // The input ends inside each prompt that reads typed text, and every one must end the menu
    // with Quit and the aborted message.
    for (const char* keys : {"u", "o", "U  ", "d ", "tx", "z ", "c ", "i\t", "m "}) {
        SCOPED_TRACE(keys);
        MenuRun run(keys);
        run.Run();
        EXPECT_EQ(run.Result, Menu::Result::Quit);
        EXPECT_EQ(ScreenModel(run.Out.str()).At(31, 4, 16), "Corvale aborted.");
    }
}

TEST(Menu, RestoringFromAFileThatLacksKeysNamesThem) {
    std::string config = kConfig;
    config.erase(config.find("level\r\n4\r\n"), 10);
    config.erase(config.find("tog_x\r\n1\r\n"), 10);
    MenuRun run("x\r");
    WriteFile(run.Cfg.Path(), config);
    // restore loads the full kConfig at start-up. The lacking file is written only afterwards, so
    // only the r key reads it: x switches tog_x off, and r brings its default back on.
    MenuRun restore("xr\r");
    WriteFile(restore.Cfg.Path(), config);
    restore.Run();
    const ScreenModel screen = restore.Waiting();
    EXPECT_EQ(screen.At(1, 25, 80),
              FitToField(restore.Cfg.Path() + " lacks level, tog_x; their defaults are used.", 79) + " ");
    EXPECT_TRUE(restore.Map(0).tog_x);
    EXPECT_EQ(screen.At(54, 12, 1), "X");
    // A restore from a complete file leaves row 25 blank.
    MenuRun again("r\r");
    again.Run();
    EXPECT_EQ(again.Waiting().RowText(25), std::string(80, ' '));
}

} // namespace
