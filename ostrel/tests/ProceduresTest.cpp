/*
 * Runs the launcher's procedures from start to finish against real files under the fixture's Root,
 * and checks what it shows, what it writes and what it reports. Each test builds a game folder and
 * a settings folder with MakeGame, WriteSettings and Write, starts a launcher with NewLauncher,
 * then inspects its forms, its Servers array and the bytes on disk. The fixture records dialogs in
 * Messages, splash waits in Waits, game starts in Starts and launcher ends in Ends, and Answer
 * sets the reply to a question. A test that loops over cases has to clear those records and drop
 * Launcher before it rebuilds the folders. Launch and LauncherFiles add helpers that rebuild a
 * ready game, snapshot every file and repeat what a launch writes.
 */
#include "TestLauncher.h"

#include "Form1.h"
#include "Form3.h"
#include "Form4.h"
#include "Form6.h"
#include "Form7.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <map>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrel::test {
namespace {

// Collects the row texts in order, so a whole list can be compared in one EXPECT_EQ. A list with
// no rows gives an empty QStringList.
QStringList Entries(const QListWidget* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

// Same for a combo box: this reads every item text, not just the current one.
QStringList Entries(const QComboBox* box) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

// One unused slot of the server file as five CR LF lines: address, description, mod, port and a
// count with a leading blank. repeated(n) gives n free slots. FreeSlotLines("") leaves the port
// line as a bare CR LF, which is what a launcher that read no server file writes.
QByteArray FreeSlotLines(const char* port) {
    return QByteArray("-Empty-\r\n-Desc-\r\n-CMod-\r\n") + port + "\r\n 0\r\n";
}

using Procedures = LauncherTest;

// With no settings and no game directory, the launcher uses built-in defaults: 38 levels ending
// with dm6, normal skill, eight memory sizes, COM1 at 57600 and twenty empty server entries. The
// start counts as a first run: one splash wait, the directory dialog Form4 shown and Form1 hidden.
TEST_F(Procedures, FirstStartWithoutFiles) {
    TLauncher& l = NewLauncher();
    TForm1& f = *l.Form1;
    EXPECT_EQ(f.Level->currentText(), "start");
    EXPECT_EQ(f.Level->count(), 38);
    EXPECT_EQ(f.Level->itemText(37), "dm6 : The Dark Zone");
    EXPECT_EQ(f.Skill->currentText(), "1 - Normal");
    EXPECT_EQ(Entries(f.Qmem), (QStringList{"8", "10", "12", "16", "18", "20", "24", "32"}));
    EXPECT_EQ(f.Qmem->currentText(), "8");
    EXPECT_EQ(f.Mspeed->text(), "12");
    EXPECT_EQ(l.Form3->MComPort->currentText(), "COM1");
    EXPECT_EQ(l.Form3->Mbaud->count(), 6);
    EXPECT_EQ(l.Form3->Mbaud->currentText(), "57600");
    EXPECT_EQ(l.Form3->BindKey->text(), "\\");
    EXPECT_TRUE(f.Deathmatch->isChecked());
    // Deathmatch is already checked but disabled. In the default game every server control is off,
    // while the server list stays usable.
    for (QWidget* off : std::initializer_list<QWidget*>{f.Deathmatch, f.ListenServ, f.Dedicated, f.Teams,
                                                        f.Noexit, f.Players})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(f.IPBox->isEnabled());
    EXPECT_EQ(Entries(f.IPBox), QStringList(20, "-Empty-"));
    EXPECT_EQ(l.Servers[0].Port, ""); // nothing was read
    EXPECT_TRUE(l.QuakeDir.isEmpty());
    // Exactly one wait, with the splash on screen during it. SettingsVersion expects no wait at
    // all when the settings are accepted.
    EXPECT_EQ(Waits, std::vector<int>{25000});
    EXPECT_TRUE(SplashShownDuringWait);
    EXPECT_FALSE(l.Form7->isVisible());
    EXPECT_FALSE(l.Form7->OKButton->isVisible());
    EXPECT_TRUE(l.Form4->isVisible());
    EXPECT_FALSE(f.isVisible());
    // Starting alone must not create the settings folder. ServerFileOfAFirstRun shows it is made
    // only when WriteLauncherFiles runs.
    EXPECT_FALSE(Exists(SettingsDir()));
    EXPECT_TRUE(Messages.empty());
}

// The first line of OSTREL.INI is a version, accepted with or without quotes and with trailing
// zeros, as in "4.00", but not 3.5 or 5. A rejected file is renamed to OSTREL.INI.bad and the
// server file is copied to OSTREL.DAT.bad. The original server file stays in place, and the start
// becomes a first run.
TEST_F(Procedures, SettingsVersion) {
    const struct {
        const char* Version;
        bool Accepted;
    } cases[] = {{"\"4.0\"", true}, {"4", true}, {"\"4.00\"", true}, {"\"3.5\"", false}, {"5", false}};
    // Slots 0 to 18 are free and carry port 27500; slot 19 is used and its description is d. A
    // slot whose address is -Empty- reads back as the default free slot on 26000, so
    // Servers[3].Port is 26000 either way. Only the entry of slot 19 shows whether the file was
    // taken.
    const QByteArray servers = FreeSlotLines("27500").repeated(19) + "host\r\nd\r\nm\r\n1\r\n 1\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Version);
        // Each case starts from nothing. Records are cleared, the old launcher is dropped before
        // its folder goes, and no .bad file of an earlier case survives.
        Waits.clear();
        Messages.clear();
        Launcher.reset();
        QDir(SettingsDir()).removeRecursively();
        MakeGame();
        // Line two holds, in order: the Nojoy and CdAuto flags, the memory in quotes, the game
        // directory and the bind key. Here 0,1 means CdAuto is on, which is what an accepted file
        // shows.
        const QByteArray settings =
            QByteArray(c.Version) + "\r\n0,1,\"16\",\"" + GameDir().toUtf8() + "\",\"k\"\r\n";
        Write(SettingsDir() + "/OSTREL.INI", settings);
        Write(SettingsDir() + "/OSTREL.DAT", servers);
        TLauncher& l = NewLauncher();
        EXPECT_EQ(Exists(SettingsDir() + "/OSTREL.INI"), c.Accepted);
        // another version's servers are not taken, yet its file stays until the launcher's files are written,
        // and both files are kept aside, which one message says
        EXPECT_EQ(Read(SettingsDir() + "/OSTREL.DAT"), servers);
        EXPECT_EQ(Exists(SettingsDir() + "/OSTREL.INI.bad"), !c.Accepted);
        EXPECT_EQ(Exists(SettingsDir() + "/OSTREL.DAT.bad"), !c.Accepted);
        // A rejection gives exactly one message, and that message has to name both .bad paths.
        ASSERT_EQ(Messages.size(), c.Accepted ? 0u : 1u);
        if (!c.Accepted) {
            EXPECT_EQ(Read(SettingsDir() + "/OSTREL.INI.bad"), settings);
            EXPECT_EQ(Read(SettingsDir() + "/OSTREL.DAT.bad"), servers);
            for (const char* kept : {"/OSTREL.INI.bad", "/OSTREL.DAT.bad"})
                EXPECT_TRUE(Messages[0].Text.contains(SettingsDir() + kept))
                    << Messages[0].Text.toStdString();
        }
        EXPECT_EQ(l.QuakeDir, c.Accepted ? GameDir() : QString());
        // Only a rejected file makes a first run, so only then is there a splash wait, as at a
        // start with no files.
        EXPECT_EQ(Waits.size(), c.Accepted ? 0u : 1u);
        EXPECT_EQ(l.Form4->isVisible(), !c.Accepted);
        EXPECT_EQ(l.Form1->IPBox->count(), 20);
        EXPECT_EQ(l.Form1->IPBox->item(19)->text(), c.Accepted ? "d" : "-Empty-");
        EXPECT_EQ(l.Servers[3].Port, "26000"); // read as a free slot, or discarded
        EXPECT_EQ(l.Form1->CdAuto->isChecked(), c.Accepted);
        EXPECT_EQ(l.Form1->Qmem->currentText(), c.Accepted ? "16" : "8");
        EXPECT_EQ(l.Form3->BindKey->text(), c.Accepted ? "k" : "\\");
        // From here on only the rejected case is checked: the game directory is chosen in Form4,
        // which writes the launcher's files.
        if (c.Accepted) continue;
        // the choice of the game directory writes the empty list; the copy keeps the servers
        l.Form4->DirSelect->SetPath(GameDir());
        ASSERT_TRUE(l.Form1->isVisible());
        // None of the rejected list was taken, so the written server file holds twenty free slots
        // on 26000. The .bad copy keeps the original.
        EXPECT_EQ(Read(SettingsDir() + "/OSTREL.DAT"), FreeSlotLines("26000").repeated(20));
        EXPECT_EQ(Read(SettingsDir() + "/OSTREL.DAT.bad"), servers);
        EXPECT_EQ(Messages.size(), 1u);
    }
}

TEST_F(Procedures, DamagedSettingsKeepTheServers) {
    // The cases cut this valid file. whole.mid(5) drops exactly the five bytes of "4.0" with its
    // quotes, so the no-version case begins abc. whole.left(lastIndexOf(',')) ends just before the
    // comma of the key field.
    const QByteArray whole = "\"4.0\"\r\n0,1,\"16\",\"" + GameDir().toUtf8() + "\",\"k\"\r\n";
    const struct {
        const char* Name;
        std::function<void(const QString& path)> Damage;
        bool Reported;
        bool KeptAside;
    } cases[] = {
        {"missing", [](const QString&) {}, false, false},
        {"cut after its first line", [](const QString& path) { Write(path, "\"4.0\"\r\n"); }, true, true},
        {"cut before the key", [&](const QString& path) { Write(path, whole.left(whole.lastIndexOf(','))); },
         true, true},
        {"empty", [](const QString& path) { Write(path, ""); }, true, true},
        {"binary bytes", [](const QString& path) { Write(path, QByteArray("\x00\x01\xff\xfe\x7f\x04", 6)); },
         true, true},
        {"no version number", [&](const QString& path) { Write(path, "abc" + whole.mid(5)); }, true, true},
        {"a directory", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, true, false},
    };
    // Slot 0 is used, with an empty mod line and port 27500; the other nineteen are free. An empty
    // field of a used slot stays empty, as the ServerRecord comparison below expects.
    const QByteArray servers = "host\r\nFriday\r\n\r\n27500\r\n 1\r\n" + FreeSlotLines("26000").repeated(19);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Launcher.reset();
        Messages.clear();
        Waits.clear();
        QDir(SettingsDir()).removeRecursively();
        MakeGame();
        Write(SettingsDir() + "/OSTREL.DAT", servers);
        const QString path = SettingsDir() + "/OSTREL.INI";
        c.Damage(path);
        // Read after the damage, so that the .bad file can be compared with exactly what was on
        // disk.
        const QByteArray damaged = Read(path);
        TLauncher& l = NewLauncher();
        // a first run, with the servers of the server file
        EXPECT_TRUE(l.QuakeDir.isEmpty());
        EXPECT_TRUE(l.Form4->isVisible());
        EXPECT_EQ(Waits.size(), 1u);
        EXPECT_EQ(l.Servers[0], (ServerRecord{"host", "Friday", "", "27500", 1}));
        EXPECT_EQ(l.Form1->IPBox->item(0)->text(), "Friday");
        EXPECT_EQ(Read(SettingsDir() + "/OSTREL.DAT"), servers);
        // The damage is reported once, at start. Choosing the directory later must not repeat it.
        ASSERT_EQ(Messages.size(), c.Reported ? 1u : 0u);
        if (c.Reported) {
            EXPECT_TRUE(Messages[0].Text.contains(path)) << Messages[0].Text.toStdString();
        }
        EXPECT_EQ(Exists(path + ".bad"), c.KeptAside);
        if (c.KeptAside) {
            EXPECT_EQ(Read(path + ".bad"), damaged);
        }

        // choosing the game directory keeps the servers and reports the damage no second time
        l.Form4->DirSelect->SetPath(GameDir());
        EXPECT_EQ(l.QuakeDir, GameDir());
        EXPECT_TRUE(l.Form1->isVisible());
        EXPECT_EQ(l.Servers[0].Address, "host");
        EXPECT_TRUE(Read(SettingsDir() + "/OSTREL.DAT").startsWith("host\r\nFriday\r\n"));
        // In the directory case, writing OSTREL.INI after the choice fails as well. That adds one
        // message on top of the report of the damage.
        const size_t writeFailures = QFileInfo(path).isDir() ? 1u : 0u; // a directory cannot be replaced
        EXPECT_EQ(Messages.size(), (c.Reported ? 1u : 0u) + writeFailures);
    }
}

