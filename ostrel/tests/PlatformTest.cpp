#include "LauncherPlatform.h"
#include "QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace ostrel {
namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

unsigned Mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

TEST(WriteFileSafely, LinksModesAndLeftovers) {
    const struct {
        const char* Name;
        std::function<void(const QString& dir)> Prepare; // makes dir/name what the case needs
        const char* WrittenFile;                         // where the data lands, relative to dir
        unsigned ModeAfter;                              // 0: not checked
    } cases[] = {
        {"new file", [](const QString&) {}, "name.cfg", 0},
        {"mode kept",
         [](const QString& d) {
             Write(d + "/name.cfg", "old");
             ::chmod(QFile::encodeName(d + "/name.cfg"), 0640);
         },
         "name.cfg", 0640},
        {"relative link",
         [](const QString& d) {
             QDir().mkpath(d + "/real");
             Write(d + "/real/target.cfg", "old");
             ::chmod(QFile::encodeName(d + "/real/target.cfg"), 0604);
             QFile::link("real/target.cfg", d + "/name.cfg");
         },
         "real/target.cfg", 0604},
        {"link to nothing", [](const QString& d) { QFile::link(d + "/made.cfg", d + "/name.cfg"); },
         "made.cfg", 0},
        {"link to a file named .tmp",
         [](const QString& d) {
             Write(d + "/keep.tmp", "old");
             QFile::link("keep.tmp", d + "/name.cfg");
         },
         "keep.tmp", 0},
        {"temporary left over", [](const QString& d) { Write(d + "/name.tmp", "half-written"); }, "name.cfg",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        c.Prepare(dir.path());
        QString error;
        ASSERT_EQ(WriteFileSafely(dir.path() + "/name.cfg", "new data", error), WriteOutcome::Written)
            << error.toStdString();
        EXPECT_EQ(Read(dir.path() + '/' + c.WrittenFile), "new data");
        if (c.ModeAfter) {
            EXPECT_EQ(Mode(dir.path() + '/' + c.WrittenFile), c.ModeAfter);
        }
        if (QString(c.WrittenFile) != "name.cfg") {
            EXPECT_TRUE(QFileInfo(dir.path() + "/name.cfg").isSymLink());
        }
        // nothing but the files of the case stays behind
        const QStringList left =
            QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : left)
            EXPECT_FALSE(name.endsWith(".tmp") && name != "keep.tmp") << name.toStdString();
    }
}

TEST(WriteFileSafely, RefusalsLeaveTheFileAlone) {
    const struct {
        const char* Name;
        std::function<void(const QString& dir)> Prepare;
        WriteOutcome Outcome;
    } cases[] = {
        {"a directory of that name", [](const QString& d) { QDir().mkpath(d + "/name.cfg"); },
         WriteOutcome::Failed},
        {"a loop of links",
         [](const QString& d) {
             QFile::link("other.cfg", d + "/name.cfg");
             QFile::link("name.cfg", d + "/other.cfg");
         },
         WriteOutcome::Failed},
        {"no directory", [](const QString& d) { QDir(d).removeRecursively(); }, WriteOutcome::Failed},
        // the bits decide, also for root, who could write it
        {"no write bit for anyone",
         [](const QString& d) {
             Write(d + "/name.cfg", "old");
             ::chmod(QFile::encodeName(d + "/name.cfg"), 0444);
         },
         WriteOutcome::ReadOnly},
        {"read-only through a link",
         [](const QString& d) {
             Write(d + "/target.cfg", "old");
             ::chmod(QFile::encodeName(d + "/target.cfg"), 0400);
             QFile::link("target.cfg", d + "/name.cfg");
         },
         WriteOutcome::ReadOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        c.Prepare(dir.path());
        const QFileInfo before(dir.path() + "/name.cfg");
        const QByteArray old = Read(dir.path() + "/name.cfg");
        QString error;
        EXPECT_EQ(WriteFileSafely(dir.path() + "/name.cfg", "new data", error), c.Outcome);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/name.tmp"));
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/target.tmp"));
        EXPECT_EQ(Read(dir.path() + "/name.cfg"), old);
    }
}

} // namespace
} // namespace ostrel
