/*
 * Drives the launcher's windows with simulated mouse and key events on the offscreen platform.
 * Each test then checks what the recording seams saw (program starts, message boxes, ends) and the
 * files left in the game and settings directories. Helpers click at the spot a widget reacts to,
 * lay out lists before clicking their entries, and type by selecting all and then sending keys.
 * ReadyLauncher rebuilds the game directory, settings and launcher from nothing, so table-driven
 * tests call it once per case inside a SCOPED_TRACE loop.
 */
#include "TestLauncher.h"

#include "Form1.h"
#include "Form2.h"
#include "Form3.h"
#include "Form4.h"
#include "Form6.h"
#include "Form7.h"
#include "Form8.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>

#include <functional>
#include <utility>
#include <vector>

namespace ostrel::test {
namespace {

// Check boxes and option buttons react only on their mark and caption, at the left of a stretched control.
void Click(QWidget* widget) {
    // Check boxes and radio buttons are clicked 6 pixels in from the left at mid height; any other
    // widget gets the default point, its centre.
    const bool marked = qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, marked ? QPoint(6, widget->height() / 2) : QPoint());
}

void ClickEntry(QListWidget* list, int row) {
    list->doItemsLayout(); // entries just added have no place on screen until the list is laid out
    // The centre of the entry's rectangle is in viewport coordinates, which is what a click sent
    // to the viewport needs.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

void DoubleClickEntry(QListWidget* list, const QString& text) {
    // The text must match exactly one entry, otherwise which entry receives the click would be
    // ambiguous.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->doItemsLayout();
    const QPoint at = list->visualItemRect(found[0]).center();
    // a double click arrives after the press and release of the first click
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    // mouseDClick sends only the double-click event; the release after it completes the sequence a
    // real mouse produces.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

void Activate(QWidget* window) {
    window->show();
    // Focus changes, and the focus-out corrections the tests rely on, need the window to be
    // active, so this waits until it is.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Gives the field the focus, replaces its text by typing, and leaves the focus there.
void Type(QWidget* field, const QString& text) {
    // Focus arrives with the reason used when tabbing in, so focus-in handlers run; Mspeed, for
    // one, empties on it.
    field->setFocus(Qt::TabFocusReason);
    // Ctrl+A selects all, so the typed text replaces it; for empty text, Delete clears the
    // selection instead.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text); // the first key replaces the selected text
}

// The entry texts in row order, so a whole list can be compared at once.
QStringList Entries(const QListWidget* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

class Windows : public LauncherTest {
protected:
    // A game directory with a stand-in game program, settings naming it, and the main window active.
    TLauncher& ReadyLauncher(const QByteArray& servers = {}) {
        // The previous launcher and its windows are destroyed before its files are rebuilt under
        // it.
        Launcher.reset();
        QDir(GameDir()).removeRecursively(); // nothing left from an earlier case of a table
        QDir(SettingsDir()).removeRecursively();
        MakeGame({"mymap.bsp", "e1m10.bsp", "dm3_remix.bsp", "start_e0.bsp"}, {"ctf"});
        // quake.exe is a shell script made executable for the owner only; the refusal tests remove
        // the file or its execute bit.
        Write(GameDir() + "/quake.exe", "#!/bin/sh\n");
        QFile::setPermissions(GameDir() + "/quake.exe",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteSettings(GameDir(), servers);
        TLauncher& l = NewLauncher();
        // Clicks and typing in a test reach the main window only once it is active.
        Activate(l.Form1.get());
        return l;
    }
};

// Each slot is five CR LF lines: address, description, mod, port and connection type, with
// "-Empty-" marking a free slot. Twenty slots make a full file, e.g. one used slot plus
// FreeSlots(19).
QByteArray FreeSlots(int count) {
    return QByteArray("-Empty-\r\n-Desc-\r\n-CMod-\r\n26000\r\n 0\r\n").repeated(count);
}

TEST_F(Windows, LaunchBuildsTheCommandLine) {
    // Each case sets up the main window; a single click on Pellux must then start the game exactly
    // once with exactly Args.
    const struct {
        const char* Name;
        std::function<void(TForm1&)> Choose;
        QStringList Args;
        const char* ShownLevel;
        QStringList ModeLines = {}; // the lines of autoexec.cfg before its map line
    } cases[] = {
        {"single player",
         [](TForm1& f) {
             f.Level->setCurrentIndex(1); // "e1m1: Slipgate Complex" from the list
         },
         {"-winmem", "8", "-nojoy"},
         "e1m1"},
        // maps of the game directory whose names begin like entries of the list start as they stand
        {"map e1m10 from the list",
         [](TForm1& f) { f.Level->setCurrentIndex(f.Level->findText("e1m10")); },
         {"-winmem", "8", "-nojoy"},
         "e1m10"},
        {"map dm3_remix from the list",
         [](TForm1& f) { f.Level->setCurrentIndex(f.Level->findText("dm3_remix")); },
         {"-winmem", "8", "-nojoy"},
         "dm3_remix"},
        {"map start_e0 from the list",
         [](TForm1& f) { f.Level->setCurrentIndex(f.Level->findText("start_e0")); },
         {"-winmem", "8", "-nojoy"},
         "start_e0"},
        {"IPX listen server on a map of the game directory",
         [](TForm1& f) {
             Click(f.IPXGame);
             Click(f.ListenServ);
             f.Level->setCurrentIndex(f.Level->findText("e1m10"));
         },
         {"-noserial", "-winmem", "8", "+deathmatch", "1", "-listen", "1", "e1m10", "-nojoy"},
         "e1m10",
         {"deathmatch 1"}},
        {"IPX listen server",
         [](TForm1& f) {
             Click(f.IPXGame);
             // Row 0 of CmodL is "*NONE*", so row 1 is the first mod, ctf here, giving "-game
             // ctf".
             ClickEntry(f.CmodL, 1);
             Type(f.Qmem, "16");
             Click(f.ListenServ);
             Click(f.Teams);
             Type(f.Players, "8");
             // Index 34 of Level shows as dm3, and index 31 as end (see the dedicated case).
             f.Level->setCurrentIndex(34);
             // Clicking Nojoy removes "-nojoy": every case without this click ends its arguments
             // with it.
             Click(f.Nojoy);
         },
         {"-noserial", "-game", "ctf", "-winmem", "16", "+deathmatch", "1", "+teamplay", "1", "-listen", "8",
          "dm3"},
         "dm3",
         {"deathmatch 1", "teamplay 1"}},
        {"Internet dedicated server",
         [](TForm1& f) {
             Click(f.Internet);
             Type(f.Qmem, "12");
             Click(f.Dedicated);
             // This click gives "+coop 1" in the arguments and "coop 1" in autoexec.cfg.
             Click(f.Deathmatch);
             Click(f.Noexit);
             Type(f.Players, "4");
             f.Level->setCurrentIndex(31);
             Click(f.Nojoy);
         },
         {"-winmem", "12", "+coop", "1", "+noexit", "1", "-dedicated", "4", "end"},
         "end",
         {"coop 1", "noexit 1"}},
        {"typed map of the game directory",
         [](TForm1& f) {
             // The typed level must exist as a file in id1/maps; MakeGame wrote mymap.bsp.
             Type(f.Level, "mymap");
             Click(f.Nojoy);
         },
         {"-winmem", "8"},
         "mymap"},
    };
    // The fixture's records outlive each case, so Starts and Ends are cleared before ReadyLauncher
    // builds a fresh launcher.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Starts.clear();
        Ends = 0;
        TLauncher& l = ReadyLauncher();
        c.Choose(*l.Form1);
        Click(l.Form1->Pellux);
        ASSERT_EQ(Starts.size(), 1u);
        EXPECT_EQ(Starts[0].Program, GameDir() + "/quake.exe");
        EXPECT_EQ(Starts[0].Args, c.Args);
        EXPECT_EQ(Starts[0].Directory, GameDir());
        // After the launch the level box shows only the map name: the first case picked "e1m1:
        // Slipgate Complex" and shows "e1m1".
        EXPECT_EQ(l.Form1->Level->currentText(), c.ShownLevel);
        // autoexec.cfg starts with the mode lines followed by the map line. For the IPX listen
        // server case the first three lines are "deathmatch 1", "teamplay 1", "map dm3".
        EXPECT_EQ(CrLfLines(Read(Id1() + "/autoexec.cfg")).mid(0, c.ModeLines.size() + 1),
                  c.ModeLines + QStringList{QString("map ") + c.ShownLevel});
        // The launch writes OSTREL.SCR in id1 and the server file; Quit alone does not write
        // OSTREL.SCR (see QuitExitAndCloseBox).
        EXPECT_TRUE(Exists(Id1() + "/OSTREL.SCR"));
        EXPECT_TRUE(Exists(SettingsDir() + "/OSTREL.DAT"));
        // A launch ends the launcher exactly once and hides the main window, with no message
        // shown.
        EXPECT_EQ(Ends, 1);
        EXPECT_FALSE(l.Form1->isVisible());
        EXPECT_TRUE(Messages.empty());
    }
}

TEST_F(Windows, LaunchStartsTheGameProgramFromTheGameDirectory) {
    TLauncher& l = ReadyLauncher();
    const QString record = Root.path() + "/record.txt";
    const QString game = Root.path() + "/stand-in-game";
    // The script writes its working directory and each argument in brackets to a .part file, then
    // renames it, so the wait below never reads a half-written record.
    Write(game, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" + record.toUtf8() +
                    ".part\"\n"
                    "mv \"" +
                    record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
    QFile::setPermissions(game, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // OSTREL_GAME names the program to start instead of quake.exe; TearDown unsets it.
    qputenv("OSTREL_GAME", game.toUtf8());
    // The recording seam now also calls the default Start, so the script really runs.
    RealStart = true;
    Click(l.Form1->IPXGame);
    ClickEntry(l.Form1->CmodL, 1);
    Click(l.Form1->Pellux);
    // The process gets up to 10 seconds to write its record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(record); }, 10000)) << "the stand-in game did not run";
    // The game directory is compared in canonical form, so a temporary root reached through a
    // symbolic link still matches what pwd prints.
    EXPECT_EQ(QString::fromUtf8(Read(record)).split('\n', Qt::SkipEmptyParts),
              (QStringList{QDir(GameDir()).canonicalPath(), "[-noserial]", "[-game]", "[ctf]", "[-winmem]",
                           "[8]", "[-nojoy]"}));
    EXPECT_EQ(Ends, 1);
}

TEST_F(Windows, MenuLaunchRunsTheSameLaunch) {
    TLauncher& l = ReadyLauncher();
    // The menu action gives the same default arguments as the single player case.
    l.Form1->vxfrommenu->trigger();
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Args, (QStringList{"-winmem", "8", "-nojoy"}));
}

TEST_F(Windows, GameThatCannotBeStartedIsNamedAndTheLauncherStays) {
    const struct {
        const char* Name;
        std::function<void()> Break;
        const char* Named;
    } cases[] = {
        {"no quake.exe", [this] { QFile::remove(GameDir() + "/quake.exe"); }, "/quake.exe"},
        {"OSTREL_GAME missing", [] { qputenv("OSTREL_GAME", "/no/such/game"); }, "/no/such/game"},
        {"not executable",
         [this] { QFile::setPermissions(GameDir() + "/quake.exe", QFile::ReadOwner | QFile::WriteOwner); },
         "/quake.exe"},
    };
    // Each Break makes the game program unusable after ReadyLauncher has built a working one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        Starts.clear();
        Ends = 0;
        // Unset before ReadyLauncher, so only the case that sets OSTREL_GAME uses it.
        qunsetenv("OSTREL_GAME");
        TLauncher& l = ReadyLauncher();
        c.Break();
        Click(l.Form1->Pellux);
        // The launcher refuses before Start is called: nothing is recorded, one message names the
        // path, Ends stays 0 and the main window stays shown.
        EXPECT_TRUE(Starts.empty());
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_TRUE(Messages[0].Text.contains(c.Named)) << Messages[0].Text.toStdString();
        // what was looked for, and how to name another game program
        EXPECT_TRUE(Messages[0].Text.contains("OSTREL_GAME")) << Messages[0].Text.toStdString();
        EXPECT_EQ(Ends, 0);
        EXPECT_TRUE(l.Form1->isVisible());
    }
}

TEST_F(Windows, FieldCorrections) {
    const struct {
        const char* Field;
        const char* Typed;
        const char* Shown;
    } cases[] = {
        {"Players", "20", "16"},      {"Players", "0", "1"},
        {"Players", "abc", "1"},      {"Players", "9", "9"},
        {"Qmem", "4", "8"},           {"Qmem", "14", "14"},
        {"Mspeed", "", "12"},         {"Mspeed", "7", "7"},
        {"Skill", "7", "1 - Normal"}, {"Skill", "3", "3 - Nightmare"},
        {"Skill", "2", "2 - Hard"},   {"Level", "Start", "start"},
        {"Level", "E1M1", "E1M1"},
    };
    TLauncher& l = ReadyLauncher();
    TForm1& f = *l.Form1;
    Click(f.Internet); // lets the number of players be typed
    // The corrections show after focus leaves: Players "20" becomes "16", while "0" and "abc"
    // become "1"; Qmem "4" becomes "8"; an empty Mspeed becomes "12".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " <" + c.Typed + ">");
        // Fields are looked up by object name, so each Field string must be a child's exact name.
        QWidget* field = f.findChild<QWidget*>(c.Field);
        ASSERT_NE(field, nullptr);
        Type(field, c.Typed);
        // Moving focus to IPBoxDesc makes the field's focus-out correction run.
        f.IPBoxDesc->setFocus(Qt::TabFocusReason);
        auto* line = qobject_cast<QLineEdit*>(field);
        EXPECT_EQ(line ? line->text() : qobject_cast<QComboBox*>(field)->currentText(), c.Shown);
    }
}

TEST_F(Windows, MouseSpeedEmptiesOnFocusAndClick) {
    TLauncher& l = ReadyLauncher();
    TForm1& f = *l.Form1;
    f.Mspeed->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.Mspeed->text(), "");
    QTest::keyClicks(f.Mspeed, "5");
    // A click empties the field again, even with "5" typed into it.
    Click(f.Mspeed);
    EXPECT_EQ(f.Mspeed->text(), "");
    f.IPBoxDesc->setFocus(Qt::TabFocusReason);
    // Leaving the field empty restores "12", the same correction as the empty Mspeed case in
    // FieldCorrections.
    EXPECT_EQ(f.Mspeed->text(), "12");
}

TEST_F(Windows, ConnectionTypeEnablesServerControls) {
    TLauncher& l = ReadyLauncher();
    TForm1& f = *l.Form1;
    // One '1' or '0' per control in the listed order, Players first and IPBox last, so "0111111"
    // means only Players is disabled.
    const auto enabled = [&f] {
        QString states;
        for (QWidget* w : std::initializer_list<QWidget*>{f.Players, f.ListenServ, f.Dedicated, f.Teams,
                                                          f.Noexit, f.Deathmatch, f.IPBox})
            states += w->isEnabled() ? '1' : '0';
        return states;
    };
    Click(f.Internet);
    EXPECT_EQ(enabled(), "1111111");
    Type(f.Players, "6");
    // Modem disables Players and puts it back to 1 from the typed 6.
    Click(f.Modem);
    EXPECT_EQ(enabled(), "0111111");
    EXPECT_EQ(f.Players->text(), "1");
    Click(f.ListenServ);
    // In modem mode ListenServ and Dedicated exclude each other.
    EXPECT_FALSE(f.Dedicated->isEnabled());
    Click(f.IPXGame);
    EXPECT_EQ(enabled(), "1111111"); // both modes may now be checked
    Click(f.Dedicated);
    EXPECT_TRUE(f.ListenServ->isChecked() && f.Dedicated->isChecked());
    // With both modes checked, ListenServ can no longer be changed.
    EXPECT_FALSE(f.ListenServ->isEnabled());
    Click(f.Normal);
    // Normal disables everything but IPBox and unchecks both modes.
    EXPECT_EQ(enabled(), "0000001");
    EXPECT_FALSE(f.ListenServ->isChecked());
    EXPECT_FALSE(f.Dedicated->isChecked());
}

TEST_F(Windows, FirstRunToAChosenGameDirectory) {
    MakeGame({"e1m1.bsp"}, {"rogue"});
    ASSERT_TRUE(QDir().mkpath(Home() + "/notquake"));
    // This directory holds id1 but has a double quote and a comma in its name, which the settings
    // file cannot keep whole.
    ASSERT_TRUE(QDir().mkpath(Home() + "/q\"a,b/id1"));
    TLauncher& l = NewLauncher();
    // A first run without settings shows the splash with one 25000 ms wait, then Form4 to choose
    // the game directory instead of the main window.
    EXPECT_EQ(Waits, std::vector<int>{25000});
    ASSERT_TRUE(l.Form4->isVisible());
    EXPECT_FALSE(l.Form1->isVisible());
    Activate(l.Form4);
    // The directory list starts at the home directory.
    EXPECT_EQ(l.Form4->DirSelect->Path(), QDir(Home()).absolutePath());

    DoubleClickEntry(l.Form4->DirSelect, "notquake"); // no game there: the window stays
    EXPECT_TRUE(l.Form4->isVisible());
    EXPECT_TRUE(l.QuakeDir.isEmpty());
    // The list holds path entries as well as subdirectory names; double-clicking a path entry goes
    // to that directory.
    DoubleClickEntry(l.Form4->DirSelect, QDir(Home()).absolutePath()); // back up
    EXPECT_TRUE(Messages.empty());

    // a game whose path the settings file could not keep whole is refused, naming the character
    DoubleClickEntry(l.Form4->DirSelect, "q\"a,b");
    EXPECT_TRUE(l.Form4->isVisible());
    EXPECT_TRUE(l.QuakeDir.isEmpty());
    // A refused directory writes no settings file.
    EXPECT_FALSE(Exists(SettingsDir() + "/OSTREL.INI"));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains(Home() + "/q\"a,b")) << Messages[0].Text.toStdString();
    EXPECT_TRUE(Messages[0].Text.contains("the character \" (a double quote)"))
        << Messages[0].Text.toStdString();
    // The message box is owned by Form4, so it opens over the directory window.
    EXPECT_EQ(Messages[0].Owner, l.Form4);
    DoubleClickEntry(l.Form4->DirSelect, QDir(Home()).absolutePath());
    // "quake" holds id1, so it is taken: Form4 hides, the main window shows and the settings are
    // written.
    DoubleClickEntry(l.Form4->DirSelect, "quake");

    EXPECT_FALSE(l.Form4->isVisible());
    EXPECT_TRUE(l.Form1->isVisible());
    EXPECT_EQ(l.QuakeDir, GameDir());
    EXPECT_EQ(Waits.size(), 1u); // the splash only once
    // The written settings have the same layout WriteSettings uses, so fixture files and first-run
    // files are read alike.
    EXPECT_EQ(Read(SettingsDir() + "/OSTREL.INI"),
              "\"4.0\"\r\n0,0,\"8\",\"" + GameDir().toUtf8() + "\",\"\\\"\r\n");
    // The game's own e1m1.bsp appears as entry 38 of Level, after the built-in entries.
    EXPECT_EQ(l.Form1->Level->itemText(38), "e1m1");
    // The mod list is "*NONE*" followed by the game directory's subdirectories other than id1.
    EXPECT_EQ(Entries(l.Form1->CmodL), (QStringList{"*NONE*", "rogue"}));
    // Even with no server file, the first slot gets port 26000.
    EXPECT_EQ(l.Servers[0].Port, "26000");

    // The settings file now exists, so the replacing launcher skips the splash wait.
    TLauncher& next = NewLauncher(); // the next start goes straight to the main window
    EXPECT_EQ(Waits.size(), 1u);
    EXPECT_TRUE(next.Form1->isVisible());
    EXPECT_FALSE(next.Form4->isVisible());
}

TEST_F(Windows, FirstRunDriveListAndWayOut) {
    // No settings and no game directory, so Form4 opens.
    TLauncher& l = NewLauncher();
    Activate(l.Form4);
    // the drive box follows the list: outside the home directory it shows the root
    const QString home = QDir(Home()).absolutePath();
    const QString above = QFileInfo(home).absolutePath();
    EXPECT_EQ(l.Form4->DriveSelect->currentText(), home);
    DoubleClickEntry(l.Form4->DirSelect, above);
    EXPECT_EQ(l.Form4->DirSelect->Path(), above);
    // Above the home directory the drive box shows the root.
    EXPECT_EQ(l.Form4->DriveSelect->currentText(), "/");
    DoubleClickEntry(l.Form4->DirSelect, QFileInfo(home).fileName());
    EXPECT_EQ(l.Form4->DriveSelect->currentText(), home);

    // Entry 0 of the drive box is the root; choosing it moves the list there, with "/" as the
    // first entry.
    l.Form4->DriveSelect->setCurrentIndex(0);
    EXPECT_EQ(l.Form4->DirSelect->Path(), "/");
    EXPECT_EQ(Entries(l.Form4->DirSelect).value(0), "/");
    // tmp is expected among the root's subdirectories, which shows the list was filled from "/".
    EXPECT_TRUE(Entries(l.Form4->DirSelect).contains("tmp"));
    // Oopsy leaves the first run: the launcher ends and no settings file is written.
    Click(l.Form4->Oopsy);
    EXPECT_EQ(Ends, 1);
    EXPECT_FALSE(l.Form4->isVisible());
    EXPECT_FALSE(Exists(SettingsDir() + "/OSTREL.INI"));
}

TEST_F(Windows, SetupSaveAndCancel) {
    TLauncher& l = ReadyLauncher();
    // The file is written after the launcher was built, so ReadGameConfigs must run again for
    // Setup to show "Ranger".
    Write(Id1() + "/config.cfg", "_cl_name \"Ranger\"\r\n_config_com_irq \"4.000000\"\r\n");
    l.ReadGameConfigs();
    TForm3& s = *l.Form3;
    Click(l.Form1->Setup);
    EXPECT_FALSE(l.Form1->isVisible());
    Activate(&s);

    Type(s.PlayerName, "Changed");
    QTest::keyClick(s.PlayerName, Qt::Key_Return); // the window has no default button to press
    EXPECT_TRUE(s.isVisible());
    EXPECT_TRUE(Messages.empty());
    Type(s.BindKey, "]");
    // Cancel hides Setup and reloads its fields from the files.
    Click(s.CancelButton);
    EXPECT_EQ(s.PlayerName->text(), "Ranger"); // read again from the game's file
    EXPECT_EQ(s.BindKey->text(), "]");         // not held there
    EXPECT_FALSE(s.isVisible());
    EXPECT_TRUE(l.Form1->isVisible());

    Click(l.Form1->Setup); // Esc is CANCEL too
    Activate(&s);
    Type(s.PlayerName, "Escaped");
    // Escape acts as Cancel.
    QTest::keyClick(s.PlayerName, Qt::Key_Escape);
    EXPECT_EQ(s.PlayerName->text(), "Ranger");
    EXPECT_FALSE(s.isVisible());
    EXPECT_TRUE(l.Form1->isVisible());

    Click(l.Form1->Setup);
    Activate(&s);
    Type(s.PlayerName, "Saved");
    Click(s.OKButton);
    // Saving rewrites only the _cl_name value and keeps the other lines of config.cfg in place.
    EXPECT_EQ(Read(Id1() + "/config.cfg"), "_cl_name \"Saved\"\r\n_config_com_irq \"4.000000\"\r\n");
    // The "]" typed before the earlier Cancel is saved now, as the last field of OSTREL.INI.
    EXPECT_TRUE(Read(SettingsDir() + "/OSTREL.INI").endsWith(",\"]\"\r\n"));
    EXPECT_FALSE(s.isVisible());
    EXPECT_TRUE(l.Form1->isVisible());
}

// A key that cannot work in the game (its bind, or the names of the servers made from it) is refused as it is
// typed or pasted, and the box keeps its key; every other key is stored and read back as typed.
TEST_F(Windows, QuickConnectKeyStoredAsTypedOrRefused) {
    const struct {
        const char* Key;
        const char* Why; // in the message of a refused key; none: the key is taken
        // false marks keys that can only be pasted, such as control characters and line breaks.
        bool Typed = true;
    } cases[] = {
        {"\"", "double quote"},
        {";", "semicolon"},
        {"'", "a word of its own"},
        {"(", "a word of its own"},
        {")", "a word of its own"},
        {"{", "a word of its own"},
        {"}", "a word of its own"},
        {":", "a word of its own"},
        {"$", "its own lines of the list"},
        {"`", "console key"},
        {"~", "console key"},
        {"+", "let go"},
        {"K", "type \"k\" instead"},
        {" ", "blank"},
        {"", "empty"},
        {"\xc3\xa9", "plain ASCII"},
        {"\x01", "control character", false},
        // a pasted line break is dropped, and what is left is checked as typed
        {"\n", "empty", false},
        {"\r\n", "empty", false},
        {"\r\n\n", "empty", false},
        {"K\n", "type \"k\" instead", false},
        // the game binds the key pressed without Shift: Shift+1 runs the binding of 1
        {"!", "without Shift"},
        {"#", "without Shift"},
        {"%", "without Shift"},
        {"&", "without Shift"},
        {"*", "without Shift"},
        {"<", "without Shift"},
        {">", "without Shift"},
        {"?", "without Shift"},
        {"@", "without Shift"},
        {"^", "without Shift"},
        {"_", "without Shift"},
        {"|", "without Shift"},
        {"k", nullptr},
        {"0", nullptr},
        {"9", nullptr},
        {"\\", nullptr},
        {",", nullptr},
        {".", nullptr},
        {"-", nullptr},
        {"=", nullptr},
        {"[", nullptr},
        {"]", nullptr},
        {"z\r\n", nullptr, false},
        {"/", nullptr},
    };
    TLauncher& l = ReadyLauncher();
    TForm3& s = *l.Form3;
    for (const auto& c : cases) {
        const QString key = QString::fromUtf8(c.Key);
        // Each key is tried typed and then pasted; keys with Typed false are only pasted.
        for (const bool pasted : {false, true}) {
            if (!pasted && !c.Typed) continue;
            SCOPED_TRACE(c.Key + std::string(pasted ? " pasted" : " typed"));
            Click(l.Form1->Setup);
            Activate(&s);
            // The box starts at "a", so a refused key must leave "a" in it.
            Type(s.BindKey, "a");
            Messages.clear();
            if (pasted) {
                QGuiApplication::clipboard()->setText(key);
                // Ctrl+A then Ctrl+V replaces the whole text with the clipboard.
                QTest::keyClick(s.BindKey, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(s.BindKey, Qt::Key_V, Qt::ControlModifier);
            } else if (key.size() == 1 && key[0].unicode() > 0x7F) {
                QTest::keyClick(s.BindKey, Qt::Key_A, Qt::ControlModifier);
                QTest::sendKeyEvent(QTest::Click, s.BindKey, Qt::Key(QChar(key[0]).toUpper().unicode()), key,
                                    Qt::NoModifier);
            } else {
                Type(s.BindKey, key);
            }
            // A refused key leaves "a"; a taken one is kept with CR and LF removed, e.g. pasted
            // "z\r\n" is stored as "z".
            const QString kept = c.Why ? QString("a") : QString(key).remove(u'\r').remove(u'\n');
            EXPECT_EQ(s.BindKey->text(), kept);
            // Exactly one message for a refusal, none otherwise.
            ASSERT_EQ(Messages.size(), c.Why ? 1u : 0u);
            if (c.Why) {
                EXPECT_TRUE(Messages[0].Text.startsWith("The IP List BIND Key "))
                    << Messages[0].Text.toStdString();
                EXPECT_TRUE(Messages[0].Text.contains(c.Why)) << Messages[0].Text.toStdString();
                EXPECT_EQ(Messages[0].Owner, &s);
            }
            Click(s.OKButton);
            EXPECT_FALSE(s.isVisible());
            // Either way, the saved key is the last field of OSTREL.INI.
            EXPECT_TRUE(Read(SettingsDir() + "/OSTREL.INI").endsWith(",\"" + kept.toUtf8() + "\"\r\n"));
        }
    }
    // Quit writes the files, so a new launcher reads back the last case's "/".
    Click(l.Form1->Quit);
    EXPECT_EQ(NewLauncher().Form3->BindKey->text(), "/");

    // Backspace cannot leave the box empty
    TLauncher& again = ReadyLauncher();
    Click(again.Form1->Setup);
    Activate(again.Form3);
    Type(again.Form3->BindKey, "k");
    Messages.clear();
    // End then Backspace would empty the box holding "k"; the change is refused with one message
    // that mentions "empty".
    QTest::keyClick(again.Form3->BindKey, Qt::Key_End);
    QTest::keyClick(again.Form3->BindKey, Qt::Key_Backspace);
    EXPECT_EQ(again.Form3->BindKey->text(), "k");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains("empty")) << Messages[0].Text.toStdString();
    Click(again.Form3->OKButton);
    EXPECT_TRUE(Read(SettingsDir() + "/OSTREL.INI").endsWith(",\"k\"\r\n"));
}

TEST_F(Windows, SetupClearIpListAsksFirst) {
    // Slot 0 is used, with connection type 1; the other 19 are free.
    TLauncher& l = ReadyLauncher("1.2.3.4\r\nHome\r\n\r\n26000\r\n 1\r\n" + FreeSlots(19));
    ClickEntry(l.Form1->IPBox, 0);
    EXPECT_EQ(l.Form1->IPBoxDesc->text(), "1.2.3.4");
    // With No as the answer, the confirmation is shown and nothing is cleared.
    Answer = QMessageBox::No;
    Click(l.Form3->ClearIPBox);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "This will ERASE all your IP's! Are you Sure?");
    EXPECT_EQ(Messages[0].Caption, "ATTENTION!");
    EXPECT_EQ(Messages[0].Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Messages[0].Default, QMessageBox::No);
    EXPECT_EQ(Messages[0].Owner, l.Form3); // the box opens over the window it asks for
    EXPECT_EQ(l.Servers[0].Address, "1.2.3.4");
    Answer = QMessageBox::Yes;
    Click(l.Form3->ClearIPBox);
    // Yes frees every slot in memory and refills the list.
    EXPECT_EQ(l.Servers[0].Address, "-Empty-");
    EXPECT_EQ(Entries(l.Form1->IPBox), QStringList(20, "-Empty-"));
    EXPECT_TRUE(Read(SettingsDir() + "/OSTREL.DAT").startsWith("1.2.3.4")); // nothing written yet
    ClickEntry(l.Form1->IPBox, 0); // the same entry as before, in the refilled list
    // A free slot shows "No Description".
    EXPECT_EQ(l.Form1->IPBoxDesc->text(), "No Description");
}

TEST_F(Windows, SetupPortChoiceAndExtraLines) {
    TLauncher& l = ReadyLauncher();
    TForm3& s = *l.Form3;
    Activate(&s);
    s.MComPort->setFocus(Qt::TabFocusReason);
    // Choosing a port from the list sets the IRQ: COM2 gives 3 and COM3 gives 4.
    QTest::keyClick(s.MComPort, Qt::Key_Down); // COM1 to COM2 from the list
    EXPECT_EQ(s.MComPort->currentText(), "COM2");
    EXPECT_EQ(s.MIrq->text(), "3");
    QTest::keyClick(s.MComPort, Qt::Key_Down);
    EXPECT_EQ(s.MIrq->text(), "4");
    Type(s.MComPort, "COM4"); // typing does not run the rule
    EXPECT_EQ(s.MIrq->text(), "4");
    QTest::keyClick(s.MComPort, Qt::Key_Return); // nor does Enter after it
    EXPECT_EQ(s.MIrq->text(), "4");
    EXPECT_EQ(s.MComPort->currentText(), "COM4");

    Type(s.AddSet, "bind t +forward");
    QTest::keyClick(s.AddSet, Qt::Key_Return);
    Type(s.AddSet, "echo hi");
    // Focus leaving the box adds "echo hi" as an entry, just as Enter would.
    s.PlayerName->setFocus(Qt::TabFocusReason);
    Type(s.AddSet, "bind t +forward");
    QTest::keyClick(s.AddSet, Qt::Key_Return);
    // The repeated "bind t +forward" is not added twice; Enter selects the existing entry 0.
    ASSERT_EQ(s.AddSet->count(), 2);
    EXPECT_EQ(s.AddSet->currentIndex(), 0);
    QTest::keyClick(s.AddSet, Qt::Key_Backspace); // removes the selected line
    EXPECT_EQ(s.AddSet->count(), 1);
    EXPECT_EQ(s.AddSet->itemText(0), "echo hi");
    // Backspace also took the last character of the text left in the box.
    EXPECT_EQ(s.AddSet->currentText(), "bind t +forwar");
    QTest::keyClick(s.AddSet, Qt::Key_Backspace); // the text is no entry any more
    EXPECT_EQ(s.AddSet->count(), 1);
}

// Backspace on a line just entered takes it off the list and then edits the text where the cursor or the
// selection stands; Delete only edits the text.
TEST_F(Windows, SetupExtraLineEditedAfterEnter) {
    const struct {
        const char* Name;
        // keys after Enter that place the cursor
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> Place;
        Qt::Key Key;
        const char* Text; // in the box after the key
        int Cursor;
        QStringList Written; // the extra lines of autoexec.cfg after typing "X", Enter and SAVE
    } cases[] = {
        {"all selected, Backspace",
         {{Qt::Key_A, Qt::ControlModifier}},
         Qt::Key_Backspace,
         "",
         0,
         {"echo hi", "X"}},
        {"cursor in the middle, Backspace",
         {{Qt::Key_Home, {}}, {Qt::Key_Right, {}}},
         Qt::Key_Backspace,
         "bc",
         0,
         {"echo hi", "Xbc"}},
        {"middle letter selected, Backspace",
         {{Qt::Key_Home, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, Qt::ShiftModifier}},
         Qt::Key_Backspace,
         "ac",
         1,
         {"echo hi", "aXc"}},
        {"selected backwards, Backspace",
         {{Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier}},
         Qt::Key_Backspace,
         "a",
         1,
         {"echo hi", "aX"}},
        {"cursor at the end, Backspace", {}, Qt::Key_Backspace, "ab", 2, {"echo hi", "abX"}},
        {"all selected, Delete",
         {{Qt::Key_A, Qt::ControlModifier}},
         Qt::Key_Delete,
         "",
         0,
         {"echo hi", "abc", "X"}},
        {"cursor in the middle, Delete",
         {{Qt::Key_Home, {}}, {Qt::Key_Right, {}}},
         Qt::Key_Delete,
         "ac",
         1,
         {"echo hi", "abc", "aXc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLauncher& l = ReadyLauncher();
        TForm3& s = *l.Form3;
        Click(l.Form1->Setup);
        Activate(&s);
        // After the two Enters, "abc" is the current entry at index 1.
        for (const char* line : {"echo hi", "abc"}) {
            Type(s.AddSet, line);
            QTest::keyClick(s.AddSet, Qt::Key_Return);
        }
        ASSERT_EQ(s.AddSet->currentIndex(), 1);
        // These keys place the cursor or selection after the Enter and before the key under test.
        for (const auto& [key, modifiers] : c.Place)
            QTest::keyClick(s.AddSet, key, modifiers);
        QTest::keyClick(s.AddSet, c.Key);
        EXPECT_EQ(s.AddSet->currentText(), QString(c.Text));
        EXPECT_EQ(s.AddSet->lineEdit()->cursorPosition(), c.Cursor);
        // X goes in at the cursor. After Backspace it replaces the entry "abc"; after Delete it is
        // added beside it.
        QTest::keyClicks(s.AddSet, "X");
        QTest::keyClick(s.AddSet, Qt::Key_Return);
        Click(s.OKButton);
        EXPECT_FALSE(s.isVisible());
        const QStringList lines = CrLfLines(Read(Id1() + "/autoexec.cfg"));
        // The extra lines lie between the "sensitivity" line and the "EcHo" line; first is 0 when
        // no sensitivity line was found, which the assertion catches.
        const qsizetype first = lines.indexOf(QRegularExpression("sensitivity .*")) + 1;
        const qsizetype end = lines.indexOf(QRegularExpression("EcHo .*"));
        ASSERT_GT(first, 0);
        EXPECT_EQ(lines.mid(first, end - first), c.Written);
        EXPECT_TRUE(Messages.empty());
    }
}

TEST_F(Windows, ServerDialogAddEditDelete) {
    TLauncher& l = ReadyLauncher();
    TForm1& f = *l.Form1;
    TForm6& d = *l.Form6;
    Click(f.AddIP);
    EXPECT_FALSE(f.isVisible());
    ASSERT_TRUE(d.isVisible());
    // AddIP selects the first free slot, 0, and opens the dialog with the default port 26000.
    EXPECT_EQ(f.IPBox->ListIndex(), 0);
    EXPECT_EQ(d.PortNum->text(), "26000");
    Activate(&d);
    Type(d.NewIP, "10.0.0.7");
    Type(d.IPDesc, "Friday game");
    Type(d.PortNum, "27500");
    // Row 0 of SpecialIPMod is "*NONE*", so row 1 is ctf.
    ClickEntry(d.SpecialIPMod, 1);
    Click(d.Internet);
    Click(d.OK);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(f.isVisible());
    // ServerRecord holds address, description, mod, port and connection type; Internet is stored
    // as 1, Modem as 2 and IPX as 3.
    EXPECT_EQ(l.Servers[0], (ServerRecord{"10.0.0.7", "Friday game", "ctf", "27500", 1}));
    EXPECT_TRUE(f.Internet->isChecked());
    EXPECT_EQ(Entries(f.IPBox), (QStringList{"Friday game"} + QStringList(19, "-Desc-")));
    // No entry is selected after the dialog closes.
    EXPECT_EQ(f.IPBox->ListIndex(), -1);

    Click(f.Normal);
    ClickEntry(f.CmodL, 0);
    ClickEntry(f.IPBox, 0); // shows the server and switches to its mod and type
    EXPECT_EQ(f.IPBoxDesc->text(), "10.0.0.7");
    EXPECT_EQ(f.CmodL->Text(), "ctf");
    EXPECT_TRUE(f.Internet->isChecked());

    Click(f.Normal);
    ClickEntry(f.CmodL, 0);
    Click(f.AddIP); // second server, no description, no mod
    // "+" showed every slot in turn: the mod and type are those of the last described one
    EXPECT_EQ(f.CmodL->Text(), "ctf");
    EXPECT_TRUE(f.Internet->isChecked());
    // The new slot has no description yet.
    EXPECT_EQ(f.IPBoxDesc->text(), "No Description");
    EXPECT_EQ(f.IPBox->ListIndex(), 1);
    Activate(&d);
    Type(d.NewIP, "555-1234");
    ClickEntry(d.SpecialIPMod, 0);
    // Choosing row 0, "*NONE*", leaves no mod selected, which is stored as an empty mod.
    EXPECT_EQ(d.SpecialIPMod->ListIndex(), -1);
    Click(d.Modem);
    Click(d.OK);
    // A description left empty is stored as "-Desc-".
    EXPECT_EQ(l.Servers[1], (ServerRecord{"555-1234", "-Desc-", "", "26000", 2}));
    ClickEntry(f.IPBox, 1);
    EXPECT_EQ(f.IPBoxDesc->text(), "No Description");

    Click(f.EditIPBox); // the placeholder description shows as an empty field
    EXPECT_EQ(d.NewIP->text(), "555-1234");
    EXPECT_EQ(d.IPDesc->text(), "");
    EXPECT_TRUE(f.Modem->isChecked());
    Click(d.Cancel);
    EXPECT_TRUE(f.isVisible());

    ClickEntry(f.IPBox, 0);
    // Deleting frees the slot's address but keeps its port, 27500.
    Click(f.DelIP);
    EXPECT_EQ(l.Servers[0].Address, "-Empty-");
    EXPECT_EQ(l.Servers[0].Port, "27500");
    EXPECT_EQ(Entries(f.IPBox), (QStringList{"-Empty-", "555-1234"} + QStringList(18, "-Empty-")));
    EXPECT_EQ(f.IPBox->ListIndex(), -1);
    Click(f.DelIP); // nothing selected: nothing happens
    EXPECT_EQ(l.Servers[1].Address, "555-1234");

    Click(f.Quit); // the slots reach the server file
    // The freed slot 0 keeps its port 27500 and type 1 in the file.
    EXPECT_TRUE(Read(SettingsDir() + "/OSTREL.DAT")
                    .contains("-Empty-\r\n-Desc-\r\n-CMod-\r\n27500\r\n 1\r\n555-1234\r\n"));
}

// "E" shows the server's own connection type in the dialog, whatever the last dialog was left with, and Save
// keeps it unless the user changes it.
TEST_F(Windows, ServerDialogShowsTheServersOwnType) {
    // Slot 0 is Internet (1), slot 1 single player (0), slot 2 IPX (3), and 17 slots are free, so
    // the modem server added next goes into slot 3.
    TLauncher& l = ReadyLauncher("1.2.3.4\r\nNet\r\n\r\n26000\r\n 1\r\nlocal\r\nSolo\r\n\r\n26000\r\n 0\r\n"
                                 "hall\r\nLan\r\n\r\n26000\r\n 3\r\n" +
                                 FreeSlots(17));
    TForm1& f = *l.Form1;
    TForm6& d = *l.Form6;
    Click(f.AddIP);
    Activate(&d);
    Type(d.NewIP, "555-1234");
    Click(d.Modem);
    Click(d.OK);
    ASSERT_EQ(l.Servers[3].ConnType, 2);

    const struct {
        int Slot;
        QRadioButton* Shown; // none for a single player's server
        QRadioButton* Chosen;
        int Stored;
    } cases[] = {
        {0, d.Internet, nullptr, 1},
        {1, nullptr, nullptr, 0},
        {2, d.IPX, nullptr, 3},
        {2, d.IPX, d.Internet, 1},
    };
    // The last case changes the IPX server to Internet, stored as 1; the others save unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Slot);
        ClickEntry(f.IPBox, c.Slot);
        Click(f.EditIPBox);
        ASSERT_TRUE(d.isVisible());
        // Exactly the button for the server's own type is checked, and none for type 0, whatever
        // the previous dialog was left with.
        for (QRadioButton* button : {d.Internet, d.Modem, d.IPX})
            EXPECT_EQ(button->isChecked(), button == c.Shown) << button->text().toStdString();
        Activate(&d);
        if (c.Chosen) Click(c.Chosen);
        Click(d.OK);
        EXPECT_EQ(l.Servers[c.Slot].ConnType, c.Stored);
    }
    Click(f.Quit);
    // Slots 0 and 1 are unchanged in the file, slot 2 now has type 1, and slot 3 is the modem
    // server with type 2.
    EXPECT_TRUE(
        Read(SettingsDir() + "/OSTREL.DAT")
            .startsWith("1.2.3.4\r\nNet\r\n\r\n26000\r\n 1\r\nlocal\r\nSolo\r\n\r\n26000\r\n 0\r\n"
                        "hall\r\nLan\r\n\r\n26000\r\n 1\r\n555-1234\r\n-Desc-\r\n\r\n26000\r\n 2\r\n"));
}

TEST_F(Windows, TextsLongerThanTheirBoxesStayWholeWhenRead) {
    // Fifty characters, more than the 40 the description box lets the user type.
    const QByteArray description(50, 'd');
    ReadyLauncher("host\r\n" + description + "\r\n\r\n26000\r\n 1\r\n" + FreeSlots(19));
    // The settings are overwritten with bind key "f1" before a new launcher reads them.
    Write(SettingsDir() + "/OSTREL.INI", "\"4.0\"\r\n0,0,\"8\",\"" + GameDir().toUtf8() + "\",\"f1\"\r\n");
    TLauncher& l = NewLauncher();
    TForm3& s = *l.Form3;
    TForm6& d = *l.Form6;
    EXPECT_EQ(s.BindKey->text(), "f1");
    Activate(l.Form1.get());
    ClickEntry(l.Form1->IPBox, 0);
    Click(l.Form1->EditIPBox);
    // Values read from the files are not cut to the limit of their box.
    EXPECT_EQ(d.IPDesc->text(), description);
    Activate(&d);
    Click(d.OK);
    EXPECT_EQ(l.Servers[0].Description, description);

    // typing stays within the limits
    Activate(&s);
    s.BindKey->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s.BindKey, Qt::Key_End);
    // Typing "x" is refused with "f1" in the box, and again after Backspace leaves "f", while the
    // longer "f1" read from the file was kept whole.
    QTest::keyClicks(s.BindKey, "x");
    EXPECT_EQ(s.BindKey->text(), "f1");
    QTest::keyClick(s.BindKey, Qt::Key_Backspace);
    QTest::keyClicks(s.BindKey, "x");
    EXPECT_EQ(s.BindKey->text(), "f");
    Click(l.Form1->AddIP);
    Activate(&d);
    Type(d.IPDesc, QString(45, 'e'));
    // Typing in the description stops at 40 characters.
    EXPECT_EQ(d.IPDesc->text(), QString(40, 'e'));

    // a key of enormous length is shown cut short and kept whole, also when a change of it is refused, until
    // the box is changed
    const QByteArray huge(3'000'000, 'k');
    Write(SettingsDir() + "/OSTREL.INI",
          "\"4.0\"\r\n0,0,\"8\",\"" + GameDir().toUtf8() + "\",\"" + huge + "\"\r\n");
    TLauncher& big = NewLauncher();
    TTextBox& key = *big.Form3->BindKey;
    // The box shows 1000 characters but keeps all 3,000,000.
    EXPECT_EQ(key.displayText().size(), 1000);
    EXPECT_EQ(key.text().size(), huge.size());
    // Writing the files puts the whole key back.
    ASSERT_TRUE(big.WriteLauncherFiles());
    EXPECT_TRUE(Read(SettingsDir() + "/OSTREL.INI").endsWith(",\"" + huge + "\"\r\n"));
    Activate(big.Form3);
    key.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&key, Qt::Key_End);
    Messages.clear();
    QTest::keyClick(&key, Qt::Key_Backspace); // leaves 999 characters, no key
    // The refused Backspace keeps the whole key and shows one message.
    EXPECT_EQ(key.text().size(), huge.size());
    EXPECT_EQ(Messages.size(), 1u);
    Type(&key, "j");
    // Replacing the whole text with a valid key is accepted.
    EXPECT_EQ(key.text(), "j");
}

