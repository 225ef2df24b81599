/*
 * Checks the launcher's format functions against fixed texts and bytes. The areas covered are
 * number parsing and printing, the corrections applied to typed fields, the game command line and
 * the fields it refuses, the settings, server, autoexec and config files, the server alias script,
 * pak directories and byte-for-byte text conversion. Many tests are tables of cases run in a loop
 * under SCOPED_TRACE, so a failure names its case. Several tests write a value and read it back,
 * or rewrite a file twice, to prove round trips and stable output. Others feed text holding
 * quotes, semicolons and line breaks and check that each line still holds one command.
 */
#include "LauncherFormats.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// Turns Qt text into std::string so gtest prints both sides of a failed comparison readably.
std::string S(const QString& text) {
    return text.toStdString();
}
std::string S(const QByteArray& bytes) {
    return bytes.toStdString();
}

TEST(Numbers, NumericValueAndNumberText) {
    // The rows expect NumericValue to read a leading number and ignore the rest. Leading blanks
    // are skipped, a blank inside the digits is dropped ("1 6" is 16), a second point ends the
    // number ("2.5.1" is 2.5), a sign alone or no digits gives 0, leading zeros are ignored, 400
    // nines clamp to the largest double, and a fraction too small for a double gives 0.
    const struct {
        std::string Text;
        double Value;
    } values[] = {
        {"8", 8},
        {"  12", 12},
        {"4.0", 4},
        {"4.00", 4},
        {"3.5", 3.5},
        {"-1", -1},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"1 - Normal", 1},
        {"2.5.1", 2.5},
        {"1 6", 16},
        {"57600.000000\"", 57600},
        {".5x", 0.5},
        {"-", 0},
        {"0760.000000", 760},
        {std::string(400, '9'), std::numeric_limits<double>::max()}, // beyond a double
        {"0." + std::string(400, '0') + "1", 0},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.Text);
        EXPECT_DOUBLE_EQ(NumericValue(QString::fromStdString(v.Text)), v.Value);
    }
    // NumberText is expected to print plain decimals with no exponent and no trailing zeros: -0.0
    // prints as 0 and 1e21 prints as all 22 digits.
    const struct {
        double Value;
        const char* Text;
    } texts[] = {
        {8, "8"},   {57600, "57600"},   {8.5, "8.5"},       {-0.0, "0"},
        {-3, "-3"}, {100000, "100000"}, {0.0001, "0.0001"}, {1e21, "1000000000000000000000"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(S(NumberText(t.Value)), t.Text) << t.Value;
    // The largest double is about 1.8e308, so its full decimal form has 309 digits and no point.
    EXPECT_EQ(NumberText(std::numeric_limits<double>::max()).size(), 309);
    EXPECT_EQ(RoundedValue(2.5), 2); // halves go to the even neighbour
    EXPECT_EQ(RoundedValue(3.5), 4);
    // A value far beyond int's range is expected to saturate at INT_MAX, not wrap.
    EXPECT_EQ(RoundedValue(1e300), std::numeric_limits<int>::max());
}

TEST(FieldCorrections, TextsAfterCorrection) {
    // Each row names a correction function, the text typed and the text the field should show
    // afterwards. For players, 0 or a non-number becomes 1 and 20 becomes 16, while an in-range
    // value keeps its text as typed, blank included. Memory below 8 or empty becomes 8. Speed
    // empty or 0 becomes 12. A whole skill within 0 to 3 gets its label, an out-of-range one
    // becomes "1 - Normal", and a fraction or a labelled text stays.
    const struct {
        QString (*Rule)(const QString&);
        const char* Name;
        const char* Typed;
        const char* Shown;
    } cases[] = {
        {PlayersCorrected, "players", "20", "16"},
        {PlayersCorrected, "players", "0", "1"},
        {PlayersCorrected, "players", "abc", "1"},
        {PlayersCorrected, "players", "16", "16"},
        {PlayersCorrected, "players", "8 ", "8 "},
        {QmemCorrected, "memory", "4", "8"},
        {QmemCorrected, "memory", "", "8"},
        {QmemCorrected, "memory", "14", "14"},
        {MspeedCorrected, "speed", "", "12"},
        {MspeedCorrected, "speed", "0", "12"},
        {MspeedCorrected, "speed", "5", "5"},
        {SkillChanged, "skill", "7", "1 - Normal"},
        {SkillChanged, "skill", "-1", "1 - Normal"},
        {SkillChanged, "skill", "2", "2 - Hard"},
        {SkillChanged, "skill", "", "0 - Easy"},
        {SkillChanged, "skill", "1.5", "1.5"},
        {SkillChanged, "skill", "3 - Nightmare", "3 - Nightmare"},
        {SkillLostFocus, "skill focus", "7", "7"},
        {SkillLostFocus, "skill focus", "3", "3 - Nightmare"},
        {LevelChanged, "level", "Start", "start"},
        {LevelChanged, "level", "START", "START"},
        {CutLevel, "cut", "e1m1: Slipgate Complex", "e1m1"},
        {CutLevel, "cut", "dm3 : The Abandoned Base", "dm3"},
        {CutLevel, "cut", "end : Shub -Niggurath 's Pit", "end"},
        {CutLevel, "cut", "E1M1", "E1M1"},
        {CutLevel, "cut", "e0m1", "e0m1"},
        // only a title after a blank or a colon goes: a name that begins like an entry is a map of its own
        {CutLevel, "cut", "dm15", "dm15"},
        {CutLevel, "cut", "startx", "startx"},
        {CutLevel, "cut", "start_e0", "start_e0"},
        {CutLevel, "cut", "dm3_remix", "dm3_remix"},
        {CutLevel, "cut", "e1m10", "e1m10"},
        {CutLevel, "cut", "endgame", "endgame"},
        {CutLevel, "cut", "e4m8: The Nameless City", "e4m8"},
        {CutLevel, "cut", "e1m1:", "e1m1"},
        {CutLevel, "cut", "e2m3 remade", "e2m3"},
        {CutLevel, "cut", "start : Introduction", "start"},
        {CutLevel, "cut", "start", "start"},
        {CutLevel, "cut", "end", "end"},
        {CutLevel, "cut", "dm6", "dm6"},
        {CutLevel, "cut", "my map", "my map"},
        {CutLevel, "cut", "mymap", "mymap"},
        {CutLevel, "cut", "e1", "e1"},
        {CutLevel, "cut", "", ""},
    };
    // From the rows, CutLevel drops the tail only after a name of the episode-map, dm, start or
    // end kind followed by a blank or colon. So "e2m3 remade" becomes e2m3, while "my map" and
    // "e1" stay whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " <" + c.Typed + ">");
        EXPECT_EQ(S(c.Rule(c.Typed)), c.Shown);
    }
}

