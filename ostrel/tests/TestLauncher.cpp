/*
 * Sets up the launcher fixture: each test gets a temporary root used as its home and config
 * directory. NewLauncher builds a TLauncher from the default seams, replacing waits, message
 * boxes, program start and end with lambdas that record into the fixture's fields. MakeGame and
 * WriteSettings lay out the files the launcher reads, so they run before NewLauncher. The
 * remaining helpers write, read and list files directly, without going through the launcher.
 */
#include "TestLauncher.h"

#include "Form7.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

namespace ostrel::test {

void LauncherTest::SetUp() {
    ASSERT_TRUE(Root.isValid());
    // Both variables point into Root, so anything located through them stays inside the temporary
    // directory and is gone after the test.
    qputenv("HOME", Root.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (Root.path() + "/config").toUtf8());
    // An OSTREL_GAME left over from an earlier test or from the shell would otherwise name another
    // game program.
    qunsetenv("OSTREL_GAME");
}

void LauncherTest::TearDown() {
    // The launcher goes first, so none of its seams can run after the fields they record into.
    Launcher.reset();
    qunsetenv("OSTREL_GAME");
}

ostrel::TLauncher& LauncherTest::NewLauncher(bool start) {
    ostrel::LauncherSeams seams = ostrel::DefaultSeams();
    seams.Wait = [this](QWidget* shown, int milliseconds) {
        Waits.push_back(milliseconds);
        // Records whether the splash form was visible and showing its version at the moment of the
        // wait. Launcher is assigned below before Start can call this.
        SplashShownDuringWait =
            shown == Launcher->Form7 && shown->isVisible() && Launcher->Form7->Text1->text() == "4.0";
    };
    seams.Message = [this](const ostrel::MessageRequest& request) {
        Messages.push_back(request);
        // The same Answer is returned for every message, so a test sets it before the click that
        // asks.
        return Answer;
    };
    // The default start is kept before seams.Start is replaced, so the recording lambda can still
    // call it when RealStart is set.
    const auto realStart = seams.Start;
    seams.Start = [this, realStart](const QString& program, const QStringList& args, const QString& directory,
                                    QString& error) {
        Starts.push_back({program, args, directory});
        // With RealStart false nothing is run, and true is returned as though the program had
        // started.
        return RealStart ? realStart(program, args, directory, error) : true;
    };
    seams.End = [this] { ++Ends; };
    Launcher = std::make_unique<ostrel::TLauncher>(seams);
    // Passing false lets a test change the launcher before its load runs.
    if (start) Launcher->Start();
    return *Launcher;
}

void LauncherTest::MakeGame(const QStringList& maps, const QStringList& mods) {
    ASSERT_TRUE(QDir().mkpath(Id1() + "/maps"));
    for (const QString& map : maps)
        Write(Id1() + "/maps/" + map, "BSP");
    for (const QString& mod : mods)
        ASSERT_TRUE(QDir().mkpath(GameDir() + "/" + mod));
}

void LauncherTest::WriteSettings(const QString& quakeDir, const QByteArray& servers) {
    ASSERT_TRUE(QDir().mkpath(SettingsDir()));
    // The last quoted field is read as the quick connect bind key; here it is a single backslash,
    // and the fourth field is the game directory.
    Write(SettingsDir() + "/OSTREL.INI", "\"4.0\"\r\n0,0,\"8\",\"" + quakeDir.toUtf8() + "\",\"\\\"\r\n");
    // An empty servers argument leaves any existing server file as it is.
    if (!servers.isEmpty()) Write(SettingsDir() + "/OSTREL.DAT", servers);
}

AsUser LauncherTest::RunAsOrdinaryUser(QString& why) {
    std::string reason;
    // The qualified call reaches the free function in ostrel::test, not this static member of the
    // same name.
    const AsUser as = test::RunAsOrdinaryUser(reason);
    why = QString::fromStdString(reason);
    return as;
}

void LauncherTest::Write(const QString& path, const QByteArray& data) {
    // The mkpath result is not checked; a failure shows up as the failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE in a void helper returns only from Write, so the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

QByteArray LauncherTest::Read(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty bytes.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool LauncherTest::Exists(const QString& path) {
    return QFileInfo::exists(path);
}

QStringList LauncherTest::HiddenEntries(const QString& directory) {
    // QDir::Hidden is needed for dot-names to be listed at all; the filter then keeps only names
    // starting with a dot.
    return QDir(directory)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression("^\\."));
}

QStringList CrLfLines(const QByteArray& data) {
    QStringList lines = QString::fromLatin1(data).split("\r\n");
    // A trailing CR LF splits into a final empty string, which is dropped: "a\r\nb\r\n" gives
    // {"a","b"}, and empty data gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace ostrel::test