// The settings are found under the lower-case name ostrel.ini. Each value is taken as it stands: a
// memory of abc shows as 0, and the game directory is kept as it is written.
TEST_F(Procedures, SettingsValuesAsRead) {
    MakeGame();
    const QString mixedCase = Root.path() + "/Games/Quake";
    ASSERT_TRUE(QDir().mkpath(mixedCase + "/id1"));
    Write(SettingsDir() + "/ostrel.ini", "\"4.0\"\r\n1,0,\"abc\",\"" + mixedCase.toUtf8() + "\",\"#\"\r\n");
    TLauncher& l = NewLauncher();
    EXPECT_TRUE(l.Form1->Nojoy->isChecked());
    EXPECT_FALSE(l.Form1->CdAuto->isChecked());
    EXPECT_EQ(l.Form1->Qmem->currentText(), "0");
    EXPECT_EQ(l.QuakeDir, mixedCase); // kept as on disk
    EXPECT_EQ(l.Form3->BindKey->text(), "#");
    EXPECT_TRUE(l.Form1->isVisible());
}

// A used slot is taken verbatim, including the blanks around its address. A slot whose address is
// -Empty- becomes the default free slot whatever its other four lines hold. The list shows each
// description: -Empty- for a free slot, and an empty entry for a used slot with no description.
TEST_F(Procedures, ServerFileAsRead) {
    MakeGame();
    QByteArray servers = " 10.0.0.1 \r\nFast, low ping\r\nctf\r\n27500\r\n 3\r\n";
    servers += "-Empty-\r\nleft over\r\nrogue\r\n1234\r\n 2\r\n";
    servers += "host\r\n\r\n\r\n26000\r\n 1\r\n";
    servers += FreeSlotLines("26000").repeated(17);
    WriteSettings(GameDir(), servers);
    TLauncher& l = NewLauncher();
    EXPECT_EQ(l.Servers[0], (ServerRecord{" 10.0.0.1 ", "Fast, low ping", "ctf", "27500", 3}));
    EXPECT_EQ(l.Servers[1], (ServerRecord{"-Empty-", "-Desc-", "-CMod-", "26000", 0}));
    QStringList expected = {"Fast, low ping", "-Empty-", ""};
    expected += QStringList(17, "-Empty-");
    EXPECT_EQ(Entries(l.Form1->IPBox), expected);
}

// Level entries follow the 38 built-in levels. The .bsp maps given to MakeGame, in any letter
// case, are added without their extension, and notes.txt and xbsp are left out. That makes 38 plus
// e1m1 plus mymap plus a final empty entry, 41 in all. The mods are the subfolders other than id1
// and the hidden .hidden; readme.txt is a file, so it is not one.
TEST_F(Procedures, MapsAndModsOfTheGameDirectory) {
    MakeGame({"e1m1.bsp", "mymap.BSP", "notes.txt", "xbsp"}, {"ctf", "rogue", ".hidden"});
    Write(GameDir() + "/readme.txt", "not a mod");
    WriteSettings(GameDir());
    TLauncher& l = NewLauncher();
    const QStringList levels = Entries(l.Form1->Level);
    ASSERT_EQ(levels.size(), 41);
    EXPECT_EQ(levels.mid(38), (QStringList{"e1m1", "mymap", ""}));
    EXPECT_EQ(l.Form1->Level->currentText(), "start");
    EXPECT_EQ(Entries(l.Form1->CmodL), (QStringList{"*NONE*", "ctf", "rogue"}));
    EXPECT_EQ(Entries(l.Form6->SpecialIPMod), (QStringList{"*NONE*", "ctf", "rogue"}));
    EXPECT_EQ(l.Form1->CmodL->Text(), "*NONE*");
    // The special-address mod list has the same entries but starts with nothing selected, while
    // CmodL selects *NONE*.
    EXPECT_EQ(l.Form6->SpecialIPMod->ListIndex(), -1);
}

// Settings and servers written by one launcher come back equal in a fresh one. Form_Load is called
// here before the values are set, so loading cannot replace them. Blanks around an address, empty
// fields and an empty port all survive the round trip.
TEST_F(Procedures, LauncherFilesRoundTrip) {
    MakeGame({}, {"ctf"});
    TLauncher& l = NewLauncher(false);
    l.Form1->Form_Load();
    l.QuakeDir = GameDir();
    l.Form1->Nojoy->setChecked(true);
    l.Form1->CdAuto->setChecked(true);
    SetComboText(l.Form1->Qmem, "24");
    l.Form3->BindKey->SetText("]");
    l.Servers[0] = {"1.2.3.4", "Fast, low ping", "ctf", "27500", 1};
    l.Servers[7] = {"  555-1234 ", "", "", "26000", 2};
    l.Servers[19] = {"ipxhost", "d", "*NONE*", "", 3};
    ASSERT_TRUE(l.WriteLauncherFiles());
    // Written as the quoted version, then Nojoy and CdAuto as 1,1, the quoted memory, the
    // directory and the key, each line ending in CR LF.
    EXPECT_EQ(Read(SettingsDir() + "/OSTREL.INI"),
              "\"4.0\"\r\n1,1,\"24\",\"" + GameDir().toUtf8() + "\",\"]\"\r\n");
    EXPECT_TRUE(Read(SettingsDir() + "/OSTREL.DAT")
                    .startsWith("1.2.3.4\r\nFast, low ping\r\nctf\r\n27500\r\n 1\r\n"));
    const ServerArray written = l.Servers;

    TLauncher& again = NewLauncher();
    EXPECT_TRUE(again.Form1->Nojoy->isChecked());
    EXPECT_TRUE(again.Form1->CdAuto->isChecked());
    EXPECT_EQ(again.Form1->Qmem->currentText(), "24");
    EXPECT_EQ(again.QuakeDir, GameDir());
    EXPECT_EQ(again.Form3->BindKey->text(), "]");
    for (int i : {0, 7, 19})
        EXPECT_EQ(again.Servers[i], written[i]) << i;
    EXPECT_EQ(again.Form1->IPBox->item(0)->text(), "Fast, low ping");
    // Slot 1 was never set, so it is still a free slot and is shown as -Empty-.
    EXPECT_EQ(again.Form1->IPBox->item(1)->text(), "-Empty-");
}

// A launcher that read no server file writes twenty free slots with empty port lines rather than
// 26000. When read back, each of them becomes the default free slot on port 26000.
TEST_F(Procedures, ServerFileOfAFirstRun) {
    MakeGame();
    TLauncher& l = NewLauncher();
    l.QuakeDir = GameDir();
    ASSERT_TRUE(l.WriteLauncherFiles()); // creates the settings directory
    EXPECT_EQ(Read(SettingsDir() + "/OSTREL.DAT"), FreeSlotLines("").repeated(20));
    TLauncher& again = NewLauncher();
    for (const ServerRecord& slot : again.Servers)
        EXPECT_EQ(slot, (ServerRecord{"-Empty-", "-Desc-", "-CMod-", "26000", 0}));
}

// Clearing empties each slot but keeps its port: slot 0 keeps 27500 from the file. A free slot
// read from a file gets 26000 instead.
TEST_F(Procedures, ClearServerListKeepsPorts) {
    MakeGame();
    WriteSettings(GameDir(), "a\r\nb\r\nc\r\n27500\r\n 3\r\n" + FreeSlotLines("26000").repeated(19));
    TLauncher& l = NewLauncher();
    l.ClearServerList();
    EXPECT_EQ(l.Servers[0], (ServerRecord{"-Empty-", "-Desc-", "-CMod-", "27500", 0}));
    EXPECT_EQ(Entries(l.Form1->IPBox), QStringList(20, "-Empty-"));
}