TEST(FieldCorrections, ComPortChoice) {
    // Each row gives the port and IRQ before the choice and the port and IRQ the rule returns.
    const struct {
        const char* Port;
        const char* Irq;
        const char* NewPort;
        const char* NewIrq;
    } cases[] = {
        {"COM1", "3", "COM1", "4"}, {"COM2", "4", "COM2", "3"}, {"com3", "3", "COM3", "4"},
        {"COM4", "4", "COM4", "3"}, {"COM5", "7", "COM1", "7"}, {"COMX", "5", "COM1", "5"},
        {"", "5", "COM1", "5"},
    };
    // A known port in any case comes back upper-cased, with IRQ 4 for COM1 and COM3 and IRQ 3 for
    // COM2 and COM4. An unknown or empty port falls back to COM1 and keeps its IRQ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Port);
        const PortRule rule = ComPortChosen(c.Port, c.Irq);
        EXPECT_EQ(S(rule.Port), c.NewPort);
        EXPECT_EQ(S(rule.Irq), c.NewIrq);
    }
}

TEST(CommandLine, BuiltPieceByPiece) {
    const auto options = [](Connection type, const char* level, std::optional<QString> mod,
                            const char* qmem) {
        // Every case starts with one player; the cases below change Players where a server mode
        // needs more.
        LaunchOptions o;
        o.Type = type;
        o.Level = level;
        o.Mod = std::move(mod);
        o.Qmem = qmem;
        o.Players = "1";
        return o;
    };
    // A mod of *NONE* and no mod at all both leave -game out of the expected line.
    LaunchOptions single = options(Connection::Normal, "e1m1", QString("*NONE*"), "8");
    LaunchOptions ipx = options(Connection::IPX, "dm3", QString("ctf"), "16");
    // IPX is expected to add -noserial first, and a listen server to end with -listen, the player
    // count and the level.
    ipx.ListenServ = true;
    ipx.Teams = true;
    ipx.Players = "8";
    ipx.Nojoy = true;
    LaunchOptions internet = options(Connection::Internet, "end", std::nullopt, "12");
    internet.Dedicated = true;
    // With Deathmatch off, the expected line carries +coop 1 instead of +deathmatch 1.
    internet.Deathmatch = false;
    internet.Noexit = true;
    internet.Players = "4";
    internet.Nojoy = true;
    LaunchOptions both = options(Connection::Modem, "start", std::nullopt, "8");
    // With both server modes set, only -dedicated is expected, so Dedicated takes precedence over
    // ListenServ.
    both.ListenServ = both.Dedicated = true;
    const struct {
        // Text is the whole command line as shown to the user, ending in a blank. Args holds only
        // the arguments after the program, one per element. For Internet, Text starts with extra
        // words, including -mpath, that Args leaves out, so Args is not Text split at blanks.
        const char* Name;
        LaunchOptions Options;
        const char* Text;
        QStringList Args;
    } cases[] = {
        {"single", single, "quake.exe -winmem 8 -nojoy ", {"-winmem", "8", "-nojoy"}},
        {"ipx",
         ipx,
         "quake.exe -noserial -game ctf -winmem 16 +deathmatch 1 +teamplay 1 -listen 8 dm3 ",
         {"-noserial", "-game", "ctf", "-winmem", "16", "+deathmatch", "1", "+teamplay", "1", "-listen", "8",
          "dm3"}},
        {"internet",
         internet,
         "qlaunch quakeudp.dll quake.exe -mpath -winmem 12 +coop 1 +noexit 1 -dedicated 4 end ",
         {"-winmem", "12", "+coop", "1", "+noexit", "1", "-dedicated", "4", "end"}},
        {"both modes",
         both,
         "quake.exe -winmem 8 +deathmatch 1 -dedicated 1 start -nojoy ",
         {"-winmem", "8", "+deathmatch", "1", "-dedicated", "1", "start", "-nojoy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const CommandLine line = BuildCommandLine(c.Options);
        EXPECT_EQ(S(line.Text), c.Text);
        EXPECT_EQ(line.Args, c.Args);
    }
}

// The rows refuse memory, players, level or mod text holding blanks, tabs, line breaks, control
// characters, no-break spaces, quotes, semicolons, a plus anywhere or a leading dash. A dash or
// underscore inside a name passes, and so do non-ASCII letters. Memory and players pass as their
// value printed again, so " 016 " reaches the line as 16. An empty memory is refused.
TEST(CommandLine, OnlyWhatEachFieldMeansIsPassed) {
    // a listen server on dm3 with 8 players and 8 MB; each case changes one field
    const auto base = [] {
        LaunchOptions o;
        o.Level = "dm3";
        o.Qmem = "8";
        o.Players = "8";
        o.ListenServ = true;
        o.Nojoy = true;
        return o;
    };
    const QStringList tail = {"+deathmatch", "1", "-listen"};
    // A row either expects exact Args or names the one field whose text is refused, never both.
    const struct {
        const char* Name;
        std::function<void(LaunchOptions&)> Change;
        QStringList Args;                   // when passed
        std::optional<LaunchField> Refused; // else
    } cases[] = {
        {"memory typed with an option",
         [](LaunchOptions& o) { o.Qmem = "8 +echo PWNED"; },
         {},
         LaunchField::Qmem},
        {"memory with a command after it",
         [](LaunchOptions& o) { o.Qmem = "8;quit"; },
         {},
         LaunchField::Qmem},
        {"memory that is an option", [](LaunchOptions& o) { o.Qmem = "-8"; }, {}, LaunchField::Qmem},
        {"memory empty", [](LaunchOptions& o) { o.Qmem = ""; }, {}, LaunchField::Qmem},
        {"memory as its number", [](LaunchOptions& o) { o.Qmem = " 016 "; },
         QStringList{"-winmem", "16"} + tail + QStringList{"8", "dm3"}, std::nullopt},
        {"memory with a fraction", [](LaunchOptions& o) { o.Qmem = "8.5"; },
         QStringList{"-winmem", "8.5"} + tail + QStringList{"8", "dm3"}, std::nullopt},
        {"players typed with an option",
         [](LaunchOptions& o) { o.Players = "8 +echo PWNED"; },
         {},
         LaunchField::Players},
        {"players that are a command", [](LaunchOptions& o) { o.Players = "+8"; }, {}, LaunchField::Players},
        {"players as their number", [](LaunchOptions& o) { o.Players = "\t4 "; },
         QStringList{"-winmem", "8"} + tail + QStringList{"4", "dm3"}, std::nullopt},
        {"players not passed without a server mode",
         [](LaunchOptions& o) {
             // Without a server mode, neither the players nor the level is passed, so text that
             // would be refused elsewhere is not checked here.
             o.ListenServ = false;
             o.Players = "8 +echo PWNED";
             o.Level = "+echo PWNED";
         },
         {"-winmem", "8"},
         std::nullopt},
        {"level with an option",
         [](LaunchOptions& o) { o.Level = "mymap +echo PWNED"; },
         {},
         LaunchField::Level},
        {"level that is a command", [](LaunchOptions& o) { o.Level = "+echo"; }, {}, LaunchField::Level},
        {"level that is an option", [](LaunchOptions& o) { o.Level = "-dedicated"; }, {}, LaunchField::Level},
        {"level with a + inside", [](LaunchOptions& o) { o.Level = "dm3+quit"; }, {}, LaunchField::Level},
        {"level with a tab", [](LaunchOptions& o) { o.Level = "dm3\tx"; }, {}, LaunchField::Level},
        {"level with a line break", [](LaunchOptions& o) { o.Level = "dm3\nquit"; }, {}, LaunchField::Level},
        {"level with a control character",
         [](LaunchOptions& o) { o.Level = QString("dm3") + QChar(0x85); },
         {},
         LaunchField::Level},
        {"level with a no-break space",
         [](LaunchOptions& o) { o.Level = QString("dm3") + QChar(0xA0) + "x"; },
         {},
         LaunchField::Level},
        {"level with a quote", [](LaunchOptions& o) { o.Level = "dm3\"x"; }, {}, LaunchField::Level},
        {"level with a semicolon", [](LaunchOptions& o) { o.Level = "dm3;quit"; }, {}, LaunchField::Level},
        {"level with a dash and an underscore", [](LaunchOptions& o) { o.Level = "my_map-2"; },
         QStringList{"-winmem", "8"} + tail + QStringList{"8", "my_map-2"}, std::nullopt},
        {"level of letters not ASCII", [](LaunchOptions& o) { o.Level = QString::fromUtf8("caf\xc3\xa9"); },
         QStringList{"-winmem", "8"} + tail + QStringList{"8", QString::fromUtf8("caf\xc3\xa9")},
         std::nullopt},
        {"mod with a blank", [](LaunchOptions& o) { o.Mod = QString("my mod"); }, {}, LaunchField::Mod},
        {"mod holding a command",
         [](LaunchOptions& o) { o.Mod = QString("ctf +echo PWNED"); },
         {},
         LaunchField::Mod},
        {"mod that is an option", [](LaunchOptions& o) { o.Mod = QString("-listen"); }, {}, LaunchField::Mod},
        {"mod that is a command", [](LaunchOptions& o) { o.Mod = QString("+exec"); }, {}, LaunchField::Mod},
        {"mod of a common name", [](LaunchOptions& o) { o.Mod = QString("hipnotic"); },
         QStringList{"-game", "hipnotic", "-winmem", "8"} + tail + QStringList{"8", "dm3"}, std::nullopt},
        {"mod with a dash", [](LaunchOptions& o) { o.Mod = QString("my_mod-2"); },
         QStringList{"-game", "my_mod-2", "-winmem", "8"} + tail + QStringList{"8", "dm3"}, std::nullopt},
        {"no mod", [](LaunchOptions& o) { o.Mod = QString("*NONE*"); },
         QStringList{"-winmem", "8"} + tail + QStringList{"8", "dm3"}, std::nullopt},
    };
    // Each case starts from a fresh base, so no change carries over into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LaunchOptions o = base();
        c.Change(o);
        const CommandLine line = BuildCommandLine(o);
        if (c.Refused) {
            // ASSERT ends the whole test, not just this case, before Refused is dereferenced
            // below.
            ASSERT_TRUE(line.Refused.has_value());
            EXPECT_EQ(line.Refused->Field, *c.Refused);
            EXPECT_FALSE(line.Refused->Reason.isEmpty());
            // A refusal must leave both Args and Text empty, so no partial line is left to launch.
            EXPECT_TRUE(line.Args.isEmpty());
            EXPECT_TRUE(line.Text.isEmpty());
        } else {
            // gtest builds the message only when the check fails, and then Refused holds a value,
            // so the dereference never reaches an empty optional.
            EXPECT_FALSE(line.Refused.has_value()) << S(line.Refused->Reason);
            EXPECT_EQ(line.Args, c.Args);
            // Text must be the program name, the arguments joined by single blanks, and one
            // trailing blank.
            EXPECT_EQ(S(line.Text), S("quake.exe " + c.Args.join(' ') + ' '));
        }
    }
}

TEST(SettingsFile, WrittenBytes) {
    // The expected bytes are a quoted version line, then the fields with numbers bare and texts
    // quoted, each line ending in CR LF; the lone backslash is written inside its quotes with no
    // escaping.
    LauncherSettings settings{1, 0, "8", "C:\\QUAKE", "\\"};
    EXPECT_EQ(S(SettingsFileText(settings)), "\"4.0\"\r\n1,0,\"8\",\"C:\\QUAKE\",\"\\\"\r\n");
}

// Items are expected to split at commas and line ends. A quoted item keeps its commas and blanks,
// blanks around a bare item are dropped, text after a closing quote up to the next comma is
// dropped, and an unclosed quote runs to the end of the data.
TEST(SettingsFile, QuotedListItems) {
    const struct {
        const char* Data;
        QStringList Items;
    } cases[] = {
        {"\"4.0\"\r\n1,0,\"8\",\"/games/quake\",\"\\\"\r\n", {"4.0", "1", "0", "8", "/games/quake", "\\"}},
        {"4\n 1 , 0 ,\"a, b\",\"x\"junk,\"k\"", {"4", "1", "0", "a, b", "x", "k"}},
        {"\"4.0\"\r\n1,0,\"8", {"4.0", "1", "0", "8"}},
        {"", {}},
        {"\"unterminated", {"unterminated"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Data);
        EXPECT_EQ(QuotedListItems(c.Data), c.Items);
    }
}

TEST(SettingsFile, TextsComeBackAsWritten) {
    const struct {
        const char* Text;
        const char* Written; // the item as it stands in the file
    } cases[] = {
        {"\\", "\"\\\""},
        {"x\";quit;\"", "x\";quit;\""},     // read bare from a hand-edited file: written back bare
        {"\xc2\xa0\"x\"", "\xc2\xa0\"x\""}, // only blanks around a bare item are dropped when it is read
        {"a, b", "\"a, b\""},
        {" blanks ", "\" blanks \""},
        {"", "\"\""},
        {"a\"b,c", "\"a\"b,c\""}, // no form holds it: written in quotes as always
    };
    // Each row puts its text in the last field, the one the key takes, so its written form sits
    // between the last comma and the final CR LF.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const LauncherSettings settings{1, 0, "8", "/games/quake", QString::fromUtf8(c.Text)};
        const QByteArray data = SettingsFileText(settings);
        EXPECT_TRUE(data.endsWith(QByteArray(",") + c.Written + "\r\n")) << data.toStdString();
        LauncherSettings read;
        // ASSERT ends the test at the first row whose written file does not read back as usable.
        ASSERT_EQ(ReadSettings(data, read), SettingsState::Usable);
        // The equality check is skipped for that one row, whose read-back text cannot match.
        if (QByteArray(c.Text) != "a\"b,c") {
            EXPECT_EQ(read, settings);
        }
    }
}

TEST(ServerFile, RoundTripKeepsEveryField) {
    // ServerArray is used as 20 slots, indices 0 to 19. Each slot is written as five CR LF lines
    // in the order of the record's initializer, with the connection type after a blank, so 20
    // slots give the 100 line ends checked below.
    ServerArray servers;
    for (ServerRecord& slot : servers) {
        MakeSlotFree(slot);
        // Port is set so that free slots equal the record the parser builds for a free slot, whose
        // port is 26000.
        slot.Port = "26000";
    }
    servers[0] = {"10.0.0.1", "Fast, low ping", "ctf", "27500", 1};
    servers[5] = {"  spaced host  ", "", "", "26000", 3};
    // A port that is not a number, a quoted description and a mod of -CMod- must all come back
    // unchanged.
    servers[19] = {"555-1234", "modem \"friend\"", "-CMod-", "x", 2};
    const QByteArray text = ServerFileText(servers);
    EXPECT_EQ(text.count("\r\n"), 100);
    EXPECT_TRUE(text.startsWith("10.0.0.1\r\nFast, low ping\r\nctf\r\n27500\r\n 1\r\n-Empty-\r\n"));
    EXPECT_EQ(ParseServerFile(text), servers);
}

TEST(ServerFile, ReadingRules) {
    QByteArray data = "-Empty-\nsome desc\nsome mod\n27000\n 2\n"; // LF alone is accepted too
    data += "host\r\ndesc\r\nmod\r\n26001\r\n 3\r\n";
    data += "other\r\nd\r\nm\r\np\r\n 99999\r\n";
    data += "cut\r\nshort\r\n";
    const ServerArray servers = ParseServerFile(data);
    // A slot whose address is -Empty- reads as the free record, whatever its other four lines
    // hold, and a lone LF is accepted as a line end.
    EXPECT_EQ(servers[0], (ServerRecord{"-Empty-", "-Desc-", "-CMod-", "26000", 0}));
    EXPECT_EQ(servers[1], (ServerRecord{"host", "desc", "mod", "26001", 3}));
    EXPECT_EQ(servers[2].ConnType, 0); // outside the 16-bit range
    // A slot cut short, and every slot past the end of the data, read as free.
    EXPECT_EQ(servers[3], (ServerRecord{"-Empty-", "-Desc-", "-CMod-", "26000", 0}));
    EXPECT_EQ(servers[19], (ServerRecord{"-Empty-", "-Desc-", "-CMod-", "26000", 0}));
}

AutoexecValues NormalGame() {
    // The values of a plain game: start map, normal skill, speed 12 and a backslash as the
    // quick-connect key.
    AutoexecValues v;
    v.Level = "start";
    v.Skill = "1 - Normal";
    v.Mspeed = "12";
    v.BindKey = "\\";
    return v;
}

// The banner written after the settings and extra lines and before any quick-connect lines. Its
// mixed-case EcHo lets the reader drop these lines while it keeps the user's own echo lines.
const QStringList kEchoes = {"EcHo \" \"",
                             "EcHo \"     Thankyou for using OSTREL!\"",
                             "EcHo \"     Ostrel, the game launcher\"",
                             "EcHo \"     Free to use and to pass on\"",
                             "EcHo \" \"",
                             "EcHo \" \""};

// Splits a CR LF file into lines, checks that the file ends with a line end, and drops the empty
// piece after it. fromLatin1 keeps one character per byte.
QStringList Lines(const QByteArray& data) {
    QStringList lines = QString::fromLatin1(data).split("\r\n");
    EXPECT_EQ(lines.last(), "");
    lines.removeLast();
    return lines;
}

TEST(Autoexec, WrittenLines) {
    AutoexecValues internet = NormalGame();
    internet.QuickConnect = true;
    AutoexecValues modem = NormalGame();
    modem.Modem = true;
    modem.ComPort = "COM2";
    modem.Irq = "3";
    modem.Baud = "57600";
    modem.Skill = "3 - Nightmare";
    modem.Mlook = true;
    modem.CdAuto = true;
    modem.Crosshairs = 0;
    modem.ExtraLines = {"bind t +forward", "echo hello"};
    AutoexecValues odd = NormalGame();
    odd.Skill = "";
    odd.Modem = true;
    odd.ComPort = "COM9";
    odd.Level = "e1m1: Slipgate Complex";
    // head is the start for normal skill, which gets no skill line; any other skill, even empty,
    // gets "skill" and its number. The map line takes the level as given, with no title cut.
    const QStringList head = {"map start", "cd off", "crosshair 1", "sensitivity 12"};
    const struct {
        const char* Name;
        AutoexecValues Values;
        QStringList Lines;
    } cases[] = {
        {"normal", NormalGame(), head + kEchoes},
        {"internet", internet,
         head + kEchoes +
             QStringList{"EcHo \"For a quick connect to IP list\"", "EcHo \"hit the \\ Key..\"",
                         "exec OSTREL.SCR"}},
        {"modem", modem,
         QStringList{"skill 3", "map start", "cd on", "+mlook", "crosshair 0", "sensitivity 12",
                     "com1 port 760", "com1 irq 3", "com1 baud 57600", "com1 modem", "com1 enable",
                     "bind t +forward", "echo hello"} +
             kEchoes},
        {"odd", odd,
         QStringList{"skill ", "map e1m1: Slipgate Complex", "cd off", "crosshair 1", "sensitivity 12",
                     "com1 port ", "com1 irq ", "com1 baud ", "com1 modem", "com1 enable"} +
             kEchoes},
    };
    // The modem row expects COM2 written as port 760, the com1 lines after the view settings, and
    // the extra lines before the banner; the odd row writes an empty port for COM9 and empty IRQ
    // and baud.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Lines(AutoexecText(c.Values)), c.Lines);
    }
    AutoexecValues named = NormalGame();
    named.Level = QString::fromUtf8("caf\xc3\xa9"); // a map file found on disk
    EXPECT_TRUE(AutoexecText(named).startsWith("map caf\xc3\xa9\r\n"));
}