TEST_F(Windows, PastedLineBreaksStayOutOfTheFiles) {
    const auto paste = [](QWidget* field, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    };
    TLauncher& l = ReadyLauncher();
    Write(Id1() + "/config.cfg", "_cl_name \"old\"\r\nkeep \"me\"\r\n");
    TForm6& d = *l.Form6;
    Click(l.Form1->AddIP);
    Activate(&d);
    // A pasted line break is dropped from the address and the description.
    paste(d.NewIP, "10.0.0.9\r\n");
    paste(d.IPDesc, "two\nlines");
    Click(d.OK);
    TForm3& s = *l.Form3;
    Click(l.Form1->Setup);
    Activate(&s);
    paste(s.PlayerName, "Ranger\r\nquit");
    Click(s.OKButton);
    // "Ranger\r\nquit" becomes the single name "Rangerquit", so the game's file gains no separate
    // "quit" line.
    EXPECT_EQ(Read(Id1() + "/config.cfg"), "_cl_name \"Rangerquit\"\r\nkeep \"me\"\r\n");
    // A new launcher reads the server back from the files written so far.
    TLauncher& again = NewLauncher();
    // With no mod chosen and no connection button clicked, the mod is empty and the type is 0.
    EXPECT_EQ(again.Servers[0], (ServerRecord{"10.0.0.9", "twolines", "", "26000", 0}));
    EXPECT_EQ(again.Servers[1].Address, "-Empty-");
}

