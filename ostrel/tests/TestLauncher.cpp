#include "TestLauncher.h"

#include "Form7.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>

#include <unistd.h>

namespace ostrel::test {

void LauncherTest::SetUp() {
    ASSERT_TRUE(Root.isValid());
    qputenv("HOME", Root.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (Root.path() + "/config").toUtf8());
    qunsetenv("OSTREL_GAME");
}

void LauncherTest::TearDown() {
    Launcher.reset();
    qunsetenv("OSTREL_GAME");
}

ostrel::TLauncher& LauncherTest::NewLauncher(bool start) {
    ostrel::LauncherSeams seams = ostrel::DefaultSeams();
    seams.Wait = [this](QWidget* shown, int milliseconds) {
        Waits.push_back(milliseconds);
        SplashShownDuringWait =
            shown == Launcher->Form7 && shown->isVisible() && Launcher->Form7->Text1->text() == "4.0";
    };
    seams.Message = [this](const ostrel::MessageRequest& request) {
        Messages.push_back(request);
        return Answer;
    };
    const auto realStart = seams.Start;
    seams.Start = [this, realStart](const QString& program, const QStringList& args, const QString& directory,
                                    QString& error) {
        Starts.push_back({program, args, directory});
        return RealStart ? realStart(program, args, directory, error) : true;
    };
    seams.End = [this] { ++Ends; };
    Launcher = std::make_unique<ostrel::TLauncher>(seams);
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
    Write(SettingsDir() + "/OSTREL.INI", "\"4.0\"\r\n0,0,\"8\",\"" + quakeDir.toUtf8() + "\",\"\\\"\r\n");
    if (!servers.isEmpty()) Write(SettingsDir() + "/OSTREL.DAT", servers);
}

LauncherTest::AsUser LauncherTest::RunAsOrdinaryUser(QString& why) {
    if (::geteuid() != 0) return AsUser::RunHere;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // nobody: an ordinary user on every Debian system
    child.start("setpriv",
                {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                 QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    if (!child.waitForStarted(10000)) {
        why = "runs as root, and setpriv cannot start to run it as an ordinary user: skipped";
        return AsUser::Unavailable;
    }
    EXPECT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    if (child.exitStatus() == QProcess::NormalExit && (child.exitCode() == 126 || child.exitCode() == 127)) {
        why = "runs as root, and the test program cannot be run as an ordinary user: skipped\n" +
              QString::fromLocal8Bit(output);
        return AsUser::Unavailable;
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return AsUser::Checked;
}

void LauncherTest::Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

QByteArray LauncherTest::Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool LauncherTest::Exists(const QString& path) {
    return QFileInfo::exists(path);
}

QStringList CrLfLines(const QByteArray& data) {
    QStringList lines = QString::fromLatin1(data).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace ostrel::test