// Sets the controls that the game files carry.
void SetGameControls(TLauncher& l) {
    TForm1& f = *l.Form1;
    TForm3& s = *l.Form3;
    // Modem makes autoexec.cfg carry the com1 lines. With COM2 chosen, those lines read com1 port
    // 760 and config.cfg holds 0760.000000.
    f.SelectOption(f.Modem);
    SetComboText(f.Skill, "3");
    f.Mspeed->setText("7.5");
    f.Mlook->setChecked(true);
    f.Crosshairs->setChecked(false);
    f.CdAuto->setChecked(true);
    SetComboText(s.MComPort, "COM2");
    s.MIrq->setText("3");
    SetComboText(s.Mbaud, "57600");
    s.AddSet->addItems({"bind t +forward", "echo hello"});
    s.PlayerName->setText("Ranger");
    s.InitString->setText("AT&F");
    s.HangupString->setText("ATH0");
    s.ClrString->setText("ATZ1");
    s.DialString->setText("ATDP");
}

// An existing config.cfg keeps the game's own lines in place, including a one-character line, and
// only the launcher's lines change; blank lines are dropped. autoexec.cfg gets the launcher's
// lines in a fixed order, followed by the additional lines of AddSet. A new launcher then reads
// every control back from the two files.
TEST_F(Procedures, GameConfigsWrittenAndReadBack) {
    MakeGame();
    WriteSettings(GameDir());
    // The port, IRQ, baud and modem lines here all differ from what SetGameControls sets, so every
    // one of them must be rewritten. volume is not one of the launcher's lines and must stay last.
    const QByteArray config =
        "bind \"w\" \"+forward\"\r\n_cl_name \"player\"\r\n\r\nx\r\n_config_com_port "
        "\"1016.000000\"\r\n_config_com_irq \"4.000000\"\r\n_config_com_baud "
        "\"9600.000000\"\r\n_config_modem_dialtype \"T\"\r\n_config_modem_clear \"ATZ\"\r\n"
        "_config_modem_init \"ATZ\"\r\n_config_modem_hangup \"ATH\"\r\nvolume \"0.7\"\r\n";
    Write(Id1() + "/config.cfg", config);
    TLauncher& l = NewLauncher();
    SetGameControls(l);
    ASSERT_TRUE(l.WriteGameConfigs());
    // The rewrite must leave no hidden temporary file in id1.
    EXPECT_EQ(HiddenEntries(Id1()), QStringList());
    EXPECT_EQ(CrLfLines(Read(Id1() + "/autoexec.cfg")).mid(0, 13),
              (QStringList{"skill 3", "map start", "cd on", "+mlook", "crosshair 0", "sensitivity 7.5",
                           "com1 port 760", "com1 irq 3", "com1 baud 57600", "com1 modem", "com1 enable",
                           "bind t +forward", "echo hello"}));
    const QByteArray rewritten = Read(Id1() + "/config.cfg");
    // the game's own lines stay, one-character lines included; blank lines go
    EXPECT_TRUE(rewritten.startsWith("bind \"w\" \"+forward\"\r\n_cl_name \"Ranger\"\r\nx\r\n"
                                     "_config_com_port \"0760.000000\"\r\n"));
    EXPECT_TRUE(rewritten.endsWith("volume \"0.7\"\r\n"));

    TLauncher& again = NewLauncher();
    TForm1& f = *again.Form1;
    TForm3& s = *again.Form3;
    // The skill is written as the bare number 3, and reading it selects the full item text.
    EXPECT_EQ(f.Skill->currentText(), "3 - Nightmare");
    EXPECT_EQ(f.Mspeed->text(), "7.5");
    EXPECT_TRUE(f.Mlook->isChecked());
    EXPECT_FALSE(f.Crosshairs->isChecked());
    EXPECT_TRUE(f.CdAuto->isChecked());
    EXPECT_EQ(Entries(s.AddSet), (QStringList{"bind t +forward", "echo hello"}));
    // After reading, the additional list selects its first line.
    EXPECT_EQ(s.AddSet->currentText(), "bind t +forward");
    EXPECT_EQ(s.MComPort->currentText(), "COM2");
    EXPECT_EQ(s.MIrq->text(), "3");
    EXPECT_EQ(s.Mbaud->currentText(), "57600");
    EXPECT_EQ(s.PlayerName->text(), "Ranger");
    EXPECT_EQ(s.InitString->text(), "AT&F");
    EXPECT_EQ(s.HangupString->text(), "ATH0");
    EXPECT_EQ(s.ClrString->text(), "ATZ1");
    EXPECT_EQ(s.DialString->text(), "ATDP");
}

// A config.cfg of another tool's without the launcher's lines gets the Handle typed at Setup's SAVE, and the
// next start shows it; a setting that still has no line it could be written to is named.
TEST_F(Procedures, SetupSaveAddsTheLinesConfigLacks) {
    // Each config.cfg lacks a _cl_name line. SAVE appends one and writes CR LF throughout,
    // whatever line ending the file used, and a file without a final line ending gets one. COM1,
    // as read, causes no message, while COM7 writes no port line and one message names both the
    // setting and the file.
    const struct {
        const char* Name;
        QByteArray Config;
        const char* Port;
        QByteArray Saved;
        const char* NotStored; // none: no message
    } cases[] = {
        {"CR LF", "bind \"w\" \"+forward\"\r\n", "COM1", "bind \"w\" \"+forward\"\r\n_cl_name \"Ranger\"\r\n",
         nullptr},
        {"LF", "bind \"w\" \"+forward\"\n", "COM1", "bind \"w\" \"+forward\"\r\n_cl_name \"Ranger\"\r\n",
         nullptr},
        {"port with no address", "bind \"w\" \"+forward\"", "COM7",
         "bind \"w\" \"+forward\"\r\n_cl_name \"Ranger\"\r\n", "not stored: Com Port."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        MakeGame();
        WriteSettings(GameDir());
        Write(Id1() + "/config.cfg", c.Config);
        TLauncher& l = NewLauncher();
        l.Form1->Setup_Click();
        l.Form3->PlayerName->setText("Ranger");
        SetComboText(l.Form3->MComPort, c.Port);
        l.Form3->OKButton_Click();
        EXPECT_FALSE(l.Form3->isVisible());
        EXPECT_EQ(Read(Id1() + "/config.cfg"), c.Saved);
        ASSERT_EQ(Messages.size(), c.NotStored ? 1u : 0u);
        if (c.NotStored) {
            EXPECT_TRUE(Messages[0].Text.contains(c.NotStored)) << Messages[0].Text.toStdString();
            EXPECT_TRUE(Messages[0].Text.contains(Id1() + "/config.cfg")) << Messages[0].Text.toStdString();
        }
        // A new launcher reads the appended _cl_name line, so the typed name survives the restart
        // in every case.
        EXPECT_EQ(NewLauncher().Form3->PlayerName->text(), "Ranger");
    }
}

// Reading sets only what the files hold. Mlook, checked beforehand, stays checked because
// autoexec.cfg has no line for it, and with no config.cfg the name stays Player. A skill line with
// no value gives 0 - Easy, and a line that is not the launcher's, such as unbindall, becomes an
// additional line.
TEST_F(Procedures, ReadingLeavesWhatTheFilesDoNotHold) {
    MakeGame();
    WriteSettings(GameDir());
    Write(Id1() + "/autoexec.cfg", "skill\r\nunbindall\r\n");
    TLauncher& l = NewLauncher(false);
    l.Form1->Mlook->setChecked(true);
    l.Form1->Form_Load();
    EXPECT_TRUE(l.Form1->Mlook->isChecked());
    EXPECT_EQ(l.Form1->Skill->currentText(), "0 - Easy");
    EXPECT_EQ(l.Form3->PlayerName->text(), "Player"); // no config.cfg
    EXPECT_EQ(Entries(l.Form3->AddSet), QStringList{"unbindall"});
    // An item that is typed but never written is lost when the files are read again, because the
    // additional list is rebuilt from the file alone.
    l.Form3->AddSet->addItem("typed later");
    QFile::remove(Id1() + "/autoexec.cfg");
    l.ReadGameConfigs(); // the extra lines live only in the file
    EXPECT_EQ(l.Form3->AddSet->count(), 0);
}

// With no config.cfg, the write succeeds without creating one and leaves no temporary file, while
// autoexec.cfg is still made.
TEST_F(Procedures, NoConfigFileIsMadeWhenThereIsNone) {
    MakeGame();
    WriteSettings(GameDir());
    TLauncher& l = NewLauncher();
    ASSERT_TRUE(l.WriteGameConfigs());
    EXPECT_FALSE(Exists(Id1() + "/config.cfg"));
    EXPECT_EQ(HiddenEntries(Id1()), QStringList());
    EXPECT_TRUE(Exists(Id1() + "/autoexec.cfg"));
}

// Game files are found in an ID1 folder and under upper-case names, and they are rewritten under
// the names they already have. Afterwards only AUTOEXEC.CFG, CONFIG.CFG and the new OSTREL.SCR are
// in the folder; VX.SCR is not among them.
TEST_F(Procedures, GameFilesKeepTheirCaseOnDisk) {
    MakeGame();
    QDir(GameDir()).rename("id1", "ID1");
    WriteSettings(GameDir());
    Write(GameDir() + "/ID1/CONFIG.CFG", "_cl_name \"old\"\r\n");
    Write(GameDir() + "/ID1/AUTOEXEC.CFG", "echo mine\r\n");
    Write(GameDir() + "/ID1/VX.SCR", "old script");
    TLauncher& l = NewLauncher();
    EXPECT_EQ(l.Form3->PlayerName->text(), "old");
    l.Form3->PlayerName->setText("new");
    ASSERT_TRUE(l.WriteGameConfigs());
    ASSERT_TRUE(l.WriteServerScript());
    EXPECT_EQ(QDir(GameDir() + "/ID1").entryList(QDir::Files, QDir::Name),
              (QStringList{"AUTOEXEC.CFG", "CONFIG.CFG", "OSTREL.SCR"}));
    EXPECT_EQ(Read(GameDir() + "/ID1/CONFIG.CFG"), "_cl_name \"new\"\r\n");
}

// With no entry selected, writing the script selects entry 0 and fills IPBoxDesc with its address.
// The script then ends with that slot's port and a connect line, which has a blank after the
// address.
TEST_F(Procedures, ServerScriptSelectsTheFirstSlotWhenNoneIs) {
    MakeGame();
    WriteSettings(GameDir(), "1.2.3.4\r\nHome\r\n\r\n27500\r\n 1\r\n" + FreeSlotLines("26000").repeated(19));
    TLauncher& l = NewLauncher();
    ASSERT_EQ(l.Form1->IPBox->ListIndex(), -1);
    ASSERT_TRUE(l.WriteServerScript());
    EXPECT_EQ(l.Form1->IPBox->ListIndex(), 0);
    EXPECT_EQ(l.Form1->IPBoxDesc->text(), "1.2.3.4"); // as a click on the entry shows it
    const QStringList lines = CrLfLines(Read(Id1() + "/OSTREL.SCR"));
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"port 27500", "connect 1.2.3.4 "}));
}