TEST_F(Windows, ClickOnTheSelectedServerShowsItAgain) {
    TLauncher& l = ReadyLauncher("1.2.3.4\r\nHome\r\nctf\r\n26000\r\n 1\r\n" + FreeSlots(19));
    TForm1& f = *l.Form1;
    ClickEntry(f.IPBox, 0);
    EXPECT_TRUE(f.Internet->isChecked());
    EXPECT_EQ(f.CmodL->Text(), "ctf");
    Click(f.Normal); // changed by hand
    ClickEntry(f.CmodL, 0);
    f.IPBoxDesc->clear();
    ClickEntry(f.IPBox, 0); // the entry is still the selected one
    EXPECT_TRUE(f.Internet->isChecked());
    EXPECT_EQ(f.CmodL->Text(), "ctf");
    EXPECT_EQ(f.IPBoxDesc->text(), "1.2.3.4");
    int clicks = 0;
    // Click is a replaceable callback on TListBox; replacing it counts its calls.
    f.IPBox->Click = [&clicks] { ++clicks; };
    ClickEntry(f.IPBox, 3);
    ClickEntry(f.IPBox, 3);
    EXPECT_EQ(clicks, 2); // once for each click, whether or not it moved the selection
}

TEST_F(Windows, ListSelectionFromCodeRaisesClickOnce) {
    TLauncher& l = ReadyLauncher();
    TListBox& list = *l.Form1->IPBox;
    int clicks = 0;
    list.Click = [&clicks] { ++clicks; };
    list.setFocus(Qt::TabFocusReason); // gives the list a current entry that is not selected
    for (const int index : {0, 0, 3, 3}) {
        SCOPED_TRACE(index);
        clicks = 0;
        // SetListIndex raises Click exactly once, even when that index is already selected: 0 and
        // 3 are each set twice.
        list.SetListIndex(index);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(list.ListIndex(), index);
    }
}

