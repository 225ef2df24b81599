/*
 * Implements the launcher's shared module. It builds the windows under the main one, picks which
 * window owns each message box, and reads and writes the launcher's own settings and server files
 * and the game's config.cfg, autoexec.cfg and server script. Every read and write goes through
 * ReadAndReport and WriteAndReport, which turn each outcome into at most one message and return
 * it, so callers can tell a file left alone from a real failure. QuakeDir is the state most
 * methods share: while it is empty, the game's files are neither read nor written.
 */
#include "LauncherModule.h"

#include "Form1.h"
#include "Form2.h"
#include "Form3.h"
#include "Form4.h"
#include "Form6.h"
#include "Form7.h"
#include "Form8.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace ostrel {

namespace {

// Caption of every message box that ShowError opens.
const char* const kCaption = "Ostrel";
// Shown when QuakeDir is empty; through ShowFailure it gains the not-started note during a launch.
const char* const kNoGameDir = "No game directory has been chosen yet.";

// Message for a path that exists but is not a regular file; kind is the error text the file helper
// handed back in place of a reason.
QString NotRegularText(const QString& path, const QString& kind) {
    return "The file " + path + " is " + kind +
           ", not a regular file, so the launcher neither reads nor replaces it.";
}

// Added to the Level pick list in this order, so item 0 is "start".
const char* const kLevels[] = {
    "start",
    "e1m1: Slipgate Complex",
    "e1m2: Castle of the Damned",
    "e1m3: The Necropolis",
    "e1m4: The Grisly Grotto",
    "e1m5: Gloom Keep",
    "e1m6: The Door To Chthon",
    "e1m7: The House of Chthon",
    "e1m8: Ziggurat Vertigo",
    "e2m1: The Installation",
    "e2m2: Ogre Citadel",
    "e2m3: Crypt of Decay",
    "e2m4: The Ebon Fortress",
    "e2m5: The Wizard 's Manse",
    "e2m6: The Dismal Oubliette",
    "e2m7: Underearth",
    "e3m1: Termination Central",
    "e3m2: The Vaults of Zin",
    "e3m3: The Tomb of Terror",
    "e3m4: Satan 's Dark Delight",
    "e3m5: Wind Tunnels",
    "e3m6: Chambers of Torment",
    "e3m7: The Haunted Halls",
    "e4m1: The Sewage System",
    "e4m2: The Tower of Despair",
    "e4m3: The Elder God Shrine",
    "e4m4: The Palace of Hate",
    "e4m5: Hell 's Atrium",
    "e4m6: The Pain Maze",
    "e4m7: Azure Agony",
    "e4m8: The Nameless City",
    "end : Shub -Niggurath 's Pit",
    "dm1 : Place of Two Deaths",
    "dm2 : Claustrophobopolis",
    "dm3 : The Abandoned Base",
    "dm4 : The Bad Place",
    "dm5 : The Cistern",
    "dm6 : The Dark Zone",
};

// Turns a brace list of C strings into a QStringList for AddComboItems.
QStringList Texts(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list << text;
    return list;
}

// Moves a file aside as "<name>.bad", in place of an older one; the new path, or the empty text when it is no
// file or could not be moved.
QString MovedAside(const QString& path) {
    // A missing path or a non-regular entry gives the empty text, so callers add no "kept as"
    // line.
    if (!QFileInfo(path).isFile()) return {};
    const QString bad = path + ".bad";
    // QFile::rename does not replace an existing target, so an older .bad must be removed first;
    // if that removal fails, the rename fails and the empty text is returned.
    QFile::remove(bad);
    return QFile::rename(path, bad) ? bad : QString();
}

// Visible entries of a directory in name order.
QStringList Listing(const QString& directory, QDir::Filters kinds) {
    // A QDir with an empty path means the current directory, so an unknown directory lists nothing
    // instead.
    if (directory.isEmpty()) return {};
    // Without QDir::Hidden in kinds, hidden entries are left out; NoDotAndDotDot drops "." and
    // "..".
    return QDir(directory).entryList(kinds | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Form1 must exist first: every other window is made with it as parent, so Qt deletes them along
// with it. Form3, Form4 and Form8 also get the module.
TLauncher::TLauncher(LauncherSeams seams) : Seams(std::move(seams)) {
    Form1 = std::make_unique<TForm1>(*this);
    Form2 = new TForm2(Form1.get());
    Form3 = new TForm3(*this, Form1.get());
    Form4 = new TForm4(*this, Form1.get());
    Form6 = new TForm6(Form1.get());
    Form7 = new TForm7(Form1.get());
    Form8 = new TForm8(*this, Form1.get());
    for (QWidget* form : std::initializer_list<QWidget*>{Form1.get(), Form3, Form6})
        KeepOnOneLine(form);
}

// Defaulted here, where TForm1 is a complete type, as the unique_ptr's deleter needs; destroying
// Form1 takes its child windows with it.
TLauncher::~TLauncher() = default;

// Form_Load runs before anything is shown; if it leaves Form4 visible, the main window stays
// hidden.
void TLauncher::Start() {
    Form1->PlaceOnScreen();
    Form1->Form_Load();
    if (!Form4->isVisible()) Form1->show();
}

// The id1 folder is looked up without regard to letter case; the result is empty while no game
// directory is known.
QString TLauncher::GameDataDir() const {
    return QuakeDir.isEmpty() ? QString() : CaselessPath(QuakeDir, "id1");
}

// An empty QuakeDir counts as found, so callers that need a real directory also check emptiness,
// as ReadLauncherFiles does.
bool TLauncher::GameDirectoryFound() const {
    return QuakeDir.isEmpty() || QFileInfo(QuakeDir).isDir();
}

// The first visible window in this order wins; Form1 is returned even when it is hidden.
QWidget* TLauncher::FrontWindow() const {
    // the windows that hide the main window, then those that open beside it
    for (QWidget* window : std::initializer_list<QWidget*>{Form3, Form6, Form8, Form4, Form2, Form7})
        if (window->isVisible()) return window;
    return Form1.get();
}

QMessageBox::StandardButton TLauncher::Message(MessageRequest request) {
    // A request that already names an owner keeps it.
    if (!request.Owner) request.Owner = FrontWindow();
    return Seams.Message(request);
}

// For example, path "a/b", reason "x" and writing true give "Cannot write the file a/b:\nx".
void TLauncher::ShowFileError(const QString& path, const QString& reason, bool writing) {
    ShowFailure(QString(writing ? "Cannot write the file %1:\n%2" : "Cannot read the file %1:\n%2")
                    .arg(path, reason));
}

void TLauncher::ShowFailure(const QString& text) {
    // a failure while the launch writes its files keeps the game from starting; the user must know that
    ShowError(FLaunching ? text + "\nThe game was not started." : text);
}

// FLaunching is set only across these three writes, so ShowFailure adds the note only to their
// messages. The && stops at the first failure: a failed config write skips the launcher files and
// the server script.
bool TLauncher::WriteLaunchFiles() {
    FLaunching = true;
    const bool written = WriteGameConfigs() && WriteLauncherFiles() && WriteServerScript();
    FLaunching = false;
    return written;
}

void TLauncher::ShowError(const QString& text, QMessageBox::Icon icon) {
    MessageRequest request;
    request.Text = text;
    request.Caption = kCaption;
    request.Icon = icon;
    Message(request);
}

// Only Failed gets a critical message; ReadOnly, Denied and NotRegular get an Information message
// with notStored added, and Written shows nothing. Callers treat only Failed as failure.
WriteOutcome TLauncher::WriteAndReport(const QString& path, const QByteArray& data,
                                       const QString& notStored) {
    QString error;
    const WriteOutcome outcome = WriteFileSafely(path, data, error);
    if (outcome == WriteOutcome::ReadOnly)
        ShowLeftAlone("The file " + path + " is read-only, so the launcher left it as it is.", notStored);
    else if (outcome == WriteOutcome::Denied)
        ShowLeftAlone("The file " + path + " cannot be written (" + error +
                          "), so the launcher left it as it is.",
                      notStored);
    else if (outcome == WriteOutcome::NotRegular)
        ShowLeftAlone(NotRegularText(path, error), notStored);
    else if (outcome == WriteOutcome::Failed)
        ShowFileError(path, error, true);
    return outcome;
}

// Only NotRegular and Failed produce a message; Read returns silently with data filled.
ReadOutcome TLauncher::ReadAndReport(const QString& path, QByteArray& data, const QString& notStored) {
    QString error;
    const ReadOutcome outcome = ReadWholeFile(path, data, error);
    if (outcome == ReadOutcome::NotRegular)
        ShowLeftAlone(NotRegularText(path, error), notStored);
    else if (outcome == ReadOutcome::Failed)
        ShowFileError(path, error, false);
    return outcome;
}

void TLauncher::ShowLeftAlone(const QString& what, const QString& notStored) {
    // With notStored empty the message is just what; otherwise notStored follows it on a new line.
    ShowError(notStored.isEmpty() ? what : what + '\n' + notStored, QMessageBox::Information);
}

// The child windows are hidden first and the main window last, then Seams.End ends the run.
void TLauncher::EndProgram() {
    for (QWidget* form :
         std::initializer_list<QWidget*>{Form2, Form3, Form4, Form6, Form7, Form8, Form1.get()})
        form->hide();
    Seams.End();
}

// Every slot is freed and its type reset to 0 before the main window's list is refilled from them.
void TLauncher::ClearServerList() {
    for (ServerRecord& slot : Servers) {
        MakeSlotFree(slot);
        slot.ConnType = 0;
    }
    Form1->FillServerList(ServerListShows::AsRead);
}

bool TLauncher::WriteLauncherFiles() {
    const QString directory = SettingsDirectory();
    // mkpath also returns true when the directory already exists.
    if (!QDir().mkpath(directory)) {
        ShowFileError(JoinPath(directory, "OSTREL.INI"), "The directory cannot be created.", true);
        return false;
    }
    LauncherSettings settings;
    settings.Nojoy = Form1->Nojoy->isChecked() ? 1 : 0;
    settings.CdAuto = Form1->CdAuto->isChecked() ? 1 : 0;
    settings.Qmem = Form1->Qmem->currentText();
    settings.QuakeDir = QuakeDir;
    settings.BindKey = Form3->BindKey->text();
    // The INI is written before the DAT, and a failed INI skips the DAT; an INI left alone
    // (read-only, say) still lets the DAT be written.
    if (WriteAndReport(CaselessPath(directory, "OSTREL.INI"), SettingsFileText(settings)) ==
        WriteOutcome::Failed)
        return false;
    return WriteAndReport(CaselessPath(directory, "OSTREL.DAT"), ServerFileText(Servers)) !=
           WriteOutcome::Failed;
}

void TLauncher::SettingsDamaged(const QString& path, const QString& damage) {
    // the values stay as they are: at the load that is a first run, at the directory choice the chosen
    // directory
    const QString kept = MovedAside(path);
    // The file is moved aside on every call, but the message appears only once per run; the flag
    // is shared with SettingsOfAnotherVersion.
    if (FSettingsDamageReported) return;
    FSettingsDamageReported = true;
    QString text = damage;
    if (!kept.isEmpty()) text += "\nIt was kept as " + kept + ".";
    text += "\nThe launcher starts as on its first run; the saved servers are kept.";
    ShowError(text);
}

void TLauncher::SettingsOfAnotherVersion(const QString& path) {
    QString text = "The settings file " + path + " is of another version of the launcher.";
    const QString kept = MovedAside(path);
    if (!kept.isEmpty()) text += "\nIt was kept as " + kept + ".";
    // its servers are not taken, and the first run's choice of the game directory writes the empty list over
    // the server file: a copy keeps them
    const QString directory = SettingsDirectory();
    // The server file is found by name regardless of case, like every launcher file here.
    const QString serverName = FindCaseless(directory, "OSTREL.DAT");
    if (!serverName.isEmpty()) {
        const QString servers = JoinPath(directory, serverName);
        const QString copy = servers + ".bad";
        QByteArray data;
        QString error;
        // The copy is made only after a full read; error then holds the reason of whichever step
        // failed.
        if (ReadWholeFile(servers, data, error) == ReadOutcome::Read &&
            WriteFileSafely(copy, data, error) == WriteOutcome::Written)
            text += "\nA copy of its server file " + servers + " was kept as " + copy + ".";
        else
            text += "\nIts server file " + servers + " could not be copied (" + error + ").";
    }
    text += "\nThe launcher starts as on its first run, with an empty server list.";
    // The settings file is moved and the server file copied even when a message was already shown;
    // only the message is limited to one.
    if (FSettingsDamageReported) return;
    FSettingsDamageReported = true;
    ShowError(text, QMessageBox::Warning);
}

void TLauncher::ReadLauncherFiles() {
    const QString directory = SettingsDirectory();
    bool otherVersion = false;

    const QString settingsName = FindCaseless(directory, "OSTREL.INI");
    if (!settingsName.isEmpty()) {
        const QString path = JoinPath(directory, settingsName);
        // The state starts as Damaged, so a failed or non-regular read stays Damaged; only
        // ReadSettings can change it.
        SettingsState state = SettingsState::Damaged;
        QString damage;
        LauncherSettings settings;
        {
            // The braces end data's lifetime before the switch below pushes the values into the
            // windows.
            QByteArray data; // let go before the values reach the windows: it may be very large
            const ReadOutcome read = ReadWholeFile(path, data, damage);
            if (read == ReadOutcome::NotRegular) {
                damage = NotRegularText(path, damage);
            } else {
                if (read == ReadOutcome::Read) {
                    state = ReadSettings(data, settings);
                    // ReadSettings gives no reason, so a file that was read gets a fixed phrase;
                    // after a failed read, the read error stays as the reason.
                    damage = "not a settings file of this launcher";
                }
                // For example, a read file that is not usable gives "The settings file P is
                // damaged or cannot be read (not a settings file of this launcher)."
                damage = "The settings file " + path + " is damaged or cannot be read (" + damage + ").";
            }
        }
        switch (state) {
        case SettingsState::Damaged: SettingsDamaged(path, damage); break;
        case SettingsState::OtherVersion:
            SettingsOfAnotherVersion(path);
            // Clearing QuakeDir sends the code below down the first-run path, so Form7 is shown.
            QuakeDir.clear();
            otherVersion = true;
            break;
        case SettingsState::Usable:
            Form1->Nojoy->setChecked(settings.Nojoy != 0);
            Form1->CdAuto->setChecked(settings.CdAuto != 0);
            SetComboText(Form1->Qmem, settings.Qmem);
            QuakeDir = settings.QuakeDir;
            Form3->BindKey->SetText(settings.BindKey);
            break;
        }
    }

    // The server file is read whatever state the settings file is in; only one of another version makes its
    // servers free, as its server file may be laid out otherwise. The file itself stays until the launcher's
    // files are next written, and a copy of it beside it.
    const QString serverName = FindCaseless(directory, "OSTREL.DAT");
    if (!serverName.isEmpty()) {
        const QString path = JoinPath(directory, serverName);
        QByteArray data;
        // For another version, the file's data is never read: each slot is freed, with port
        // "26000" and type 0.
        if (otherVersion) {
            for (ServerRecord& slot : Servers) {
                MakeSlotFree(slot);
                slot.Port = "26000";
                slot.ConnType = 0;
            }
            Form1->FillServerList(ServerListShows::AsRead);
        } else if (ReadAndReport(path, data) == ReadOutcome::Read) {
            Servers = ParseServerFile(data);
            Form1->FillServerList(ServerListShows::AsRead);
        }
    }

    // a game directory that has gone is listed once it is chosen again
    if (!QuakeDir.isEmpty() && GameDirectoryFound()) {
        // Level names come from the maps folder of the case-matched id1 directory.
        const QString maps = CaselessPath(GameDataDir(), "maps");
        QStringList levels;
        for (const QString& name : Listing(maps, QDir::Files | QDir::Dirs))
            if (name.right(3).toUpper() == "BSP") levels << name.left(name.size() - 4);
        // These are appended after the existing items; item 0 is then selected and its text set as
        // well.
        AddComboItems(Form1->Level, levels);
        Form1->Level->setCurrentIndex(0);
        SetComboText(Form1->Level, Form1->Level->itemText(0));

        // "*NONE*" is always first; id1 is left out in any letter case; the same list fills both
        // mod pick lists.
        QStringList mods{"*NONE*"};
        for (const QString& name : Listing(QuakeDir, QDir::Dirs))
            if (name.toUpper() != "ID1") mods << name;
        Form1->CmodL->addItems(mods);
        Form6->SpecialIPMod->addItems(mods);
        Form1->CmodL->SetListIndex(0);
    } else if (QuakeDir.isEmpty()) {
        // On a first run, Form7 is shown through Seams.Wait with a limit of 25000 and then hidden.
        Form7->ShowVersion(false);
        Seams.Wait(Form7, 25000);
        Form7->hide();
    }
}

void TLauncher::InitLauncherLists() {
    // Freeing the slots first leaves the list empty before the pick lists are filled.
    ClearServerList();
    AddComboItems(Form1->Qmem, Texts({"8", "10", "12", "16", "18", "20", "24", "32"}));
    QStringList levels;
    for (const char* level : kLevels)
        levels << level;
    AddComboItems(Form1->Level, levels);
    AddComboItems(Form1->Skill, Texts({"0 - Easy", "1 - Normal", "2 - Hard", "3 - Nightmare"}));
    AddComboItems(Form3->MComPort, Texts({"COM1", "COM2", "COM3", "COM4"}));
    AddComboItems(Form3->Mbaud, Texts({"9600", "14400", "19200", "28800", "38400", "57600"}));

    Form1->Deathmatch->setChecked(true);
    Form1->Mspeed->setText("12");
    // Start values: memory "8", port COM1 and bind key "\\" until the saved settings or the game's
    // files replace them.
    SetComboText(Form1->Qmem, "8");
    SetComboText(Form3->MComPort, "COM1");
    Form3->BindKey->SetText("\\");

    // These six controls start disabled, while the IP list starts enabled.
    for (QWidget* control :
         std::initializer_list<QWidget*>{Form1->ListenServ, Form1->Teams, Form1->Players, Form1->Dedicated,
                                         Form1->Noexit, Form1->Deathmatch})
        control->setEnabled(false);
    Form1->IPBox->setEnabled(true);
}

bool TLauncher::WriteServerScript() {
    if (QuakeDir.isEmpty()) {
        ShowFailure(kNoGameDir);
        return false;
    }
    const QString directory = GameDataDir();
    // An old vx.scr in any letter case is removed before OSTREL.SCR is written; a failed removal
    // is ignored.
    const QString old = FindCaseless(directory, "vx.scr");
    if (!old.isEmpty()) QFile::remove(JoinPath(directory, old));

    // With nothing selected, the first entry is selected; std::max still gives 0 when the list is
    // empty and the index stays below 0.
    if (Form1->IPBox->ListIndex() < 0) Form1->IPBox->SetListIndex(0);
    const int selected = std::max(Form1->IPBox->ListIndex(), 0);
    const QByteArray script = ServerScriptText(Servers, Form3->BindKey->text(), selected);
    return WriteAndReport(CaselessPath(directory, "OSTREL.SCR"), script) != WriteOutcome::Failed;
}

bool TLauncher::WriteGameConfigs() {
    if (QuakeDir.isEmpty()) {
        ShowFailure(kNoGameDir);
        return false;
    }
    const QString directory = GameDataDir();
    bool ok = true;

    ConfigValues typed;
    typed.ClrString = Form3->ClrString->text();
    typed.HangupString = Form3->HangupString->text();
    typed.InitString = Form3->InitString->text();
    typed.DialString = Form3->DialString->text();
    typed.Baud = Form3->Mbaud->currentText();
    typed.PlayerName = Form3->PlayerName->text();
    typed.Irq = Form3->MIrq->text();
    typed.ComPort = Form3->MComPort->currentText();
    // what the next start shows of these fields: the start values, and what a config.cfg that stays holds
    const auto notStored = [&typed](const ConfigValues& kept) {
        const QStringList labels = SettingsNotStored(typed, kept);
        return labels.isEmpty() ? QString()
                                : "These settings of Setup were not stored: " + labels.join(", ") + '.';
    };
    const QString configName = FindCaseless(directory, "config.cfg");
    // A missing config.cfg is never created; a message appears only when the typed values differ
    // from the start values the next start would show.
    if (configName.isEmpty()) {
        const QString lost = notStored(StartConfigValues());
        if (!lost.isEmpty())
            ShowError(lost + "\nThe game keeps them in " + JoinPath(directory, "config.cfg") +
                          ", which does not exist; the launcher updates that file but never makes it.",
                      QMessageBox::Information);
    } else {
        const QString configPath = JoinPath(directory, configName);
        QByteArray old;
        // a file that is not read is not rewritten either: the next start shows the start values
        const ReadOutcome read = ReadAndReport(configPath, old, notStored(StartConfigValues()));
        if (read == ReadOutcome::Read) {
            const QByteArray rewritten = RewriteConfig(old, typed);
            const WriteOutcome written = WriteAndReport(
                configPath, rewritten, notStored(ConfigValuesRead(StartConfigValues(), ParseConfig(old))));
            ok = written != WriteOutcome::Failed;
            // a line the launcher cannot add (a port it has no address for, no dial letter)
            const QString lost = notStored(ConfigValuesWithLines(typed, rewritten));
            if (written == WriteOutcome::Written && !lost.isEmpty())
                ShowError(lost + "\nThe game keeps them in " + configPath +
                              ", which has no line for them, and what was typed is no value the launcher can "
                              "write there.",
                          QMessageBox::Information);
        } else {
            // A non-regular config.cfg that is left alone does not fail the launch; only a failed
            // read does.
            ok = read != ReadOutcome::Failed;
        }
    }

    // autoexec.cfg is written whatever happened to config.cfg, and ok keeps any earlier failure.
    if (WriteAndReport(CaselessPath(directory, "autoexec.cfg"), AutoexecText(AutoexecFromControls())) ==
        WriteOutcome::Failed)
        ok = false;
    return ok;
}

// Gathers the launch's autoexec settings from the main window and Setup; nothing is written here.
AutoexecValues TLauncher::AutoexecFromControls() const {
    AutoexecValues values;
    values.Level = Form1->Level->currentText();
    values.CdAuto = Form1->CdAuto->isChecked();
    values.Mlook = Form1->Mlook->isChecked();
    values.Crosshairs = Form1->Crosshairs->isChecked() ? 1 : 0;
    values.Skill = Form1->Skill->currentText();
    values.Mspeed = Form1->Mspeed->text();
    values.Modem = Form1->Modem->isChecked();
    values.ComPort = Form3->MComPort->currentText();
    values.Irq = Form3->MIrq->text();
    values.Baud = Form3->Mbaud->currentText();
    // Every extra line of AddSet, in list order.
    for (int i = 0; i < Form3->AddSet->count(); ++i)
        values.ExtraLines << Form3->AddSet->itemText(i);
    values.Server = Form1->Dedicated->isChecked() || Form1->ListenServ->isChecked();
    values.Deathmatch = Form1->Deathmatch->isChecked();
    values.Teams = Form1->Teams->isChecked();
    values.Noexit = Form1->Noexit->isChecked();
    // Quick connect applies only when Normal is unchecked and neither server box is checked.
    values.QuickConnect = !Form1->Normal->isChecked() && !values.Server;
    values.BindKey = Form3->BindKey->text();
    return values;
}

QString TLauncher::ModStartupScript(const QString& mod) const {
    const QString folder = JoinPath(QuakeDir, mod);
    // the game opens pak0.pak, pak1.pak, ... up to the first number it does not find, and looks in the later
    // pak first, then among the loose files; it runs the script only by its exact name, in lower case
    QStringList paks;
    // The loop stops at the first missing number, and prepend puts later paks first: with pak0 and
    // pak1 present, the order is pak1, pak0.
    for (int n = 0;; ++n) {
        const QString path = JoinPath(folder, QString("pak%1.pak").arg(n));
        if (!QFileInfo(path).isFile()) break;
        paks.prepend(path);
    }
    for (const QString& path : paks) {
        QFile file;
        // A pak that cannot be opened as a regular file is skipped.
        if (!OpenRegularFile(path, file)) continue;
        const qint64 size = file.size();
        const std::optional<PakDirectory> directory = PakDirectoryOf(file.read(kPakHeaderSize), size);
        // A header that yields no directory, or a directory offset that cannot be reached, skips
        // this pak.
        if (!directory || !file.seek(directory->Offset)) continue;
        // a piece at a time: the directory's length comes from the file
        for (qint64 left = directory->Count; left > 0;) {
            // At most 1024 entries per read, so a huge count from the file never asks for one huge
            // buffer; a short read abandons this pak.
            const qint64 count = std::min<qint64>(left, 1024);
            const QByteArray entries = file.read(count * kPakEntrySize);
            if (entries.size() != count * kPakEntrySize) break;
            if (PakEntriesHold(entries, size, "autoexec.cfg")) return "autoexec.cfg in " + path;
            left -= count;
        }
    }
    const QFileInfo loose(JoinPath(folder, "autoexec.cfg"));
    // The loose file counts only after no pak holds one, and a directory of that name does not
    // count.
    if (loose.exists() && !loose.isDir()) return loose.filePath();
    return {};
}

bool TLauncher::ModStartupScriptAccepted(const QString& mod) {
    const QString script = ModStartupScript(mod);
    if (script.isEmpty()) return true;
    MessageRequest request;
    request.Text =
        "The mod " + mod + " has a start-up script of its own, " + script +
        ", which the game runs in place of " + JoinPath(GameDataDir(), "autoexec.cfg") +
        ", where the launcher writes the settings of this game. So these will not apply this time: " +
        AutoexecSettings(AutoexecFromControls()).join(", ") + ".\nStart the game all the same?";
    request.Caption = kCaption;
    request.Buttons = QMessageBox::Yes | QMessageBox::No;
    request.Icon = QMessageBox::Question;
    request.Default = QMessageBox::Yes;
    return Message(request) == QMessageBox::Yes;
}

void TLauncher::ReadGameConfigs() {
    // ReadAutoexec comes first and empties AddSet even when no directory is known.
    ReadAutoexec();
    // With no game directory the files would lie at the file system's root; there is nothing to read.
    if (QuakeDir.isEmpty()) return;
    const QString directory = GameDataDir();
    const QString configName = FindCaseless(directory, "config.cfg");
    if (!configName.isEmpty()) {
        const QString path = JoinPath(directory, configName);
        QByteArray data;
        if (ReadAndReport(path, data) == ReadOutcome::Read) {
            const ConfigRead read = ParseConfig(data);
            // Only the fields the file holds overwrite the controls; the others keep their values.
            if (read.ClrString) Form3->ClrString->setText(*read.ClrString);
            if (read.HangupString) Form3->HangupString->setText(*read.HangupString);
            if (read.InitString) Form3->InitString->setText(*read.InitString);
            if (read.PlayerName) Form3->PlayerName->setText(*read.PlayerName);
            if (read.DialString) Form3->DialString->setText(*read.DialString);
            if (read.Baud) SetComboText(Form3->Mbaud, *read.Baud);
            if (read.Irq) Form3->MIrq->setText(*read.Irq);
            if (read.ComPort) SetComboText(Form3->MComPort, *read.ComPort);
        }
    }
}

void TLauncher::ReadSavedAutoexec() {
    // Sets what a missing line means before reading, because ReadAutoexec only changes fields
    // whose lines are present.
    Form1->Mlook->setChecked(false);
    SetComboText(Form1->Skill, SkillLabel(1));
    ReadAutoexec(true);
}

void TLauncher::ReadAutoexec(bool WithLevel) {
    QComboBox* addSet = Form3->AddSet;
    // Both the items and the edit text are emptied, so lines from an earlier read do not linger.
    if (addSet->count() > 0) {
        addSet->setEditText(QString());
        addSet->clear();
        addSet->setEditText(QString());
    }
    if (QuakeDir.isEmpty()) return;
    const QString directory = GameDataDir();

    const QString autoexecName = FindCaseless(directory, "autoexec.cfg");
    if (!autoexecName.isEmpty()) {
        const QString path = JoinPath(directory, autoexecName);
        QByteArray data;
        if (ReadAndReport(path, data) == ReadOutcome::Read) {
            const AutoexecRead read = ParseAutoexec(data);
            // A mouse look line only ever checks the box, never unchecks it; ReadSavedAutoexec
            // unchecks it beforehand.
            if (read.Mlook) Form1->Mlook->setChecked(true);
            if (read.Crosshairs) Form1->Crosshairs->setChecked(*read.Crosshairs != 0);
            if (read.Mspeed) Form1->Mspeed->setText(*read.Mspeed);
            if (read.Skill) SetComboText(Form1->Skill, *read.Skill);
            if (read.CdAuto) Form1->CdAuto->setChecked(*read.CdAuto != 0);
            // The level is taken only when asked for and not empty.
            if (WithLevel && read.Level && !read.Level->isEmpty()) SetComboText(Form1->Level, *read.Level);
            AddComboItems(addSet, read.ExtraLines);
            // When there are extra lines, the first is selected and shown in the edit field.
            if (addSet->count() > 0) {
                addSet->setCurrentIndex(0);
                addSet->setEditText(addSet->itemText(0));
            }
        }
    }
}

} // namespace ostrel