TEST(Autoexec, ReadingTakesOnlyItsOwnLines) {
    // The data mixes CR LF, a lone CR and a lone LF as line ends. A bare skill reads as 0, and cd
    // offx, not being cd off, reads as CD on. The banner, exec, clear, connect and com lines are
    // dropped, and only the two unknown lines stay, in order.
    const AutoexecRead read = ParseAutoexec(
        "echo hello\r\nEcHo \"x\"\r\nbind t +forward\r\nconnect 1.2.3.4\r\n+mlook\r\ncrosshair 0\r"
        "sensitivity 7.5\r\nskill\r\ncd offx\r\nexec ostrel.scr\r\nclear\r\nmap e1m1\r\ncom1 irq 3\nport 1\r\n\r\n");
    EXPECT_TRUE(read.Mlook);
    EXPECT_EQ(read.Crosshairs, 0);
    EXPECT_EQ(read.Mspeed, QString("7.5"));
    EXPECT_EQ(read.Skill, QString("0"));
    EXPECT_EQ(read.CdAuto, 1);
    EXPECT_EQ(read.Level, QString("e1m1"));
    EXPECT_EQ(read.ExtraLines, (QStringList{"echo hello", "bind t +forward"}));

    // the server's mode as the launcher writes it is its own; other values are the user's
    EXPECT_EQ(ParseAutoexec("coop 1\r\ndeathmatch 1\r\nteamplay 1\r\nnoexit 1\r\nmap e1m1\r\ndeathmatch 2\r\n"
                            "teamplay 2\r\ncoop 0\r\n")
                  .ExtraLines,
              (QStringList{"deathmatch 2", "teamplay 2", "coop 0"}));

    // With no crosshair or map line those stay unset, while an absent +mlook reads as false and cd
    // off as 0.
    const AutoexecRead none = ParseAutoexec("cd off\r\nskill 3\r\n");
    EXPECT_FALSE(none.Mlook);
    EXPECT_FALSE(none.Crosshairs.has_value());
    EXPECT_FALSE(none.Level.has_value());
    EXPECT_EQ(none.CdAuto, 0);
    EXPECT_EQ(none.Skill, QString("3"));
}

