#include "AsOrdinaryUser.h"
#include "LauncherPlatform.h"
#include "QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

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

// Hidden entries of the directory: a temporary file or a backup left behind.
QStringList HiddenEntries(const QString& directory) {
    return QDir(directory)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression("^\\."));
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
        // names a temporary file once had: files of the user's
        {"files named like temporary ones",
         [](const QString& d) {
             Write(d + "/name.tmp", "mine");
             Write(d + "/name.cfg.tmp", "mine");
             Write(d + "/.name.cfg.tmp", "mine");
         },
         "name.cfg", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        c.Prepare(dir.path());
        std::map<QString, QByteArray> others;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name != "name.cfg" && name != c.WrittenFile) others[name] = Read(dir.path() + '/' + name);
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
        // nothing but the files of the case stays behind, and those stay as they were
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.removeAll("name.cfg");
        left.removeAll(c.WrittenFile);
        left.sort();
        QStringList kept;
        for (const auto& [name, data] : others) {
            kept << name;
            EXPECT_EQ(Read(dir.path() + '/' + name), data) << name.toStdString();
        }
        EXPECT_EQ(left, kept);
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
        EXPECT_EQ(HiddenEntries(dir.path()), QStringList());
        EXPECT_EQ(Read(dir.path() + "/name.cfg"), old);
    }
}

struct FileState {
    dev_t Device = 0;
    ino_t Inode = 0;
    nlink_t Links = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
    unsigned Mode = 0;
};
FileState StateOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return {info.st_dev, info.st_ino, info.st_nlink,
            info.st_uid, info.st_gid, unsigned(info.st_mode & 07777)};
}
void ExpectSameFile(const FileState& before, const FileState& after) {
    EXPECT_EQ(after.Device, before.Device);
    EXPECT_EQ(after.Inode, before.Inode);
    EXPECT_EQ(after.Links, before.Links);
    EXPECT_EQ(after.Owner, before.Owner);
    EXPECT_EQ(after.Group, before.Group);
    EXPECT_EQ(after.Mode, before.Mode);
}
// Only the given names are left in the folder: no temporary file, no backup.
void ExpectOnly(const QString& directory, const QStringList& names) {
    EXPECT_EQ(QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name),
              names);
}

TEST(WriteFileSafely, HardLinksStayOneFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/name.cfg";
    Write(path, "old contents, longer than the new");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_EQ(
        ::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.path() + "/other.cfg").constData()),
        0);
    const FileState before = StateOf(path);
    QString error;
    ASSERT_EQ(WriteFileSafely(path, "new data", error), WriteOutcome::Written) << error.toStdString();
    EXPECT_EQ(Read(path), "new data");
    EXPECT_EQ(Read(dir.path() + "/other.cfg"), "new data");
    ExpectSameFile(before, StateOf(path));
    ExpectOnly(dir.path(), {"name.cfg", "other.cfg"});
}

// Run as root, the folder and files are made here and an ordinary user (nobody) writes them in a run of its
// own, which finds them through this variable.
const char* const kSharedFolder = "OSTREL_TEST_SHARED_FOLDER";

// A file of another owner that the user may write, in a folder the user's group may write: a new file could
// not be given that owner, so the file is written in place and keeps it. In a folder the user may not write,
// a new file cannot be made: that is a refusal, not a failure.
TEST(WriteFileSafely, OwnerOfAnotherUserStays) {
    const QString shared = qEnvironmentVariable(kSharedFolder);
    const QString theirs = shared + "/theirs/name.cfg";
    const QString closed = shared + "/closed";
    if (shared.isEmpty()) {
        if (::geteuid() != 0)
            GTEST_SKIP()
                << "runs only as root, who makes the files of another owner for an ordinary user to write";
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.path();
        ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        const gid_t nogroup = 65534; // nobody's group
        ASSERT_TRUE(QDir().mkpath(root + "/theirs"));
        ASSERT_TRUE(QDir().mkpath(root + "/closed"));
        ASSERT_EQ(::chown(QFile::encodeName(root + "/theirs").constData(), 0, nogroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(root + "/theirs").constData(), 0775), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(root + "/closed").constData(), 0755), 0);
        const QString file = root + "/theirs/name.cfg";
        Write(file, "old contents");
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, nogroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
        const FileState before = StateOf(file);
        qputenv(kSharedFolder, QFile::encodeName(root));
        std::string why;
        const test::AsUser as = test::RunAsOrdinaryUser(why);
        qunsetenv(kSharedFolder);
        if (as == test::AsUser::Unavailable) GTEST_SKIP() << why;
        EXPECT_EQ(Read(file), "new data");
        ExpectSameFile(before, StateOf(file));
        ExpectOnly(root + "/theirs", {"name.cfg"});
        ExpectOnly(root + "/closed", {});
        return;
    }
    QString error;
    EXPECT_EQ(WriteFileSafely(theirs, "new data", error), WriteOutcome::Written) << error.toStdString();
    error.clear();
    EXPECT_EQ(WriteFileSafely(closed + "/new.cfg", "new data", error), WriteOutcome::Denied);
    EXPECT_TRUE(error.contains("no file can be made in the folder " + closed)) << error.toStdString();
}