// Three failures, each named in a message: a temporary file that cannot be made, a missing id1
// folder, and a file standing where the settings folder belongs. A failure on config.cfg does not
// stop autoexec.cfg from being written.
TEST_F(Procedures, FilesThatCannotBeWrittenAreNamed) {
    MakeGame();
    WriteSettings(GameDir());
    const QByteArray config = "_cl_name \"old\"\r\nkeep \"me\"\r\n";
    Write(Id1() + "/config.cfg", config);
    TLauncher& l = NewLauncher();

    // the rewrite cannot make its temporary file: config.cfg leads to a file whose name leaves no room for
    // the temporary file's longer one
    const QString longName(250, 'c');
    ASSERT_TRUE(QFile::rename(Id1() + "/config.cfg", Id1() + '/' + longName));
    ASSERT_TRUE(QFile::link(longName, Id1() + "/config.cfg"));
    EXPECT_FALSE(l.WriteGameConfigs());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains("The temporary file " + Id1() + "/." + longName + '.'))
        << Messages[0].Text.toStdString();
    // The failed rewrite leaves the target's bytes, which are read through the link, exactly as
    // they were.
    EXPECT_EQ(Read(Id1() + "/config.cfg"), config);
    EXPECT_TRUE(Exists(Id1() + "/autoexec.cfg")); // still written

    Messages.clear();
    QDir(Id1()).removeRecursively();
    EXPECT_FALSE(l.WriteGameConfigs());
    // Two messages in this order: first the Handle that could not be stored, then autoexec.cfg,
    // which could not be written.
    ASSERT_EQ(Messages.size(), 2u);
    // the player name read from the file that has gone cannot be kept either
    EXPECT_TRUE(Messages[0].Text.contains("not stored: Handle.")) << Messages[0].Text.toStdString();
    EXPECT_TRUE(Messages[1].Text.contains(Id1() + "/autoexec.cfg")) << Messages[1].Text.toStdString();

    Messages.clear();
    QDir(SettingsDir()).removeRecursively();
    // With a regular file where the folder belongs, WriteLauncherFiles fails and reports once,
    // naming OSTREL.INI.
    Write(SettingsDir(), "a file where the directory belongs");
    EXPECT_FALSE(l.WriteLauncherFiles());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains(SettingsDir() + "/OSTREL.INI")) << Messages[0].Text.toStdString();
}

// Text typed into a field, or read from the settings file, reaches the game files with its double
// quotes and semicolons removed. It therefore cannot close its quoted value or start a second
// console command: start;quit becomes map startquit. The bind key is stripped in autoexec.cfg, but
// it goes back to OSTREL.INI byte for byte.
TEST_F(Procedures, NoConsoleCommandReachesTheGameFiles) {
    MakeGame();
    ASSERT_TRUE(QDir().mkpath(SettingsDir()));
    // a hand-edited settings file may hold the key bare, double quotes and all
    const QByteArray settings = "\"4.0\"\r\n0,0,\"8\",\"" + GameDir().toUtf8() + "\",x\";quit;\"\r\n";
    Write(SettingsDir() + "/OSTREL.INI", settings);
    Write(Id1() + "/config.cfg", "_cl_name \"old\"\r\n_config_modem_init \"ATZ\"\r\n");
    TLauncher& l = NewLauncher();
    ASSERT_EQ(l.Form3->BindKey->text(), "x\";quit;\"");
    l.Form1->SelectOption(l.Form1->Modem); // the port lines and the quick-connect hint are written
    const struct {
        const char* Field;
        std::function<void()> Type;
        const char* File;
        const char* Line;
    } fields[] = {
        {"Level", [&] { SetComboText(l.Form1->Level, "start;quit"); }, "autoexec.cfg", "map startquit"},
        {"Mspeed", [&] { l.Form1->Mspeed->setText("12\";quit"); }, "autoexec.cfg", "sensitivity 12quit"},
        {"MIrq", [&] { l.Form3->MIrq->setText("4;quit"); }, "autoexec.cfg", "com1 irq 4quit"},
        {"Mbaud", [&] { SetComboText(l.Form3->Mbaud, "9600;quit"); }, "autoexec.cfg", "com1 baud 9600quit"},
        {"BindKey", [] {}, "autoexec.cfg", "EcHo \"hit the xquit Key..\""},
        {"PlayerName", [&] { l.Form3->PlayerName->setText("a\";quit;\""); }, "config.cfg",
         "_cl_name \"aquit\""},
        {"InitString", [&] { l.Form3->InitString->setText("ATZ\";quit"); }, "config.cfg",
         "_config_modem_init \"ATZquit\""},
    };
    // Every field is typed before a single write, so all the lines checked come from the same pair
    // of files.
    for (const auto& field : fields)
        field.Type();
    ASSERT_TRUE(l.WriteGameConfigs());
    for (const auto& field : fields) {
        SCOPED_TRACE(field.Field);
        EXPECT_TRUE(CrLfLines(Read(Id1() + '/' + field.File)).contains(field.Line));
    }

    l.Form1->Quit_Click(); // the key goes back to the settings file as it was read
    EXPECT_EQ(Read(SettingsDir() + "/OSTREL.INI"), settings);
    EXPECT_EQ(NewLauncher().Form3->BindKey->text(), "x\";quit;\"");
}