TEST(Autoexec, WrittenValuesReadBack) {
    AutoexecValues v = NormalGame();
    v.Skill = "2 - Hard";
    v.Mspeed = "9.5";
    v.Mlook = true;
    v.CdAuto = true;
    v.Crosshairs = 0;
    v.Modem = true;
    v.ComPort = "COM3";
    v.QuickConnect = true;
    v.ExtraLines = {"bind t +forward", "echo hi", "volume 0.5"};
    // Skill comes back as its number without the label, and the extra lines come back exactly,
    // though the written file also holds com and quick-connect lines.
    const AutoexecRead read = ParseAutoexec(AutoexecText(v));
    EXPECT_TRUE(read.Mlook);
    EXPECT_EQ(read.Crosshairs, 0);
    EXPECT_EQ(read.Mspeed, QString("9.5"));
    EXPECT_EQ(read.Skill, QString("2"));
    EXPECT_EQ(read.CdAuto, 1);
    EXPECT_EQ(read.ExtraLines, v.ExtraLines);
}

ConfigValues SetupValues() {
    // Fields in order: clear, hang-up and init strings, dial string, baud, player name, IRQ and
    // COM port.
    return {"ATZ", "ATH", "AT&F", "ATDP", "57600", "Ranger", "3", "COM2"};
}

