#pragma once
// Test fixture: a fresh home, settings directory and game directory for every test, and a launcher whose
// waits, message boxes, program start and end are recorded instead of done.

#include "AsOrdinaryUser.h"
#include "LauncherModule.h"
#include "QtPrinting.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class QWidget;

namespace ostrel::test {

struct StartCall {
    QString Program;
    QStringList Args;
    QString Directory;
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the launcher; Start() runs the main window's load as the program does.
    ostrel::TLauncher& NewLauncher(bool start = true);
    ostrel::TLauncher& L() { return *Launcher; }

    QString Home() const { return Root.path(); }
    QString SettingsDir() const { return Root.path() + "/config/ostrel"; }
    QString GameDir() const { return Root.path() + "/quake"; }
    QString Id1() const { return GameDir() + "/id1"; }
    // A game directory with id1/maps, the given map files and mod directories.
    void MakeGame(const QStringList& maps = {}, const QStringList& mods = {});
    // A version 4 settings file naming the game directory, and a server file when servers is given.
    void WriteSettings(const QString& quakeDir, const QByteArray& servers = {});

    // Root may write any file: see ostrel::test::RunAsOrdinaryUser.
    static AsUser RunAsOrdinaryUser(QString& why);

    static void Write(const QString& path, const QByteArray& data);
    static QByteArray Read(const QString& path);
    static bool Exists(const QString& path);
    // Hidden entries of the directory: a temporary file or a backup left behind.
    static QStringList HiddenEntries(const QString& directory);

    QTemporaryDir Root;
    std::unique_ptr<ostrel::TLauncher> Launcher;
    std::vector<ostrel::MessageRequest> Messages;
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
    std::vector<int> Waits;
    bool SplashShownDuringWait = false;
    int Ends = 0;
    std::vector<StartCall> Starts;
    bool RealStart = false; // start programs for real instead of recording
};

// The lines of a file written with CR LF line ends.
QStringList CrLfLines(const QByteArray& data);

} // namespace ostrel::test