TEST_F(Windows, AddWithEveryServerUsed) {
    QByteArray servers;
    // All 20 slots are used, and none is "-Empty-".
    for (int i = 0; i < 20; ++i)
        servers += "host" + QByteArray::number(i) + "\r\nd\r\n\r\n26000\r\n 1\r\n";
    TLauncher& l = ReadyLauncher(servers);
    Click(l.Form1->AddIP);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "You do not have any free slots... Delete one first!");
    EXPECT_EQ(Messages[0].Caption, "Alert!");
    EXPECT_EQ(Messages[0].Buttons, QMessageBox::Ok);
    EXPECT_TRUE(l.Form1->isVisible());
    EXPECT_FALSE(l.Form6->isVisible());
    // The refused add leaves the last slot untouched.
    EXPECT_EQ(l.Servers[19].Address, "host19");
}

TEST_F(Windows, QuitExitAndCloseBox) {
    {
        TLauncher& l = ReadyLauncher();
        // The settings file is removed so Quit must write it again; OSTREL.SCR is written only by
        // a launch.
        QFile::remove(SettingsDir() + "/OSTREL.INI");
        Click(l.Form1->Quit);
        EXPECT_EQ(Ends, 1);
        EXPECT_TRUE(Exists(SettingsDir() + "/OSTREL.INI"));
        EXPECT_TRUE(Exists(Id1() + "/autoexec.cfg"));
        EXPECT_FALSE(Exists(Id1() + "/OSTREL.SCR"));
    }
    {
        Ends = 0;
        TLauncher& l = ReadyLauncher();
        QDir(Id1()).removeRecursively();
        QDir(SettingsDir()).removeRecursively();
        // A plain file where the settings directory belongs makes the settings write fail, and
        // removing id1 makes the autoexec.cfg write fail.
        Write(SettingsDir(), "a file where the directory belongs");
        Click(l.Form1->Quit); // no file can be written: each is named, and Quit still ends the launcher
        // The messages come in order, settings file first and then autoexec.cfg, both owned by the
        // main window.
        ASSERT_EQ(Messages.size(), 2u);
        EXPECT_TRUE(Messages[0].Text.contains(SettingsDir() + "/OSTREL.INI"))
            << Messages[0].Text.toStdString();
        EXPECT_TRUE(Messages[1].Text.contains(Id1() + "/autoexec.cfg")) << Messages[1].Text.toStdString();
        EXPECT_EQ(Messages[0].Owner, l.Form1.get());
        EXPECT_EQ(Ends, 1);
        EXPECT_FALSE(l.Form1->isVisible());
        // Removing the file lets the next ReadyLauncher create the directory.
        QFile::remove(SettingsDir());
    }
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Exit");
        Ends = 0;
        TLauncher& l = ReadyLauncher();
        QFile::remove(SettingsDir() + "/OSTREL.INI");
        QFile::remove(Id1() + "/autoexec.cfg");
        // Unlike Quit, the close box and the Exit action end the launcher without writing either
        // file.
        if (closeBox)
            l.Form1->close();
        else
            l.Form1->Exit->trigger();
        EXPECT_EQ(Ends, 1);
        EXPECT_FALSE(Exists(SettingsDir() + "/OSTREL.INI"));
        EXPECT_FALSE(Exists(Id1() + "/autoexec.cfg"));
    }
}