// Each known line is expected to get its new value in place, in the file's number form with six
// decimals, and the dial string's last letter becomes the dial type. Other lines stay where they
// are, empty lines go, and every line, the unended last one included, ends in one CR LF.
TEST(Config, RewriteReplacesOwnLinesAndKeepsTheRest) {
    const QByteArray old =
        "bind \"w\" \"+forward\"\r\n_config_com_port \"1016.000000\"\r\n\r\nx\r\n_cl_name \"player\"\r\n"
        "_config_modem_dialtype \"T\"\r\n_config_modem_clear \"ATZ\"\r\n_config_modem_hangup \"AT H\"\r\n"
        "_config_modem_init \"\"\r\n_config_com_baud \"9600.000000\"\r\n_config_com_irq \"4.000000\"\r\n"
        "volume \"0.7\"\r\n\n\r\r\nab";
    const QByteArray expected =
        "bind \"w\" \"+forward\"\r\n_config_com_port \"0760.000000\"\r\nx\r\n_cl_name \"Ranger\"\r\n"
        "_config_modem_dialtype \"P\"\r\n_config_modem_clear \"ATZ\"\r\n_config_modem_hangup \"ATH\"\r\n"
        "_config_modem_init \"AT&F\"\r\n_config_com_baud \"57600.000000\"\r\n_config_com_irq \"3.000000\"\r\n"
        "volume \"0.7\"\r\nab\r\n";
    EXPECT_EQ(S(RewriteConfig(old, SetupValues())), S(expected));
}

// Only the Handle differs from the start values: a file without the modem lines gets none.
ConfigValues NamedValues() {
    ConfigValues v = StartConfigValues();
    v.PlayerName = "Ranger";
    return v;
}

// An empty dial string keeps the dial type line, and an unknown COM7 keeps the port line, as they
// stand; only their line ends change.
TEST(Config, RewriteSkipsEmptyDialStringAndUnknownPort) {
    ConfigValues v = StartConfigValues();
    v.DialString = "";
    v.ComPort = "COM7";
    const QByteArray old = "_config_modem_dialtype \"T\"\n_config_com_port \"1000.000000\"\n";
    EXPECT_EQ(S(RewriteConfig(old, v)),
              "_config_modem_dialtype \"T\"\r\n_config_com_port \"1000.000000\"\r\n");
}

// A setting the file has no line for is added at its end, where the value is not the start value that a start
// without the line shows; the rest of the file is rewritten as always.
TEST(Config, RewriteAddsTheLinesAFileLacks) {
    ConfigValues modem = NamedValues();
    modem.ComPort = "COM4";
    modem.DialString = "ATDP";
    modem.Irq = "5";
    ConfigValues unwritable = NamedValues();
    unwritable.ComPort = "COM7";
    unwritable.DialString = "";
    // Each row gives the old file, the values typed and the file expected after the rewrite.
    const struct {
        const char* Name;
        QByteArray Old;
        ConfigValues Values;
        QByteArray Rewritten;
    } cases[] = {
        {"CR LF file", "bind \"w\" \"+forward\"\r\nvolume \"0.7\"\r\n", NamedValues(),
         "bind \"w\" \"+forward\"\r\nvolume \"0.7\"\r\n_cl_name \"Ranger\"\r\n"},
        {"LF file", "bind \"w\" \"+forward\"\nvolume \"0.7\"\n", NamedValues(),
         "bind \"w\" \"+forward\"\r\nvolume \"0.7\"\r\n_cl_name \"Ranger\"\r\n"},
        {"no line end at its end", "volume \"0.7\"", NamedValues(),
         "volume \"0.7\"\r\n_cl_name \"Ranger\"\r\n"},
        {"empty file", "", NamedValues(), "_cl_name \"Ranger\"\r\n"},
        {"name there, modem lines not", "_cl_name \"old\"\n", modem,
         "_cl_name \"Ranger\"\r\n_config_modem_dialtype \"P\"\r\n_config_com_irq \"5.000000\"\r\n"
         "_config_com_port \"0744.000000\"\r\n"},
        {"start values", "volume \"0.7\"\n", StartConfigValues(), "volume \"0.7\"\r\n"},
        {"no value to write", "volume \"0.7\"\n", unwritable, "volume \"0.7\"\r\n_cl_name \"Ranger\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray rewritten = RewriteConfig(c.Old, c.Values);
        EXPECT_EQ(S(rewritten), S(c.Rewritten));
        // A second rewrite with the same values must change nothing.
        EXPECT_EQ(RewriteConfig(rewritten, c.Values), rewritten);
        // what the next start shows: the values typed, but for those with no line to write
        ConfigValues shown = c.Values;
        // COM7 and an empty dial string have no line to write, so the next start shows the start
        // values for them, which these rows give as COM1 and ATDT.
        if (c.Values.ComPort == "COM7") {
            shown.ComPort = "COM1";
            shown.DialString = "ATDT";
        }
        // Reading the rewritten file over the start values and correcting the typed values by its
        // lines must give the same result.
        EXPECT_EQ(ConfigValuesRead(StartConfigValues(), ParseConfig(rewritten)), shown);
        EXPECT_EQ(ConfigValuesWithLines(c.Values, rewritten), shown);
    }
}

TEST(Config, RewriteEndsEveryLineWithOneCrLf) {
    // a Linux engine writes LF line ends; no kept line may come back followed by a line holding only CR
    const struct {
        const char* Name;
        const char* LineEnd;
    } ends[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.Name);
        const QByteArray end = e.LineEnd;
        // Each old file holds an empty line and has no line end after last. The rewrite must drop
        // the empty line, replace the name line in place and end last with CR LF.
        const QByteArray old =
            "bind \"w\" \"+forward\"" + end + end + "_cl_name \"old\"" + end + "x" + end + "last";
        EXPECT_EQ(S(RewriteConfig(old, NamedValues())),
                  "bind \"w\" \"+forward\"\r\n_cl_name \"Ranger\"\r\nx\r\nlast\r\n");
    }
}