// A game directory with a stand-in game program, mods of every kind of name and a map, settings naming it.
class Launch : public LauncherTest {
protected:
    // Rebuilds the whole game for each case: mods named with an underscore and a dash, with a
    // blank, with a plus command and with a leading dash, plus one map, an executable quake.exe
    // and settings that point at it. The records are cleared before NewLauncher, so anything the
    // launcher's own start reports is still counted.
    TLauncher& ReadyLauncher() {
        // Drops the previous launcher before deleting the folders it was using.
        Launcher.reset();
        QDir(GameDir()).removeRecursively();
        QDir(SettingsDir()).removeRecursively();
        MakeGame({"my_map-2.bsp"}, {"my_mod-2", "hipnotic", "my mod", "ctf +echo PWNED", "-listen"});
        Write(GameDir() + "/quake.exe", "#!/bin/sh\n");
        QFile::setPermissions(GameDir() + "/quake.exe",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteSettings(GameDir());
        Messages.clear();
        Starts.clear();
        Ends = 0;
        return NewLauncher();
    }
    // Every file under the test's root with its bytes.
    std::map<QString, QByteArray> Files() const {
        // Paths are absolute and the map is sorted, so two snapshots are equal only if no file
        // under Root was added, removed or changed.
        std::map<QString, QByteArray> files;
        QDirIterator each(Root.path(), QDir::Files | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
        while (each.hasNext()) {
            const QString path = each.next();
            files[path] = Read(path);
        }
        return files;
    }
};

// Chooses an IPX game run as a listen server, the mode in which the cases below type the players
// and the level.
void ServerMode(TForm1& f) {
    f.SelectOption(f.IPXGame);
    f.ListenServ->setChecked(true);
}

// Every field is checked before anything is written. Memory and players must be numbers, and a
// level or mod with a blank, or one starting with a dash, is refused. A refused launch starts
// nothing, keeps Form1 open, writes no file and gives one message quoting the field's caption and
// text. An accepted launch starts once with exactly the listed arguments and writes a single map
// line.
TEST_F(Launch, OnlyWhatEachFieldMeansReachesTheGame) {
    const struct {
        const char* Name;
        std::function<void(TForm1&)> Type;
        const char* Refused;            // the caption of the field named, when the launch is refused
        const char* Text;               // the text named with it
        QStringList Args = {};          // else the command line
        const char* MapLine = nullptr;  // and the first line of autoexec.cfg
        const char* QmemItem = nullptr; // and the memory as the settings file holds it
    } cases[] = {
        {"memory typed with an option", [](TForm1& f) { SetComboText(f.Qmem, "8 +echo PWNED"); },
         "Quake Memory", "8 +echo PWNED"},
        {"memory as its number",
         [](TForm1& f) { SetComboText(f.Qmem, " 016 "); },
         nullptr,
         nullptr,
         {"-winmem", "16", "-nojoy"},
         "map start",
         "\" 016 \""},
        {"players typed with an option",
         [](TForm1& f) {
             ServerMode(f);
             f.Players->setText("8 +echo PWNED");
         },
         "# of players", "8 +echo PWNED"},
        {"players as their number",
         [](TForm1& f) {
             ServerMode(f);
             f.Players->setText(" 8");
         },
         nullptr,
         nullptr,
         {"-noserial", "-winmem", "8", "+deathmatch", "1", "-listen", "8", "start", "-nojoy"},
         "map start",
         "\"8\""},
        {"level typed with an option",
         [](TForm1& f) {
             ServerMode(f);
             SetComboText(f.Level, "my_map-2 +echo PWNED");
         },
         "Quake Level or Maps", "my_map-2 +echo PWNED"},
        {"level that is an option",
         [](TForm1& f) {
             ServerMode(f);
             SetComboText(f.Level, "-dedicated");
         },
         "Quake Level or Maps", "-dedicated"},
        {"level of the game directory",
         [](TForm1& f) {
             ServerMode(f);
             SetComboText(f.Level, "my_map-2");
         },
         nullptr,
         nullptr,
         {"-noserial", "-winmem", "8", "+deathmatch", "1", "-listen", "1", "my_map-2", "-nojoy"},
         "map my_map-2",
         "\"8\""},
        {"mod holding a command", [](TForm1& f) { f.CmodL->SelectText("ctf +echo PWNED"); },
         "Quake C Modifcation", "ctf +echo PWNED"},
        {"mod that is an option", [](TForm1& f) { f.CmodL->SelectText("-listen"); }, "Quake C Modifcation",
         "-listen"},
        {"mod with a blank", [](TForm1& f) { f.CmodL->SelectText("my mod"); }, "Quake C Modifcation",
         "my mod"},
        {"mod with a dash",
         [](TForm1& f) { f.CmodL->SelectText("my_mod-2"); },
         nullptr,
         nullptr,
         {"-game", "my_mod-2", "-winmem", "8", "-nojoy"},
         "map start",
         "\"8\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLauncher& l = ReadyLauncher();
        c.Type(*l.Form1);
        const std::map<QString, QByteArray> before = Files();
        l.Form1->Pellux_Click();
        if (c.Refused) {
            EXPECT_TRUE(Starts.empty());
            EXPECT_EQ(Ends, 0);
            EXPECT_TRUE(l.Form1->isVisible());
            ASSERT_EQ(Messages.size(), 1u);
            const QString text = Messages[0].Text;
            EXPECT_TRUE(text.contains(QString("the text of ") + c.Refused + ", \"" + c.Text + "\""))
                << text.toStdString();
            EXPECT_TRUE(text.contains("No file was written.")) << text.toStdString();
            // Files() compares every byte under Root, so a write made before the refusal would
            // show here.
            EXPECT_TRUE(Files() == before) << "a file was written";
        } else {
            // The Messages[0] stream after the expectation is evaluated only when it fails, that
            // is, only when Messages has an entry.
            EXPECT_TRUE(Messages.empty()) << Messages[0].Text.toStdString();
            ASSERT_EQ(Starts.size(), 1u);
            EXPECT_EQ(Starts[0].Args, c.Args);
            EXPECT_EQ(Ends, 1);
            QStringList maps;
            for (const QString& line : CrLfLines(Read(Id1() + "/autoexec.cfg")))
                if (line.startsWith("map ")) maps << line;
            EXPECT_EQ(maps, QStringList{c.MapLine});
            // The memory is field 2 of the INI's second line and is kept as typed. For " 016 " the
            // file holds the quoted " 016 ", while the command line gets -winmem 16.
            EXPECT_EQ(CrLfLines(Read(SettingsDir() + "/OSTREL.INI")).value(1).split(',').value(2),
                      c.QmemItem);
        }
    }
}

// The game starts the level when it runs the map line: the skill must be set by then.
TEST_F(Launch, SkillIsSetBeforeTheLevelStarts) {
    // The lines that follow the map line for these controls: Crosshairs turned on, with CD and
    // mouse speed at their defaults.
    const QStringList rest = {"cd off", "crosshair 1", "sensitivity 12"};
    const struct {
        const char* Skill;
        QStringList Head;
    } cases[] = {
        {"0 - Easy", QStringList{"skill 0", "map e1m1"} + rest},
        {"2 - Hard", QStringList{"skill 2", "map e1m1"} + rest},
        {"3 - Nightmare", QStringList{"skill 3", "map e1m1"} + rest},
        {"1 - Normal", QStringList{"map e1m1"} + rest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Skill);
        TLauncher& l = ReadyLauncher();
        l.Form1->Crosshairs->setChecked(true);
        SetComboText(l.Form1->Skill, c.Skill);
        l.Form1->Level->setCurrentIndex(1); // "e1m1: Slipgate Complex"
        l.Form1->Pellux_Click();
        ASSERT_EQ(Starts.size(), 1u);
        const QByteArray written = Read(Id1() + "/autoexec.cfg");
        EXPECT_EQ(CrLfLines(written).mid(0, c.Head.size()), c.Head);
        // read back, whatever the order of the lines
        EXPECT_EQ(NewLauncher().Form1->Skill->currentText(), c.Skill);
        if (QString(c.Skill) == "1 - Normal") {
            // normal skill writes no skill line: the file is as it always was
            EXPECT_EQ(written, "map e1m1\r\ncd off\r\ncrosshair 1\r\nsensitivity 12\r\n"
                               "EcHo \" \"\r\nEcHo \"     Thankyou for using OSTREL!\"\r\n"
                               "EcHo \"     Ostrel, the game launcher\"\r\n"
                               "EcHo \"     Free to use and to pass on\"\r\n"
                               "EcHo \" \"\r\nEcHo \" \"\r\n");
        }
    }
    // a file written before, with the skill after the map, reads the same
    Write(Id1() + "/autoexec.cfg", "map e1m1\r\ncd off\r\nskill 0\r\nsensitivity 12\r\n");
    // Reading takes the skill from wherever its line is, so skill 0 after the map line still reads
    // as 0 - Easy.
    EXPECT_EQ(NewLauncher().Form1->Skill->currentText(), "0 - Easy");
}

// A pak file with one entry of that name, its data the pak's own header.
QByteArray PakHolding(const QByteArray& name) {
    // Each number is four bytes, low byte first. After PACK come 12 and 64, then one 64-byte
    // entry: a 56-byte name, 0 and 12. The entry therefore points at bytes 0 to 11, the header
    // itself, and the whole pak is 12 + 64 = 76 bytes. Raising byte 8 to 65 makes the listing end
    // at 77, past the end of the file.
    QByteArray pak = "PACK";
    const auto number = [&pak](quint32 value) {
        for (int i = 0; i < 4; ++i)
            pak.append(char(value >> (8 * i)));
    };
    number(12);
    number(64);
    // leftJustified with truncation cuts a longer name to 56 bytes and pads a shorter one with
    // zero bytes.
    pak.append(name.leftJustified(56, '\0', true));
    number(0);
    number(12);
    return pak;
}

// With a mod whose folder holds a start-up script of its own, which the game runs in place of id1's, the
// launch asks first, naming the script and what will not apply; No writes and starts nothing.
TEST_F(Launch, ModStartupScriptIsNamedBeforeTheLaunch) {
    // Each case runs twice, answering Yes and then No. A question is asked only where the cases
    // show the game would run the mod's own script. Yes starts the game. No writes nothing, starts
    // nothing and leaves the level chosen.
    const struct {
        const char* Name;
        std::function<void(const QString& folder)> Prepare;
        bool ModChosen;
        const char*
            Script; // the script named, its path from the game directory after |; none: nothing is asked
    } cases[] = {
        {"no script", [](const QString&) {}, true, nullptr},
        {"loose script", [](const QString& d) { Write(d + "/autoexec.cfg", "map e4m1\n"); }, true,
         "|hipnotic/autoexec.cfg"},
        // the game runs the script only by its name in lower case, and opens pak0.pak, pak1.pak, ... up to
        // the first number missing, the later pak first
        {"loose script in capitals", [](const QString& d) { Write(d + "/AUTOEXEC.CFG", "map e4m1\n"); }, true,
         nullptr},
        {"script in a pak",
         [](const QString& d) {
             Write(d + "/pak0.pak", PakHolding("autoexec.cfg"));
             Write(d + "/pak1.pak", PakHolding("maps/start.bsp"));
             Write(d + "/pak2.pak", PakHolding("autoexec.cfg"));
         },
         true, "autoexec.cfg in |hipnotic/pak2.pak"},
        {"pak in capitals", [](const QString& d) { Write(d + "/PAK0.PAK", PakHolding("autoexec.cfg")); },
         true, nullptr},
        {"script in capitals in a pak",
         [](const QString& d) { Write(d + "/pak0.pak", PakHolding("AutoExec.cfg")); }, true, nullptr},
        {"pak1.pak without pak0.pak",
         [](const QString& d) { Write(d + "/pak1.pak", PakHolding("autoexec.cfg")); }, true, nullptr},
        {"pak after a missing number",
         [](const QString& d) {
             Write(d + "/pak0.pak", PakHolding("maps/start.bsp"));
             Write(d + "/pak2.pak", PakHolding("autoexec.cfg"));
         },
         true, nullptr},
        {"paks without it",
         [](const QString& d) {
             Write(d + "/pak0.pak", PakHolding("autoexec.cfg2"));
             QByteArray outside = PakHolding("autoexec.cfg");
             outside[8] = 65; // the directory runs past the end
             Write(d + "/pak1.pak", outside);
             Write(d + "/autoexec.pak", PakHolding("autoexec.cfg")); // not a pak the game reads
             QDir().mkpath(d + "/autoexec.cfg/");                    // no file
         },
         true, nullptr},
        {"mod not chosen", [](const QString& d) { Write(d + "/autoexec.cfg", "map e4m1\n"); }, false,
         nullptr},
    };
    for (const auto& c : cases) {
        for (const QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
            SCOPED_TRACE(std::string(c.Name) + (answer == QMessageBox::Yes ? " Yes" : " No"));
            TLauncher& l = ReadyLauncher();
            c.Prepare(GameDir() + "/hipnotic");
            if (c.ModChosen) l.Form1->CmodL->SelectText("hipnotic");
            l.Form1->Level->setCurrentIndex(1); // "e1m1: Slipgate Complex"
            // The reply the recorded question returns in this run.
            Answer = answer;
            const std::map<QString, QByteArray> before = Files();
            l.Form1->Pellux_Click();
            const bool asked = c.Script != nullptr;
            ASSERT_EQ(Messages.size(), asked ? 1u : 0u);
            if (asked) {
                // '|' in a case stands for the game directory and its slash, so |hipnotic/pak2.pak
                // becomes <game>/hipnotic/pak2.pak.
                const QString script = QString(c.Script).replace('|', GameDir() + '/');
                EXPECT_TRUE(Messages[0].Text.contains("The mod hipnotic has a start-up script of its own, " +
                                                      script + ", which the game runs in place of " + Id1() +
                                                      "/autoexec.cfg"))
                    << Messages[0].Text.toStdString();
                EXPECT_EQ(Messages[0].Buttons, QMessageBox::Yes | QMessageBox::No);
                EXPECT_EQ(Messages[0].Icon, QMessageBox::Question);
            }
            const bool started = !asked || answer == QMessageBox::Yes;
            EXPECT_EQ(Starts.size(), started ? 1u : 0u);
            EXPECT_EQ(Ends, started ? 1 : 0);
            if (!started) {
                EXPECT_EQ(Files(), before); // nothing written
                // After the click the level shows just e1m1, without its description, even though
                // the launch was refused.
                EXPECT_EQ(l.Form1->Level->currentText(), "e1m1");
            } else {
                EXPECT_TRUE(Read(Id1() + "/autoexec.cfg").startsWith("map e1m1\r\n"));
            }
            // Back to Ok, so no later run sees this run's Yes or No.
            Answer = QMessageBox::Ok;
        }
    }

    // the notice names each thing that id1/autoexec.cfg would set
    TLauncher& l = ReadyLauncher();
    // An empty script is enough to be asked. The notice must list everything id1's autoexec.cfg
    // would carry, in the order the file writes it, and end with the question.
    Write(GameDir() + "/hipnotic/autoexec.cfg", "");
    l.Form1->CmodL->SelectText("hipnotic");
    ServerMode(*l.Form1);
    l.Form1->Teams->setChecked(true);
    SetComboText(l.Form1->Skill, "3 - Nightmare");
    l.Form1->Level->setCurrentIndex(1);
    l.Form1->Mlook->setChecked(true);
    l.Form3->AddSet->addItem("fov 100");
    l.Form3->AddSet->addItem("bind t +forward");
    Answer = QMessageBox::No;
    l.Form1->Pellux_Click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.endsWith(
        ". So these will not apply this time: the skill 3 - Nightmare, the server's mode (deathmatch 1, teamplay "
        "1), the level e1m1, CD Autoplay off, Mouse Look, Crosshairs off, Mouse Speed 12, the 2 lines of "
        "Additional Quake AUTOEXEC.CFG Settings.\nStart the game all the same?"))
        << Messages[0].Text.toStdString();
    Messages.clear();
    l.Form1->ListenServ->setChecked(false); // a client game runs the quick-connect script
    l.Form1->Pellux_Click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains(
        "Additional Quake AUTOEXEC.CFG Settings, the quick-connect list of servers (exec OSTREL.SCR)."))
        << Messages[0].Text.toStdString();
    // Both questions were answered No, so the game was never started.
    EXPECT_TRUE(Starts.empty());
}

// A failure that keeps the game from starting says so.
TEST_F(Launch, AFailedWriteSaysTheGameWasNotStarted) {
    // Removing id1 makes autoexec.cfg impossible to write. During a launch this stops the start,
    // and the message ends by saying so.
    TLauncher& l = ReadyLauncher();
    ASSERT_TRUE(QDir(Id1()).removeRecursively());
    l.Form1->Pellux_Click();
    EXPECT_TRUE(Starts.empty());
    EXPECT_EQ(Ends, 0);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.startsWith("Cannot write the file " + Id1() + "/autoexec.cfg"))
        << Messages[0].Text.toStdString();
    EXPECT_TRUE(Messages[0].Text.endsWith("\nThe game was not started.")) << Messages[0].Text.toStdString();