// Runs what may block for ever or read without end; a run that does not end in time fails the whole test
// program at once, before it can exhaust the machine's memory.
template <typename Result> Result Within(const char* what, const std::function<Result()>& run) {
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    std::thread([promise, run] { promise->set_value(run()); }).detach();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s did not end within 20 seconds\n", what);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return result.get();
}

unsigned Kind(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & S_IFMT) : 0u;
}

// A file that is not a regular file is neither read nor replaced, and the reason says what it is. node is
// a device node beside it, or empty.
void ExpectNeitherReadNorReplaced(const QString& path, const QString& node, const char* reason, bool write) {
    const unsigned kind = Kind(path);
    const unsigned nodeKind = node.isEmpty() ? 0u : Kind(node);
    QByteArray data = "untouched";
    QString error;
    EXPECT_EQ(Within<ReadOutcome>("reading", [&] { return ReadWholeFile(path, data, error); }),
              ReadOutcome::NotRegular);
    EXPECT_TRUE(error.startsWith(reason)) << error.toStdString();
    EXPECT_EQ(data, "untouched");
    if (!write) return;
    error.clear();
    EXPECT_EQ(Within<WriteOutcome>("writing", [&] { return WriteFileSafely(path, "new data", error); }),
              WriteOutcome::NotRegular);
    EXPECT_TRUE(error.startsWith(reason)) << error.toStdString();
    EXPECT_EQ(Kind(path), kind);
    if (!node.isEmpty()) {
        EXPECT_EQ(Kind(node), nodeKind);
    }
    EXPECT_EQ(HiddenEntries(QFileInfo(path).absolutePath()), QStringList());
}

TEST(FilesThatAreNotRegular, NeitherReadNorReplaced) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        SCOPED_TRACE("named pipe");
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + "/pipe.cfg").constData(), 0644), 0);
        ExpectNeitherReadNorReplaced(dir.path() + "/pipe.cfg", {}, "a named pipe", true);
    }
    {
        // only read: a faulty write through this link would replace the system's /dev/zero
        SCOPED_TRACE("link to /dev/zero");
        ASSERT_TRUE(QFile::link("/dev/zero", dir.path() + "/zero.cfg"));
        ExpectNeitherReadNorReplaced(dir.path() + "/zero.cfg", {}, "a link to /dev/zero, a character device",
                                     false);
    }
}

// The node is made in the test's own folder, so a faulty write replaces no device of the system's.
TEST(FilesThatAreNotRegular, LinkToADeviceNodeAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs only as root, who alone may make a device node with mknod";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.path() + "/node";
    // a node that reads as /dev/zero does, without end
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, ::makedev(1, 5)) != 0)
        GTEST_SKIP() << "mknod cannot make a device node here: " << std::strerror(errno);
    ASSERT_TRUE(QFile::link("node", dir.path() + "/name.cfg"));
    ExpectNeitherReadNorReplaced(dir.path() + "/name.cfg", node,
                                 qPrintable("a link to " + node + ", a character device"), true);
}

TEST(FilesThatAreNotRegular, ADirectoryIsAFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray data;
    QString error;
    EXPECT_EQ(ReadWholeFile(dir.path(), data, error), ReadOutcome::Failed);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace ostrel
