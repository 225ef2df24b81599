#pragma once
// The launcher's module: its state (the 20 server slots and the game directory), its windows and the shared
// procedures that fill the pick lists and read and write its own and the game's files. The module owns the
// main window, and the main window owns every other window (each is a child window of it, so it opens over
// it). Everything runs on the one GUI thread.

#include "LauncherFormats.h"
#include "LauncherPlatform.h"

#include <QString>

#include <memory>

class QWidget;

namespace ostrel {

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm6;
class TForm7;
class TForm8;

class TLauncher {
public:
    explicit TLauncher(LauncherSeams seams = DefaultSeams());
    ~TLauncher();
    TLauncher(const TLauncher&) = delete;
    TLauncher& operator=(const TLauncher&) = delete;

    // Loads the main window and shows the first window of the run.
    void Start();

    ServerArray Servers; // every text empty and every type 0 until the lists are set up
    QString QuakeDir;    // empty while no game directory is known
    LauncherSeams Seams;

    std::unique_ptr<TForm1> Form1;
    // Child windows of Form1, which deletes them.
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;
    TForm4* Form4 = nullptr;
    TForm6* Form6 = nullptr;
    TForm7* Form7 = nullptr;
    TForm8* Form8 = nullptr;

    void ClearServerList();
    bool WriteLauncherFiles(); // false after a message naming the file that could not be written
    void ReadLauncherFiles();
    void InitLauncherLists();
    bool WriteServerScript();
    bool WriteGameConfigs();
    void ReadGameConfigs();
    // The autoexec.cfg part of ReadGameConfigs: the extra lines and the main window's fields it carries; the
    // level too when WithLevel (at the start the level comes from the launcher's own list).
    void ReadAutoexec(bool WithLevel = false);
    // Reads autoexec.cfg again after the user saved it, level included: a line left out says what it says
    // when the launcher writes the file (no mouse look, normal skill).
    void ReadSavedAutoexec();
    // What the launch writes, in its order; a failure's message says that the game was not started.
    bool WriteLaunchFiles();
    // The start-up script the game runs in place of id1/autoexec.cfg when the mod is chosen: the mod folder's
    // own autoexec.cfg, or one in a pak file of the folder (the game reads those first), in words that name
    // the file; empty when it has none. Only the names the game opens count: autoexec.cfg in lower case, and
    // pak0.pak, pak1.pak, ... up to the first number missing.
    QString ModStartupScript(const QString& mod) const;
    // When the mod has such a script, asks whether to start the game all the same, naming the script and
    // what of id1/autoexec.cfg will not apply; true when there is none or the answer is Yes.
    bool ModStartupScriptAccepted(const QString& mod);
    // The values of id1/autoexec.cfg, from the controls.
    AutoexecValues AutoexecFromControls() const;

    // The game's id1 directory, spelt as on disk.
    QString GameDataDir() const;
    // False when the game directory is known but gone (deleted, or on a disk that is not mounted).
    bool GameDirectoryFound() const;
    // Message boxes open over the window in front, unless the request names its owner.
    QMessageBox::StandardButton Message(MessageRequest request);
    void ShowFileError(const QString& path, const QString& reason, bool writing);
    void ShowError(const QString& text, QMessageBox::Icon icon = QMessageBox::Critical);
    // Writes a file and reports what kept it from being written. A read-only file is left alone, which the
    // user meant, with one message naming it and what it therefore does not hold (notStored), and so is one
    // that this user may not make or replace; a failure gets a message with its reason.
    // A file that is not a regular file is left alone in the same way, with a message that says what it is.
    WriteOutcome WriteAndReport(const QString& path, const QByteArray& data, const QString& notStored = {});
    // Reads a file and reports what kept it from being read: one that is not a regular file as
    // WriteAndReport does (notStored says what its not being replaced will lose), any other failure with its
    // reason.
    ReadOutcome ReadAndReport(const QString& path, QByteArray& data, const QString& notStored = {});
    // Hides every window and ends the run.
    void EndProgram();

private:
    QWidget* FrontWindow() const;
    void SettingsDamaged(const QString& path, const QString& damage);
    // Keeps the settings file aside, and a copy of the server file, whose servers are not taken; says so
    // once.
    void SettingsOfAnotherVersion(const QString& path);
    void ShowLeftAlone(const QString& what, const QString& notStored);
    void ShowFailure(const QString& text);
    bool FSettingsDamageReported = false;
    bool FLaunching = false;
};

} // namespace ostrel