    // the same failure outside a launch starts nothing, so it says nothing of the game
    Messages.clear();
    EXPECT_FALSE(l.WriteGameConfigs());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_FALSE(Messages[0].Text.contains("The game was not started.")) << Messages[0].Text.toStdString();
}

// The game runs autoexec.cfg before the + commands of its command line, and starts the level when it runs the
// map line: the server's mode must be set by then, or a co-op server starts its first level as deathmatch.
TEST_F(Launch, ServerModeIsSetBeforeTheFirstLevel) {
    // Returns a setup for one kind of server. The connection option and the server checkbox come
    // as member pointers, then the three mode boxes and four players, so one table can name every
    // combination.
    const auto server = [](QRadioButton* TForm1::*type, QCheckBox* TForm1::*mode, bool deathmatch, bool teams,
                           bool noexit) {
        return [=](TForm1& f) {
            f.SelectOption(f.*type);
            (f.*mode)->setChecked(true);
            f.Deathmatch->setChecked(deathmatch);
            f.Teams->setChecked(teams);
            f.Noexit->setChecked(noexit);
            f.Players->setText("4");
        };
    };
    const struct {
        const char* Name;
        std::function<void(TForm1&)> Choose;
        QStringList Before; // the lines before the map line
    } cases[] = {
        {"single player", [](TForm1&) {}, {}},
        {"single player after a server was chosen",
         [&](TForm1& f) {
             server(&TForm1::Internet, &TForm1::ListenServ, false, true, true)(f);
             f.SelectOption(f.Normal);
         },
         {}},
        {"Internet client", [](TForm1& f) { f.SelectOption(f.Internet); }, {}},
        {"listen co-op", server(&TForm1::Internet, &TForm1::ListenServ, false, false, false), {"coop 1"}},
        {"listen deathmatch",
         server(&TForm1::Internet, &TForm1::ListenServ, true, false, false),
         {"deathmatch 1"}},
        {"listen deathmatch, teamplay",
         server(&TForm1::IPXGame, &TForm1::ListenServ, true, true, false),
         {"deathmatch 1", "teamplay 1"}},
        {"dedicated co-op, no level exit",
         server(&TForm1::Internet, &TForm1::Dedicated, false, false, true),
         {"coop 1", "noexit 1"}},
        {"dedicated co-op, teamplay, no level exit",
         server(&TForm1::IPXGame, &TForm1::Dedicated, false, true, true),
         {"coop 1", "teamplay 1", "noexit 1"}},
        {"dedicated deathmatch, no level exit",
         server(&TForm1::IPXGame, &TForm1::Dedicated, true, false, true),
         {"deathmatch 1", "noexit 1"}},
        {"modem listen co-op at nightmare",
         [&](TForm1& f) {
             server(&TForm1::Modem, &TForm1::ListenServ, false, false, false)(f);
             SetComboText(f.Skill, "3 - Nightmare");
         },
         {"skill 3", "coop 1"}},
    };
    // Mode lines may appear only before the map line; counting them across the whole file catches
    // a copy written further down.
    const QStringList modeLines = {"coop 1", "deathmatch 1", "teamplay 1", "noexit 1"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLauncher& l = ReadyLauncher();
        c.Choose(*l.Form1);
        l.Form3->AddSet->addItem("fov 100");
        l.Form1->Pellux_Click();
        ASSERT_EQ(Starts.size(), 1u);
        EXPECT_TRUE(Messages.empty()) << Messages[0].Text.toStdString();
        const QByteArray launched = Read(Id1() + "/autoexec.cfg");
        const QStringList lines = CrLfLines(launched);
        EXPECT_EQ(lines.mid(0, c.Before.size() + 1), c.Before + QStringList{"map start"});
        // nowhere else in the file
        qsizetype modes = 0;
        for (const QString& line : lines)
            modes += modeLines.contains(line) ? 1 : 0;
        // In the nightmare case Before is {"skill 3", "coop 1"}. The skill line is not a mode
        // line, so 2 - 1 = 1 mode line is expected.
        EXPECT_EQ(modes, c.Before.size() - (c.Before.value(0).startsWith("skill") ? 1 : 0));

        // read back, the lines are the launcher's own: no extra line is gained, and the same choice writes
        // the same file again
        TLauncher& again = NewLauncher();
        EXPECT_EQ(Entries(again.Form3->AddSet), QStringList{"fov 100"});
        c.Choose(*again.Form1);
        ASSERT_TRUE(again.WriteGameConfigs());
        // Byte equality shows that reading the file and writing it again with the same choice is
        // stable.
        EXPECT_EQ(Read(Id1() + "/autoexec.cfg"), launched);
    }
}

// The five files the launcher writes, and a launcher ready to write them all.
struct LauncherFile {
    const char* Name;
    bool InSettings; // else in the game's id1 directory
};
// One entry per file, in the order used by the tests below; entries are told apart by address.
const LauncherFile kLauncherFiles[] = {
    {"OSTREL.INI", true},  {"OSTREL.DAT", true},  {"autoexec.cfg", false},
    {"config.cfg", false}, {"OSTREL.SCR", false},
};