TEST_F(Windows, StartupScriptEditor) {
    TLauncher& l = ReadyLauncher();
    l.Form1->EditConfig->trigger(); // no file yet: the editor does not open
    EXPECT_FALSE(l.Form8->isVisible());
    EXPECT_TRUE(l.Form1->isVisible());

    Write(Id1() + "/autoexec.cfg", "map start\r\necho hi\r\n");
    l.Form1->EditConfig->trigger();
    ASSERT_TRUE(l.Form8->isVisible());
    EXPECT_FALSE(l.Form1->isVisible());
    EXPECT_EQ(l.Form8->File->text(), Id1() + "/autoexec.cfg");
    Click(l.Form8->SaveButton); // saved unchanged: as it was
    EXPECT_EQ(Read(Id1() + "/autoexec.cfg"), "map start\r\necho hi\r\n");
    EXPECT_TRUE(l.Form1->isVisible());

    l.Form1->EditConfig->trigger();
    Activate(l.Form8);
    l.Form8->EditBox->setFocus();
    QTest::keyClicks(l.Form8->EditBox, "bind x");
    // Cancel discards the typed text and leaves the file as it was.
    Click(l.Form8->CancelButton);
    EXPECT_EQ(Read(Id1() + "/autoexec.cfg"), "map start\r\necho hi\r\n");
    EXPECT_TRUE(l.Form1->isVisible());

    // what the box holds is written as it is, each line ended by CR LF; a last line without its line end
    // gets one, and blank lines the file has stay
    const struct {
        const char* Name;
        QByteArray File;
        const char* Typed; // at the end of the box
        QByteArray Saved;
    } cases[] = {
        {"empty", "", "", ""},
        {"blank lines of the file", "echo hi\r\n\r\n\r\n", "", "echo hi\r\n\r\n\r\n"},
        {"lone line ends, no final one", "a\nb\rc", "", "a\r\nb\r\nc\r\n"},
        {"line typed without a line end", "a\r\n", "bind x", "a\r\nbind x\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Write(Id1() + "/autoexec.cfg", c.File);
        for (int save = 0; save < 3; ++save) { // saved again and again, it stays
            l.Form1->EditConfig->trigger();
            ASSERT_TRUE(l.Form8->isVisible());
            // Text is typed only on the first pass; later passes open and save what the first one
            // wrote.
            if (save == 0 && *c.Typed) {
                l.Form8->EditBox->moveCursor(QTextCursor::End);
                l.Form8->EditBox->insertPlainText(c.Typed);
            }
            Click(l.Form8->SaveButton);
            EXPECT_EQ(Read(Id1() + "/autoexec.cfg"), c.Saved);
        }
    }
}

// What the editor saved is read again as at the start, so the next write of the file keeps it.
TEST_F(Windows, EditorSaveIsKeptByTheNextWrite) {
    TLauncher& l = ReadyLauncher();
    // autoexec.cfg is written first, since the editor does not open without it.
    ASSERT_TRUE(l.WriteGameConfigs());
    l.Form1->EditConfig->trigger();
    ASSERT_TRUE(l.Form8->isVisible());
    Activate(l.Form8);
    l.Form8->EditBox->setFocus();
    // The two lines are typed at the start of the file, each followed by Return.
    l.Form8->EditBox->moveCursor(QTextCursor::Start);
    for (const char* line : {"fov 100", "skill 2"}) {
        QTest::keyClicks(l.Form8->EditBox, line);
        QTest::keyClick(l.Form8->EditBox, Qt::Key_Return);
    }
    // the level too: another map typed over the one the launcher wrote
    l.Form8->EditBox->setPlainText(l.Form8->EditBox->toPlainText().replace("map start", "map e2m1"));
    Click(l.Form8->SaveButton);
    EXPECT_FALSE(l.Form8->isVisible());
    // Saving reads the file again: "skill 2" sets Skill, the map line sets Level, and "fov 100"
    // becomes Setup's only extra line.
    EXPECT_EQ(l.Form1->Skill->currentText(), "2 - Hard");
    EXPECT_EQ(l.Form1->Level->currentText(), "e2m1");
    ASSERT_EQ(l.Form3->AddSet->count(), 1);
    EXPECT_EQ(l.Form3->AddSet->itemText(0), "fov 100");
    // Each later write must keep "skill 2" first, one "fov 100" and one "map e2m1", and no "map
    // start".
    const auto expectKept = [this] {
        const QStringList lines = CrLfLines(Read(Id1() + "/autoexec.cfg"));
        EXPECT_EQ(lines.value(0), "skill 2");
        EXPECT_EQ(lines.count("fov 100"), 1);
        EXPECT_EQ(lines.count("map e2m1"), 1);
        EXPECT_FALSE(lines.contains("map start"));
    };

    // Both the Setup save and the launch write autoexec.cfg again, and both must keep the edited
    // values.
    Click(l.Form1->Setup);
    Click(l.Form3->OKButton);
    expectKept();
    Click(l.Form1->Pellux);
    ASSERT_EQ(Starts.size(), 1u);
    expectKept();
    EXPECT_TRUE(Messages.empty());
}

// A line the launcher writes only for a value other than the start's, taken out in the editor, says that
// value.
TEST_F(Windows, EditorSaveWithoutALineMeansItsStartValue) {
    TLauncher& l = ReadyLauncher();
    // Mouse look and Nightmare make the launcher write "+mlook" and "skill 3".
    l.Form1->Mlook->setChecked(true);
    SetComboText(l.Form1->Skill, "3 - Nightmare");
    ASSERT_TRUE(l.WriteGameConfigs());
    l.Form1->EditConfig->trigger();
    ASSERT_TRUE(l.Form8->isVisible());
    QStringList lines = l.Form8->EditBox->toPlainText().split('\n');
    // removeOne returns false for a missing line, so these assertions confirm both lines were
    // written.
    ASSERT_TRUE(lines.removeOne("skill 3"));
    ASSERT_TRUE(lines.removeOne("+mlook"));
    l.Form8->EditBox->setPlainText(lines.join('\n'));
    Click(l.Form8->SaveButton);
    // The removed lines are read as the start values: mouse look off and skill "1 - Normal".
    EXPECT_FALSE(l.Form1->Mlook->isChecked());
    EXPECT_EQ(l.Form1->Skill->currentText(), "1 - Normal");
    l.Form1->Quit_Click();
    const QStringList written = CrLfLines(Read(Id1() + "/autoexec.cfg"));
    EXPECT_FALSE(written.contains("+mlook"));
    // With skill at its start value no skill line is written, so "map start" comes first.
    EXPECT_EQ(written.value(0), "map start");
}

TEST_F(Windows, SplashAndAbout) {
    TLauncher& l = ReadyLauncher();
    // The splash from the menu shows its OK button enabled and the version, while the main window
    // stays shown.
    l.Form1->Splash->trigger();
    ASSERT_TRUE(l.Form7->isVisible());
    EXPECT_TRUE(l.Form7->OKButton->isVisible());
    EXPECT_TRUE(l.Form7->OKButton->isEnabled());
    EXPECT_EQ(l.Form7->Text1->text(), "4.0");
    EXPECT_TRUE(l.Form1->isVisible());
    Click(l.Form7->OKButton);
    EXPECT_FALSE(l.Form7->isVisible());

    l.Form1->About->trigger();
    ASSERT_TRUE(l.Form2->isVisible());
    EXPECT_EQ(l.Form2->VersionDisplay->text(), "4.0");
    // the texts beside the pictures keep off the right edge, as a picture keeps them off the left one
    for (const QLabel* text : l.Form2->findChildren<QLabel*>()) {
        // Short labels are skipped; only longer texts are checked against the right edge.
        if (text->text().size() < 20) continue;
        SCOPED_TRACE(text->text().toStdString());
        // The gap between a text's right edge and the window's edge must be wider than Picture3.
        EXPECT_GT(l.Form2->width() - text->geometry().right(), l.Form2->Picture3->width());
    }
    // Pressing X closes the About window and shows the main window again.
    QTest::keyClick(l.Form2, Qt::Key_X);
    EXPECT_FALSE(l.Form2->isVisible());
    EXPECT_TRUE(l.Form1->isVisible());
}

} // namespace
} // namespace ostrel::test