TEST(Config, RewriteOfALineWithoutValueStaysOneLine) {
    // A key without a value is replaced by one whole key-and-value line, not followed by a second
    // line.
    EXPECT_EQ(S(RewriteConfig("_cl_name\r\n", NamedValues())), "_cl_name \"Ranger\"\r\n");
}

TEST(Config, RewrittenFileReadsBackAndIsStable) {
    const QByteArray old = "_config_com_port \"1016.000000\"\r\n_cl_name \"player\"\r\nkeep \"me\"\r\n"
                           "_config_modem_dialtype \"T\"\r\n_config_com_baud \"9600.000000\"\r\n"
                           "_config_com_irq \"4.000000\"\r\n_config_modem_init \"ATZ\"\r\n"
                           "_config_modem_hangup \"ATH\"\r\n_config_modem_clear \"ATZ\"\r\n";
    // Rewriting the rewrite must be a no-op, and each field must read back as the value written,
    // the dial string being rebuilt from its type letter.
    const QByteArray once = RewriteConfig(old, SetupValues());
    EXPECT_EQ(RewriteConfig(once, SetupValues()), once);
    const ConfigRead read = ParseConfig(once);
    const ConfigValues v = SetupValues();
    EXPECT_EQ(read.ClrString, v.ClrString);
    EXPECT_EQ(read.HangupString, v.HangupString);
    EXPECT_EQ(read.InitString, v.InitString);
    EXPECT_EQ(read.DialString, v.DialString);
    EXPECT_EQ(read.Baud, v.Baud);
    EXPECT_EQ(read.PlayerName, v.PlayerName);
    EXPECT_EQ(read.Irq, v.Irq);
    EXPECT_EQ(read.ComPort, v.ComPort);
}