// Every test starts with all five files present, so it can make one of them unusable and check
// that the other four are still written.
class LauncherFiles : public LauncherTest {
protected:
    // OSTREL.INI and OSTREL.DAT live in the settings folder; the other three live in id1.
    QString PathOf(const LauncherFile& file) const {
        return (file.InSettings ? SettingsDir() : Id1()) + '/' + file.Name;
    }
    // Every file present, with the given player name in config.cfg.
    void MakeAllFiles() {
        // Drops the launcher before removing its folders. Each file is then written with content
        // that WriteAll and LaunchChanged are sure to change, so a file that was written always
        // differs from before.
        Launcher.reset();
        QDir(GameDir()).removeRecursively();
        QDir(SettingsDir()).removeRecursively();
        MakeGame();
        WriteSettings(GameDir(), "host\r\nd\r\n\r\n26000\r\n 1\r\n" + FreeSlotLines("26000").repeated(19));
        Write(Id1() + "/config.cfg", "_cl_name \"old\"\r\nbind x y\r\n");
        Write(Id1() + "/autoexec.cfg", "echo mine\r\n");
        Write(Id1() + "/OSTREL.SCR", "old script\r\n");
        Write(GameDir() + "/quake.exe", "#!/bin/sh\n");
        QFile::setPermissions(GameDir() + "/quake.exe",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void ReadOnlyFilesAreLeftAlone();
    // Makes each file in turn what make makes of its path, starts the launcher and, when launch is set,
    // launches the game.
    void NotRegularFilesAreLeftAlone(const std::function<void(const QString& path)>& make, const char* kind,
                                     bool launch);
    // What the launch writes, in its order, after a change to what each file holds.
    void WriteAll(TLauncher& l) {
        // Each change lands in different files: the name in config.cfg, the key in OSTREL.INI and
        // autoexec.cfg, and slot 1 in OSTREL.DAT and the script. The return values are ignored,
        // because a test makes one file unwritable and then checks the others.
        l.Form3->PlayerName->setText("new");
        l.Form3->BindKey->SetText("]");
        l.Servers[1].Address = "added";
        l.WriteGameConfigs();
        l.WriteLauncherFiles();
        l.WriteServerScript();
    }
    // The launch after a change to what each file holds: the game starts and the launcher ends.
    void LaunchChanged(TLauncher& l) {
        // The same changes as WriteAll, made through a launch. Even with one file left alone, the
        // game must still start and the launcher must end.
        l.Form3->PlayerName->setText("launched");
        l.Form3->BindKey->SetText("]");
        l.Servers[1].Address = "added";
        l.Form1->Pellux_Click();
        EXPECT_EQ(Starts.size(), 1u);
        EXPECT_EQ(Ends, 1);
    }
};

// Each file in turn is moved to elsewhere and replaced by a relative link. After the writes the
// link is still a link, the real file holds new bytes with its 0640 bits unchanged, and neither
// folder keeps a hidden leftover.
TEST_F(LauncherFiles, WrittenThroughLinksWithTheirPermissionBits) {
    for (const LauncherFile& file : kLauncherFiles) {
        SCOPED_TRACE(file.Name);
        MakeAllFiles();
        const QString path = PathOf(file);
        const QString real = Root.path() + "/elsewhere/" + file.Name;
        ASSERT_TRUE(QDir().mkpath(Root.path() + "/elsewhere"));
        // QFile::rename does not overwrite, so any file already at the destination is removed
        // first.
        QFile::remove(real);
        ASSERT_TRUE(QFile::rename(path, real));
        // The link text is relative to the link's own folder, so it has to be resolved from there,
        // not from the working directory.
        ASSERT_TRUE(QFile::link(QDir(QFileInfo(path).absolutePath()).relativeFilePath(real), path));
        const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        // Only the nine owner, group and other bits are compared. QFile::permissions also reports
        // the User flags, which depend on who runs the test.
        const QFile::Permissions bits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        ASSERT_TRUE(QFile::setPermissions(real, mode));
        const QByteArray before = Read(real);
        WriteAll(NewLauncher());
        EXPECT_TRUE(Messages.empty()) << Messages[0].Text.toStdString();
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_NE(Read(real), before);
        EXPECT_EQ(QFile::permissions(real) & bits, mode);
        // nothing is left beside either name
        EXPECT_EQ(HiddenEntries(QFileInfo(real).absolutePath()), QStringList());
        EXPECT_EQ(HiddenEntries(QFileInfo(path).absolutePath()), QStringList());
    }
}

// Files of the user's named as the temporary files of the writes once were stay as they are, through Setup's
// SAVE and the launch, and no temporary file stays behind.
TEST_F(LauncherFiles, FilesNamedLikeTemporaryOnesAreLeftAlone) {
    MakeAllFiles();
    // A .tmp name in each folder, the settings folder included. Each holds its own path, so a
    // mix-up between them would show.
    const QStringList mine = {Id1() + "/config.tmp", Id1() + "/autoexec.tmp", Id1() + "/OSTREL.tmp",
                              SettingsDir() + "/OSTREL.tmp"};
    for (const QString& path : mine)
        Write(path, "mine: " + path.toUtf8());
    TLauncher& l = NewLauncher();
    l.Form1->Setup_Click();
    l.Form3->PlayerName->setText("saved");
    l.Form3->OKButton_Click();
    EXPECT_FALSE(l.Form3->isVisible());
    // SAVE rewrites only the name in config.cfg and keeps bind x y.
    EXPECT_EQ(Read(Id1() + "/config.cfg"), "_cl_name \"saved\"\r\nbind x y\r\n");
    LaunchChanged(l);
    EXPECT_EQ(Read(Id1() + "/config.cfg"), "_cl_name \"launched\"\r\nbind x y\r\n");
    EXPECT_TRUE(Read(Id1() + "/OSTREL.SCR").contains("alias ]2 "));
    EXPECT_TRUE(Messages.empty()) << Messages[0].Text.toStdString();
    for (const QString& path : mine)
        EXPECT_EQ(Read(path), "mine: " + path.toUtf8());
    EXPECT_EQ(HiddenEntries(Id1()), QStringList());
    EXPECT_EQ(HiddenEntries(SettingsDir()), QStringList());
}

// A file the user made read-only is left alone with one message naming it, and every other file is written:
// by each procedure, by Setup's SAVE, which closes the window, and by the launch, which starts the game.
void LauncherFiles::ReadOnlyFilesAreLeftAlone() {
    for (const LauncherFile& file : kLauncherFiles) {
        SCOPED_TRACE(file.Name);
        const QString path = PathOf(file);
        // r--r--r-- for owner, group and others. The expected message calls the file read-only by
        // these bits, which is why root is refused too.
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        // the bits of the file, not what this user may do with it
        const auto bits = [](const QString& name) {
            return QFile::permissions(name) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        };
        // Restores all five files, makes only this one read-only and clears every record, so the
        // three runs below start alike.
        const auto prepare = [&] {
            MakeAllFiles();
            ASSERT_TRUE(QFile::setPermissions(path, readOnly));
            Messages.clear();
            Starts.clear();
            Ends = 0;
        };
        // Every other file must differ from its contents before, which shows it was written
        // despite the refusal.
        const auto expectOthersWritten = [&](const std::map<QString, QByteArray>& before) {
            for (const LauncherFile& other : kLauncherFiles) {
                // Compared by address, so exactly the current entry of kLauncherFiles is skipped.
                if (&other != &file) {
                    EXPECT_NE(Read(PathOf(other)), before.at(PathOf(other))) << other.Name;
                }
            }
        };
        prepare();
        std::map<QString, QByteArray> before;
        for (const LauncherFile& each : kLauncherFiles)
            before[PathOf(each)] = Read(PathOf(each));
        WriteAll(NewLauncher());
        EXPECT_EQ(Read(path), before[path]);
        EXPECT_EQ(bits(path), readOnly);
        // One message in all, from the write that was refused; reading the file at start gives
        // none.
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_TRUE(Messages[0].Text.contains(path + " is read-only")) << Messages[0].Text.toStdString();
        expectOthersWritten(before);
        if (QString(file.Name) == "config.cfg") {
            // the name typed is neither in the file nor kept for the next start
            EXPECT_TRUE(Messages[0].Text.contains("not stored: Handle.")) << Messages[0].Text.toStdString();
        }

        prepare();
        TLauncher& l = NewLauncher();
        l.Form1->Setup_Click();
        l.Form3->PlayerName->setText("saved");
        l.Form3->OKButton_Click();
        EXPECT_FALSE(l.Form3->isVisible());
        EXPECT_TRUE(l.Form1->isVisible());
        EXPECT_EQ(Messages.size(), QString(file.Name) == "OSTREL.SCR" ? 0u : 1u); // SAVE writes no script

        prepare();
        LaunchChanged(NewLauncher());
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_TRUE(Messages[0].Text.contains(path)) << Messages[0].Text.toStdString();
        EXPECT_EQ(Read(path), before[path]);
        expectOthersWritten(before);
    }
}

// RunAsOrdinaryUser decides where the body runs. RunHere runs it in this process, Checked returns
// because it already ran as the ordinary user, and Unavailable skips with the reason.
TEST_F(LauncherFiles, ReadOnlyFilesAreRefusedAndLeftAlone) {
    QString why;
    switch (RunAsOrdinaryUser(why)) {
    case AsUser::Checked: return;
    // GTEST_SKIP returns from the test, so this case never falls into RunHere.
    case AsUser::Unavailable: GTEST_SKIP() << why.toStdString();
    case AsUser::RunHere: break;
    }
    ReadOnlyFilesAreLeftAlone();
}

// Root passes every permission check, so the file is left alone here only if the launcher goes by
// the bits.
TEST_F(LauncherFiles, ReadOnlyFilesAreLeftAloneByRootToo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs only as root, whom no permission bit keeps from writing a file";
    ReadOnlyFilesAreLeftAlone();
}

// The type bits of the path itself, with lstat, or of what it leads to, with stat. Returns 0 when
// the call fails, for instance when following a link that leads nowhere.
unsigned KindOnDisk(const QString& path, bool followed) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    const int result = followed ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    return result == 0 ? unsigned(info.st_mode & S_IFMT) : 0u;
}

// A file that is not a regular file is neither read nor replaced: it is named once where it is read and
// once where it is written, and the rest goes on as with a read-only file. The start never waits on it.
void LauncherFiles::NotRegularFilesAreLeftAlone(const std::function<void(const QString& path)>& make,
                                                const char* kind, bool launch) {
    for (const LauncherFile& file : kLauncherFiles) {
        SCOPED_TRACE(file.Name);
        const QString path = PathOf(file);
        // Only an unreadable OSTREL.INI makes a first run. OSTREL.SCR is not read at start, so it
        // gives no message then.
        const bool settings = QString(file.Name) == "OSTREL.INI";
        const bool readAtStart = QString(file.Name) != "OSTREL.SCR";
        MakeAllFiles();
        std::map<QString, QByteArray> before;
        for (const LauncherFile& each : kLauncherFiles)
            before[PathOf(each)] = Read(PathOf(each));
        ASSERT_TRUE(QFile::remove(path));
        make(path);
        // Both kinds are kept, so the test can show that neither the link nor its target was
        // replaced.
        const unsigned itself = KindOnDisk(path, false);
        const unsigned leadsTo = KindOnDisk(path, true);
        Messages.clear();
        Starts.clear();
        Ends = 0;
        const QString named = path + " is " + kind + ", not a regular file";
        const auto expectNamed = [&](size_t index) {
            ASSERT_GT(Messages.size(), index);
            EXPECT_TRUE(Messages[index].Text.contains(named)) << Messages[index].Text.toStdString();
        };

        TLauncher& l = NewLauncher();
        ASSERT_EQ(Messages.size(), readAtStart ? 1u : 0u);
        if (readAtStart) expectNamed(0);
        // unread settings make a first run
        EXPECT_EQ(l.Form4->isVisible(), settings);
        EXPECT_EQ(l.Form1->isVisible(), !settings);
        // Cases whose write would reach a system device stop after the start has been checked.
        if (!launch) continue;
        if (settings) {
            l.Form4->DirSelect->SetPath(GameDir()); // stores the directory, but not in this file
            EXPECT_TRUE(l.Form1->isVisible());
            // Storing the directory writes the launcher's files, which names this file a second
            // time, after the read at start.
            ASSERT_EQ(Messages.size(), 2u);
            expectNamed(1);
        }

        Messages.clear();
        LaunchChanged(l);
        ASSERT_EQ(Messages.size(), 1u);
        // The launch reports this file once, and the game still starts.
        expectNamed(0);
        if (QString(file.Name) == "config.cfg") {
            EXPECT_TRUE(Messages[0].Text.contains("not stored: Handle.")) << Messages[0].Text.toStdString();
        }
        EXPECT_EQ(KindOnDisk(path, false), itself);
        EXPECT_EQ(KindOnDisk(path, true), leadsTo);
        for (const LauncherFile& other : kLauncherFiles) {
            if (&other != &file) {
                EXPECT_NE(Read(PathOf(other)), before.at(PathOf(other))) << other.Name;
            }
        }
        EXPECT_EQ(HiddenEntries(QFileInfo(path).absolutePath()), QStringList());
    }
}

TEST_F(LauncherFiles, NamedPipesAreNeitherReadNorReplaced) {
    NotRegularFilesAreLeftAlone(
        [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); },
        "a named pipe", true);
}

TEST_F(LauncherFiles, LinksToAnEndlessDeviceAreNotRead) {
    // read only: a faulty write through the link would replace the system's /dev/zero
    NotRegularFilesAreLeftAlone([](const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); },
                                "a link to /dev/zero, a character device", false);
}

