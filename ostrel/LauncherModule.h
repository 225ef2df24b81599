#pragma once
// The launcher's module: its state (the 20 server slots and the game directory), its seven windows and
// the shared procedures that fill the pick lists and read and write its own and the game's files.
// Everything runs on the one GUI thread.

#include "LauncherFormats.h"
#include "LauncherPlatform.h"

#include <QString>

#include <memory>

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

    ServerArray Servers;  // every text empty and every type 0 until the lists are set up
    QString QuakeDir;     // empty while no game directory is known
    LauncherSeams Seams;

    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm3> Form3;
    std::unique_ptr<TForm4> Form4;
    std::unique_ptr<TForm6> Form6;
    std::unique_ptr<TForm7> Form7;
    std::unique_ptr<TForm8> Form8;

    void ClearServerList();
    bool WriteLauncherFiles();  // false after a message naming the file that could not be written
    void ReadLauncherFiles();
    void InitLauncherLists();
    bool WriteServerScript();
    bool WriteGameConfigs();
    void ReadGameConfigs();

    // The game's id1 directory, spelt as on disk.
    QString GameDataDir() const;
    void ShowFileError(const QString& path, const QString& reason, bool writing);
    void ShowError(const QString& text);
    // Hides every window and ends the run.
    void EndProgram();

private:
    void RefillFreeSlotsFromDiscardedFile();
};

}  // namespace ostrel