TEST(Config, ReadingShortAndOddLines) {
    // A key without a value reads as an empty name, dial string ATD, port COM1 or baud 0, and a
    // port number that matches no COM port also reads as COM1.
    const struct {
        const char* Line;
        // Points at the ConfigRead member the line is expected to fill.
        std::optional<QString> ConfigRead::*Field;
        const char* Value;
    } cases[] = {
        {"_cl_name", &ConfigRead::PlayerName, ""},
        {"_cl_name \"\"", &ConfigRead::PlayerName, ""},
        {"_config_modem_dialtype \"P\"", &ConfigRead::DialString, "ATDP"},
        {"_config_modem_dialtype", &ConfigRead::DialString, "ATD"},
        {"_config_com_port \"0744.000000\"", &ConfigRead::ComPort, "COM4"},
        {"_config_com_port \"1001.000000\"", &ConfigRead::ComPort, "COM1"},
        {"_config_com_port", &ConfigRead::ComPort, "COM1"},
        {"_config_com_baud", &ConfigRead::Baud, "0"},
        {"_config_com_irq \"7.000000\"", &ConfigRead::Irq, "7"},
        {"_config_modem_clear \"AT&F1\"", &ConfigRead::ClrString, "AT&F1"},
        // the value as the game's console reads the line: the quoted text, else the first word
        {"_cl_name Ranger", &ConfigRead::PlayerName, "Ranger"},
        {"_cl_name \t Ranger  ", &ConfigRead::PlayerName, "Ranger"},
        {"_cl_name \"Ranger\" // my name", &ConfigRead::PlayerName, "Ranger"},
        {"_cl_name Ranger // my name", &ConfigRead::PlayerName, "Ranger"},
        {"_cl_name Ran//ger", &ConfigRead::PlayerName, "Ran"},
        {"_cl_name Ran;ger", &ConfigRead::PlayerName, "Ran"},
        {"_cl_name Ran:ger", &ConfigRead::PlayerName, "Ran"},
        {"_cl_name \"Ran // ger; x\" y", &ConfigRead::PlayerName, "Ran // ger; x"},
        {"_cl_name \"Ranger", &ConfigRead::PlayerName, "Ranger"},
        {"_config_modem_init ATZ // modem", &ConfigRead::InitString, "ATZ"},
        {"_config_modem_dialtype P", &ConfigRead::DialString, "ATDP"},
        {"_config_com_baud 57600", &ConfigRead::Baud, "57600"},
        {"_config_com_baud \"57600.000000\" // fast", &ConfigRead::Baud, "57600"},
        {"_config_com_irq 7", &ConfigRead::Irq, "7"},
        {"_config_com_port 760", &ConfigRead::ComPort, "COM2"},
        {"_config_com_port \"1000\"", &ConfigRead::ComPort, "COM3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // Comparing the optional with a QString fails when the field is unset, so the line must
        // fill it.
        EXPECT_EQ(ParseConfig(c.Line).*c.Field, QString(c.Value));
        // a value the player did not change is written back as it was read: the line stays as it is
        const QByteArray line = c.Line;
        EXPECT_EQ(S(RewriteConfig(line, ConfigValuesRead(StartConfigValues(), ParseConfig(line)))),
                  S(line + "\r\n"));
    }
    // Only the exact lower-case key counts: neither a different key nor _CL_NAME sets the name.
    EXPECT_FALSE(ParseConfig("name \"x\"\r\n_CL_NAME \"y\"").PlayerName.has_value());
}

ServerArray FreeSlots() {
    // Every slot is freed and given port 26000, the port the selection lines below treat as
    // needing no port line.
    ServerArray servers;
    for (ServerRecord& slot : servers) {
        MakeSlotFree(slot);
        slot.Port = "26000";
    }
    return servers;
}

TEST(ServerScript, LinesForUsedSlots) {
    ServerArray servers = FreeSlots();
    servers[0] = {"1.2.3.4", "Home", "", "26000", 1};
    servers[2] = {"host.example", "", "", "27500", 1};
    // Each used slot n, counted from 1, gets an alias of the key and n that sets the port and
    // connects, and an alias $n that echoes its details. Then the key's own alias clears,
    // disconnects and runs every $n, and the key is bound to it. Last come the port and connect
    // lines of the selected slot, 0-based index 2 here.
    const QStringList expected = {
        "alias \\1 \"port 26000;connect 1.2.3.4\"",
        "alias $1 \"echo \\1 Server:1.2.3.4-26000;echo Description Home;echo;\"",
        "alias \\3 \"port 27500;connect host.example\"",
        "alias $3 \"echo \\3 Server:host.example-27500;echo Description ;echo;\"",
        "alias \\ \"clear;disconnect;$1;$3;\"",
        "bind \\ \"\\\"",
        "port 27500",
        "connect host.example ",
    };
    EXPECT_EQ(Lines(ServerScriptText(servers, "\\", 2)), expected);
}

TEST(ServerScript, SelectionAndNumbering) {
    ServerArray servers = FreeSlots();
    servers[9] = {"a", "d", "", "026000", 1};
    servers[19] = {"b", "-Desc-", "", "26000", 1};
    servers[4].Port = "27500"; // a free slot keeps its port
    servers[7].Address = "";   // an empty address is a free slot
    const QStringList tail = {"alias k \"clear;disconnect;$10;$20;\"", "bind k \"k\""};
    const QStringList withSlots = {"alias k10 \"port 026000;connect a\"",
                                   "alias $10 \"echo k10 Server:a-026000;echo Description d;echo;\"",
                                   "alias k20 \"port 26000;connect b\"",
                                   "alias $20 \"echo k20 Server:b-26000;echo Description -Desc-;echo;\""};
    // The selected slot adds a port line only when its port's value is not 26000, and 026000
    // counts as 26000. It adds a connect line only when the slot is used. So free slot 0 adds
    // nothing, free slot 4 adds only its port, and slot 9 adds only connect.
    EXPECT_EQ(Lines(ServerScriptText(servers, "k", 0)), withSlots + tail);
    EXPECT_EQ(Lines(ServerScriptText(servers, "k", 4)), withSlots + tail + QStringList{"port 27500"});
    EXPECT_EQ(Lines(ServerScriptText(servers, "k", 9)), withSlots + tail + QStringList{"connect a "});
    EXPECT_EQ(Lines(ServerScriptText(FreeSlots(), "\\", 0)),
              (QStringList{"alias \\ \"clear;disconnect;\"", "bind \\ \"\\\""}));
}

// Every line holds at most one quoted text and no semicolon outside it.
void ExpectNoCommandBreaksOut(const QByteArray& file) {
    for (const QString& line : Lines(file)) {
        SCOPED_TRACE(S(line));
        // open is -1 when the line holds no quote, and then the whole line is searched for a
        // semicolon.
        const qsizetype open = line.indexOf('"');
        EXPECT_EQ(line.count('"') == 0 || line.count('"') == 2, true);
        EXPECT_FALSE(line.left(open < 0 ? line.size() : open).contains(';'));
        // lastIndexOf gives -1 without a quote, so mid(0) searches the whole line again; with a
        // quote pair it searches what follows the closing quote.
        EXPECT_FALSE(line.mid(line.lastIndexOf('"') + 1).contains(';'));
    }
}

TEST(ServerScript, ServerTextsCannotBreakOutOfTheirCommands) {
    ServerArray servers = FreeSlots();
    servers[0] = {"1.2.3.4\";quit;\"", "x\";unbindall", "", "26000;rcon", 1};
    // Quotes and semicolons in the address, description and port are expected to be removed, not
    // escaped. A key of ";" is removed too, leaving the alias named by the slot number alone.
    const QByteArray script = ServerScriptText(servers, ";", 0);
    ExpectNoCommandBreaksOut(script);
    EXPECT_TRUE(script.contains("alias 1 \"port 26000rcon;connect 1.2.3.4quit\"\r\n"));
    EXPECT_TRUE(script.contains("connect 1.2.3.4quit \r\n"));
}

TEST(GameFiles, FieldTextsCannotBreakOutOfTheirCommands) {
    // One text holding a quote, semicolons and a CR LF, put into every autoexec and config field
    // that takes text.
    const QString attack = "x\";quit;\"\r\nunbindall";
    AutoexecValues v = NormalGame();
    v.Level = "start" + attack;
    v.Skill = ";";
    v.Mspeed = "12" + attack;
    v.Modem = true;
    v.Irq = "4" + attack;
    v.Baud = "9600" + attack;
    v.QuickConnect = true;
    v.BindKey = attack;
    const QByteArray autoexec = AutoexecText(v);
    ExpectNoCommandBreaksOut(autoexec);
    // The quotes, semicolons, CR and LF are removed, so the level becomes one word and a skill of
    // ";" leaves an empty skill line.
    EXPECT_TRUE(autoexec.startsWith("skill \r\nmap startxquitunbindall\r\n"));
    EXPECT_TRUE(autoexec.contains("\r\nEcHo \"hit the xquitunbindall Key..\"\r\n"));

    // In SetupValues' order, every text field gets the same text, while the dial string is ATD
    // with a quote and the port is COM1.
    const ConfigValues c{attack, attack, attack, "ATD\"", attack, attack, attack, "COM1"};
    const QByteArray config = RewriteConfig("_config_modem_clear \"\"\n_config_modem_hangup \"\"\n"
                                            "_config_modem_init \"\"\n_config_modem_dialtype \"T\"\n"
                                            "_config_com_baud \"\"\n_cl_name \"\"\n_config_com_irq \"\"\n",
                                            c);
    ExpectNoCommandBreaksOut(config);
    EXPECT_TRUE(config.contains("\r\n_cl_name \"xquitunbindall\"\r\n"));
    EXPECT_TRUE(config.contains("\r\n_config_modem_dialtype \"T\"\r\n")); // no letter left: the line stays
}

// A pak file: its entries' data first, then the directory.
struct TPakEntry {
    QByteArray Name; // written into the 56-byte field, cut to it
    QByteArray Data;
};
// Builds a pak in memory: a 12-byte header of PACK, the directory's offset and its length, then
// all the entries' data, then one 64-byte directory entry per file, holding a 56-byte name, the
// data offset and the data length. All numbers are little-endian.
QByteArray Pak(const std::vector<TPakEntry>& entries) {
    QByteArray data, directory;
    // Appends value as four bytes, lowest first.
    const auto number = [](QByteArray& to, quint32 value) {
        for (int i = 0; i < 4; ++i)
            to.append(char(value >> (8 * i)));
    };
    for (const TPakEntry& entry : entries) {
        // leftJustified with truncation pads with NULs to 56 bytes and cuts a longer name, so a
        // 56-byte name keeps no NUL.
        directory.append(entry.Name.leftJustified(56, '\0', true));
        // Data starts right after the 12-byte header, so an entry's offset is 12 plus the data
        // written before it.
        number(directory, quint32(12 + data.size()));
        number(directory, quint32(entry.Data.size()));
        data.append(entry.Data);
    }
    QByteArray pak = "PACK";
    number(pak, quint32(12 + data.size()));
    number(pak, quint32(directory.size()));
    return pak + data + directory;
}

// Overwrites four bytes at the offset with value, lowest byte first, to damage a pak that is
// already built.
void PutU32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// The pak's directory is read as untrusted bytes: a damaged pak holds nothing, and nothing is read outside
// it.
TEST(Pak, HoldsAFileOnlyWhereItsDirectorySaysSoWithinTheFile) {
    const std::vector<TPakEntry> two = {{"maps/start.bsp", "BSP"}, {"autoexec.cfg", "map e1m1\n"}};
    // The data of two is 3 + 9 bytes, so with 64-byte entries the directory begins at 12 + 12 = 24
    // and the second entry at 24 + 64 = 88.
    const qsizetype directory = Pak(two).size() - 2 * kPakEntrySize; // where the directory begins
    const qsizetype second = directory + kPakEntrySize;              // the entry of autoexec.cfg
    const struct {
        const char* Name;
        QByteArray Pak;
        // Holds defaults to false, so rows built by a lambda need not state it.
        bool Holds = false;
    } cases[] = {
        {"holds it", Pak(two), true},
        {"name in another case", Pak({{"AutoExec.CFG", ""}}), false}, // the game looks names up exactly
        {"in a folder of the pak", Pak({{"cfg/autoexec.cfg", "x"}}), false},
        {"name as a prefix", Pak({{"autoexec.cfg.bak", "x"}}), false},
        {"name of 56 bytes without NUL", Pak({{QByteArray("autoexec.cfg").leftJustified(56, 'x'), "x"}}),
         false},
        {"empty directory", Pak({}), false},
        {"not a pak",
         [&] {
             QByteArray b = Pak(two);
             b[0] = 'p';
             return b;
         }()},
        {"cut inside the header", Pak(two).left(11), false},
        {"cut inside the directory", Pak(two).left(Pak(two).size() - 1), false},
        {"directory offset past the end",
         [&] {
             QByteArray b = Pak(two);
             PutU32(b, 4, quint32(b.size()));
             return b;
         }()},
        {"directory offset 0xFFFFFFFF",
         [&] {
             QByteArray b = Pak(two);
             PutU32(b, 4, 0xFFFFFFFF);
             return b;
         }()},
        {"directory length past the end",
         [&] {
             QByteArray b = Pak(two);
             PutU32(b, 8, 0x7FFFFFC0);
             return b;
         }()},
        {"directory length 0xFFFFFFFF",
         [&] {
             QByteArray b = Pak(two);
             PutU32(b, 8, 0xFFFFFFFF);
             return b;
         }()},
        // the directory's length counts whole entries: the entry cut short is not one
        {"directory length not a whole number of entries",
         [&] {
             QByteArray b = Pak(two);
             PutU32(b, 8, quint32(2 * kPakEntrySize - 1));
             return b;
         }()},
        {"data offset past the end",
         [&] {
             QByteArray b = Pak(two);
             // second + 56 is the entry's data offset field, and second + 60 its data length
             // field.
             PutU32(b, second + 56, quint32(b.size()));
             return b;
         }()},
        {"data length past the end",
         [&] {
             QByteArray b = Pak(two);
             PutU32(b, second + 60, quint32(b.size()));
             return b;
         }()},
        {"data offset 0xFFFFFFFF",
         [&] {
             QByteArray b = Pak(two);
             PutU32(b, second + 56, 0xFFFFFFFF);
             return b;
         }()},
        {"data length 0xFFFFFFFF",
         [&] {
             QByteArray b = Pak(two);
             PutU32(b, second + 60, 0xFFFFFFFF);
             return b;
         }()},
        {"data of length 0 at the end",
         [&] {
             // An offset equal to the file size with length 0 ends exactly at the file's end, so
             // the pak still counts as holding the file.
             QByteArray b = Pak(two);
             PutU32(b, second + 56, quint32(b.size()));
             PutU32(b, second + 60, 0);
             return b;
         }(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PakHolds(c.Pak, "autoexec.cfg"), c.Holds);
    }
    // the directory of a whole pak, as the launcher reads it from a file piece by piece
    const std::optional<PakDirectory> found = PakDirectoryOf(Pak(two), Pak(two).size());
    ASSERT_TRUE(found.has_value());
    // The directory is expected at 24 with two entries.
    EXPECT_EQ(found->Offset, directory);
    EXPECT_EQ(found->Count, 2);
    // A file size one byte short of the directory's end must give no directory.
    EXPECT_FALSE(PakDirectoryOf(Pak(two), Pak(two).size() - 1).has_value());
}

TEST(GameText, BytesComeBackByteForByte) {
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    // GameText must map any byte sequence to a QString that GameBytes turns back into the same
    // bytes. Valid UTF-8 must also read as ordinary UTF-8, while invalid sequences only have to
    // come back byte for byte.
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Utf8;
    } cases[] = {
        {"ASCII", "bind t +forward", true},
        {"UTF-8", "\xd0\x9f\xd1\x91\xd1\x82\xd1\x80 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"Latin-1", "caf\xe9", false},
        {"cut sequence", "\xe2\x82", false},
        {"overlong", "\xc0\xaf\xe0\x80\xaf", false},
        {"encoded surrogate", "\xed\xa0\x80\xed\xb0\x80", false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", false},
        {"lone continuation", "a\x80\xbfz", false},
        {"quake colours", "\x8d\x8e\xc1\xd2", false},
        {"every byte", everyByte, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString text = GameText(c.Bytes);
        EXPECT_EQ(GameBytes(text), c.Bytes);
        if (c.Utf8) {
            EXPECT_EQ(text, QString::fromUtf8(c.Bytes));
        }
    }
    // what the user types goes out as UTF-8
    const QString typed = QString::fromUtf8("\xd0\x9f\xd1\x91\xd1\x82\xd1\x80 \xe2\x82\xac");
    EXPECT_EQ(GameBytes(typed), typed.toUtf8());
    EXPECT_EQ(GameBytes(QString(QChar(0xD800))), "\xef\xbf\xbd"); // a lone high surrogate is no byte
}

TEST(ServerFile, BytesThatAreNotUtf8StayInTheirSlots) {
    // The first slot holds bytes that are not UTF-8, and every other slot is written as free, so
    // the whole file can be compared after a parse and write.
    QByteArray data = "h\xf4st\r\n\xe9t\xe9\r\n\xff\r\n26000\r\n 1\r\n";
    for (int i = 1; i < kSlotCount; ++i)
        data += "-Empty-\r\n-Desc-\r\n-CMod-\r\n26000\r\n 0\r\n";
    EXPECT_EQ(ServerFileText(ParseServerFile(data)), data);
}

TEST(ServerList, EntriesByTheLastFill) {
    ServerArray servers;
    for (ServerRecord& slot : servers)
        MakeSlotFree(slot);
    servers[0] = {"1.2.3.4", "Home", "", "26000", 1};
    servers[1] = {"", "no address", "", "26000", 1};
    const struct {
        ServerListShows Shows;
        QStringList Head;
    } cases[] = {
        {ServerListShows::AsRead, {"Home", "no address", "-Empty-"}},
        {ServerListShows::Descriptions, {"Home", "no address", "-Desc-"}},
        {ServerListShows::Addresses, {"1.2.3.4", "", "-Empty-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Shows));
        const QStringList entries = ServerListEntries(servers, c.Shows);
        // One entry per slot is required; ASSERT stops the test before mid reads a short list.
        ASSERT_EQ(entries.size(), kSlotCount);
        EXPECT_EQ(entries.mid(0, 3), c.Head);
    }
}

TEST(SettingsFile, DamagedOrOfAnotherVersion) {
    const struct {
        const char* Name;
        QByteArray Data;
        SettingsState State;
    } cases[] = {
        {"whole", "\"4.0\"\r\n1,0,\"8\",\"/q\",\"\\\"\r\n", SettingsState::Usable},
        {"bare version", "4\r\n1,0,\"8\",\"\",\"k\"\r\n", SettingsState::Usable},
        {"other version", "\"3.5\"\r\n1,0,\"8\",\"/q\",\"k\"\r\n", SettingsState::OtherVersion},
        {"other version cut short", "\"3.5\"\r\n", SettingsState::OtherVersion},
        {"first line only", "\"4.0\"\r\n", SettingsState::Damaged},
        {"key missing", "\"4.0\"\r\n1,0,\"8\",\"/q\"", SettingsState::Damaged},
        {"empty", "", SettingsState::Damaged},
        {"binary", QByteArray("4\x00\x01", 3), SettingsState::Damaged},
        {"words", "hello\r\n", SettingsState::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CheckSettings(c.Data, QuotedListItems(c.Data)), c.State);
    }
}

} // namespace
} // namespace ostrel