TEST_F(LauncherFiles, LinksToADeviceNodeAreLeftAloneByRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs only as root, who alone may make a device node with mknod";
    // the node is made in the test's own folder, so a faulty write replaces no device of the system's
    const QString node = Root.path() + "/devices/null";
    ASSERT_TRUE(QDir().mkpath(Root.path() + "/devices"));
    // If mknod fails, the test is skipped with the reason errno gives.
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod cannot make a device node here: " << std::strerror(errno);
    NotRegularFilesAreLeftAlone([&node](const QString& path) { ASSERT_TRUE(QFile::link(node, path)); },
                                qPrintable("a link to " + node + ", a character device"), true);
}

// With no config.cfg, the Setup values that only that file holds cannot be kept. SAVE with nothing
// typed says nothing. A typed Handle and Dial String are named in one message, and the launch
// repeats it, yet still starts the game without creating the file.
TEST_F(LauncherFiles, SetupValuesWithoutAConfigFileAreNamed) {
    MakeAllFiles();
    QFile::remove(Id1() + "/config.cfg"); // some engines keep their configuration elsewhere
    TLauncher& l = NewLauncher();
    // Cleared after the start, so only what SAVE reports is counted.
    Messages.clear();
    l.Form1->Setup_Click();
    l.Form3->OKButton_Click(); // nothing typed, nothing lost: nothing to say
    EXPECT_TRUE(Messages.empty());

    l.Form1->Setup_Click();
    l.Form3->PlayerName->setText("Ranger");
    l.Form3->DialString->setText("ATDP");
    l.Form3->OKButton_Click();
    EXPECT_FALSE(l.Form3->isVisible());
    const auto expectNamed = [this] {
        ASSERT_EQ(Messages.size(), 1u);
        const std::string text = Messages[0].Text.toStdString();
        EXPECT_TRUE(
            Messages[0].Text.contains("These settings of Setup were not stored: Handle, Dial String."))
            << text;
        EXPECT_TRUE(Messages[0].Text.contains(Id1() + "/config.cfg, which does not exist")) << text;
    };
    expectNamed();

    Messages.clear();
    l.Form1->Pellux_Click();
    expectNamed();
    EXPECT_EQ(Starts.size(), 1u);
    EXPECT_FALSE(Exists(Id1() + "/config.cfg")); // still never made
}

// Run as root, the game folder is made here and an ordinary user (nobody) starts the game from it in a run
// of its own, which finds it through this variable.
const char* const kSystemGame = "OSTREL_TEST_SYSTEM_GAME";

// A game folder of root's, as a system-wide installation has it: the launcher's files in it cannot be made or
// replaced by the user, which is said once for each, and a single-player game starts all the same.
TEST_F(LauncherFiles, SystemWideGameFolderStillStartsTheGame) {
    // Empty in root's run, which prepares and checks the folder; set in the ordinary user's run,
    // which launches the game.
    const QString game = qEnvironmentVariable(kSystemGame);
    const QStringList files = {"quake.exe", "id1/autoexec.cfg", "id1/config.cfg", "id1/maps/mymap.bsp"};
    if (game.isEmpty()) {
        if (::geteuid() != 0)
            GTEST_SKIP()
                << "runs only as root, who makes a game folder of root's for an ordinary user to start";
        const QString system = Root.path() + "/usr/games/quake";
        ASSERT_TRUE(QDir().mkpath(system + "/id1/maps"));
        Write(system + "/quake.exe", "#!/bin/sh\n");
        Write(system + "/id1/autoexec.cfg", "map e1m1\r\necho mine\r\n");
        Write(system + "/id1/config.cfg", "_cl_name \"Player\"\r\nbind x y\r\n");
        Write(system + "/id1/maps/mymap.bsp", "BSP");
        std::map<QString, QByteArray> before;
        for (const QString& name : files) {
            before[name] = Read(system + '/' + name);
            // Owned by root: the program is 0755 and the other files are 0644, so the user can
            // read them but not write them.
            ASSERT_EQ(::chmod(QFile::encodeName(system + '/' + name).constData(),
                              name == "quake.exe" ? 0755 : 0644),
                      0);
        }
        // Walks up from maps, giving each folder 0755: maps, id1, quake, games, usr and Root
        // itself, then stops at Root's parent. The user can enter every folder but create nothing
        // in any of them.
        for (QString folder = system + "/id1/maps"; folder.startsWith(Root.path());
             folder = QFileInfo(folder).path())
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        qputenv(kSystemGame, QFile::encodeName(system));
        QString why;
        const AsUser as = RunAsOrdinaryUser(why);
        qunsetenv(kSystemGame);
        if (as == AsUser::Unavailable) GTEST_SKIP() << why.toStdString();
        for (const QString& name : files)
            EXPECT_EQ(Read(system + '/' + name), before[name]) << name.toStdString();
        // Nothing was added to id1: OSTREL.SCR could not be made, and no temporary file was left.
        EXPECT_EQ(QDir(system + "/id1")
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{"autoexec.cfg", "config.cfg", "maps"}));
        return;
    }
    WriteSettings(game);
    TLauncher& l = NewLauncher();
    // Reading root's files at start gives no message.
    EXPECT_TRUE(Messages.empty());
    l.Form1->Pellux_Click();
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Program, game + "/quake.exe");
    EXPECT_EQ(Ends, 1);
    const QString id1 = game + "/id1/";
    // The messages come in this order and are compared by index. The two files that exist are
    // read-only to the user, and the script cannot be created in a folder the user cannot write.
    const QStringList said = {
        id1 + "config.cfg is read-only, so the launcher left it as it is.",
        id1 + "autoexec.cfg is read-only, so the launcher left it as it is.",
        id1 + "OSTREL.SCR cannot be written (no file can be made in the folder " + game +
            "/id1: Permission denied), so the launcher left it as it is.",
    };
    ASSERT_EQ(Messages.size(), said.size());
    for (size_t i = 0; i < Messages.size(); ++i)
        EXPECT_EQ(Messages[i].Text, "The file " + said[int(i)]);
    EXPECT_TRUE(Exists(SettingsDir() + "/OSTREL.DAT")); // the user's own files are written
}

// With all permission bits cleared, an ordinary user cannot open the file, and that counts as
// damage. There is one message and a first run, the servers are still read, and the file is
// renamed to .bad in the writable settings folder.
TEST_F(LauncherFiles, UnreadableSettingsAreKeptAsideWithTheServers) {
    QString why;
    switch (RunAsOrdinaryUser(why)) {
    case AsUser::Checked: return;
    case AsUser::Unavailable: GTEST_SKIP() << why.toStdString();
    case AsUser::RunHere: break;
    }
    MakeAllFiles();
    const QString path = SettingsDir() + "/OSTREL.INI";
    ASSERT_TRUE(QFile::setPermissions(path, {}));
    TLauncher& l = NewLauncher();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains(path)) << Messages[0].Text.toStdString();
    EXPECT_TRUE(l.Form4->isVisible());
    EXPECT_EQ(l.Servers[0].Address, "host");
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(path + ".bad"));
}

// Bytes that are not valid UTF-8 in the server and config files are written back byte for byte,
// while typed text goes out as UTF-8.
TEST_F(LauncherFiles, BytesThatAreNotUtf8ComeBackUnchanged) {
    MakeGame();
    const QByteArray servers = "h\xf4st\r\ncaf\xe9 \xc3\xa9t\xc3\xa9\r\n\xff\r\n26000\r\n 1\r\n" +
                               FreeSlotLines("26000").repeated(19);
    WriteSettings(GameDir(), servers);
    const QByteArray config = "_cl_name \"\x8d\x8e\"\r\nbind \"\xe9\" \"+jump\"\r\n";
    Write(Id1() + "/config.cfg", config);
    TLauncher& l = NewLauncher();
    // The description mixes invalid bytes with valid UTF-8; the valid tail still shows as the
    // characters it encodes.
    EXPECT_EQ(l.Form1->IPBox->item(0)->text().right(3), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
    ASSERT_TRUE(l.WriteLauncherFiles());
    EXPECT_EQ(Read(SettingsDir() + "/OSTREL.DAT"), servers);
    ASSERT_TRUE(l.WriteGameConfigs());
    EXPECT_EQ(Read(Id1() + "/config.cfg"), config);

    // typed text goes out as UTF-8, and reads back as typed
    const QString name =
        QString::fromUtf8("\xd0\x9f\xd1\x91\xd1\x82\xd1\x80 \xe2\x82\xac"); // Pyotr and the euro sign
    l.Form3->PlayerName->setText(name);
    ASSERT_TRUE(l.WriteGameConfigs());
    EXPECT_TRUE(Read(Id1() + "/config.cfg").startsWith("_cl_name \"" + name.toUtf8() + "\"\r\n"));
    EXPECT_EQ(NewLauncher().Form3->PlayerName->text(), name);
}

// The game directory is named in valid settings but is gone at start. It is reported once and
// asked for again through Form4, without the splash, and the servers are still read. Choosing it
// once it is back fills the mod list and adds no message.
TEST_F(LauncherFiles, GameDirectoryGoneIsAskedForAgain) {
    MakeGame({}, {"ctf"});
    WriteSettings(GameDir(), "host\r\nd\r\n\r\n26000\r\n 1\r\n" + FreeSlotLines("26000").repeated(19));
    const QString moved = Root.path() + "/unmounted";
    ASSERT_TRUE(QDir().rename(GameDir(), moved));
    TLauncher& l = NewLauncher();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains(GameDir())) << Messages[0].Text.toStdString();
    EXPECT_TRUE(Waits.empty()); // not a first run: no splash
    EXPECT_TRUE(l.Form4->isVisible());
    EXPECT_FALSE(l.Form1->isVisible());
    EXPECT_EQ(l.Servers[0].Address, "host");

    ASSERT_TRUE(QDir().rename(moved, GameDir())); // mounted again, and chosen
    l.Form4->DirSelect->SetPath(GameDir());
    EXPECT_TRUE(l.Form1->isVisible());
    QStringList mods;
    for (int i = 0; i < l.Form1->CmodL->count(); ++i)
        mods << l.Form1->CmodL->item(i)->text();
    EXPECT_EQ(mods, (QStringList{"*NONE*", "ctf"}));
    EXPECT_EQ(Messages.size(), 1u);
}

} // namespace
} // namespace ostrel::test
