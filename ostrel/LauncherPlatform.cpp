#include "LauncherPlatform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ostrel {

LauncherSeams DefaultSeams() {
    LauncherSeams seams;
    seams.Wait = [](QWidget* shown, int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        // let the window reach the screen, but run no handler of the user's input meanwhile; the window
        // system maps a new window a little later, and what is painted before that is never seen
        if (shown) {
            while (shown->windowHandle() && !shown->windowHandle()->isExposed() && clock.elapsed() < 2000) {
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            shown->repaint();
        }
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const qint64 left = milliseconds - clock.elapsed();
        if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
    };
    seams.Message = [](const MessageRequest& request) {
        QMessageBox box(request.Icon, request.Caption, request.Text, request.Buttons, request.Owner);
        if (request.Default != QMessageBox::NoButton) box.setDefaultButton(request.Default);
        return QMessageBox::StandardButton(box.exec());
    };
    seams.Start = [](const QString& program, const QStringList& args, const QString& directory,
                     QString& error) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(args);
        process.setWorkingDirectory(directory);
        if (process.startDetached()) return true;
        error = process.errorString();
        return false;
    };
    seams.End = [] { QApplication::exit(0); };
    return seams;
}

QString SettingsDirectory() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = JoinPath(QDir::homePath(), ".config");
    return JoinPath(base, "ostrel");
}

QString JoinPath(const QString& directory, const QString& name) {
    if (directory.isEmpty() || directory.endsWith('/')) return directory + name;
    return directory + '/' + name;
}

QString FindCaseless(const QString& directory, const QString& name) {
    const QDir dir(directory.isEmpty() ? QString("/") : directory);
    if (QFileInfo::exists(dir.filePath(name))) return name;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
    return {};
}

QString CaselessPath(const QString& directory, const QString& name) {
    const QString found = FindCaseless(directory, name);
    return JoinPath(directory, found.isEmpty() ? name : found);
}

namespace {

QString SystemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray DirectoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// The file that path names once its symbolic links are followed; a link to nothing names the file it would
// make. False and the error code for a loop of links or a link that cannot be read.
bool FollowLinks(QByteArray& path, int& code) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) {
            if (errno == ENOENT) return true;
            code = errno;
            return false;
        }
        if (!S_ISLNK(info.st_mode)) return true;
        QByteArray target(4096, '\0');
        ssize_t length = 0;
        while ((length = ::readlink(path.constData(), target.data(), size_t(target.size()))) == target.size())
            target.resize(target.size() * 2);
        if (length < 0) {
            code = errno;
            return false;
        }
        target.truncate(length);
        if (!target.startsWith('/') && path.contains('/')) target = DirectoryOf(path) + '/' + target;
        path = target;
    }
    code = ELOOP;
    return false;
}

QString KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// A directory is a failure; anything else that is not a regular file is named, with the file a link leads
// to.
template <typename Outcome> Outcome NotRegular(const QByteArray& path, mode_t mode, QString& error) {
    if (S_ISDIR(mode)) {
        error = SystemError(EISDIR);
        return Outcome::Failed;
    }
    QByteArray target = path;
    int code = 0;
    error = KindOf(mode);
    if (FollowLinks(target, code) && target != path)
        error = "a link to " + QFile::decodeName(target) + ", " + error;
    return Outcome::NotRegular;
}

// Makes a new file beside path under a fresh hidden name (".config.cfg.XXXXXX"), which no file of the user's
// can have: an existing file is never opened or removed. Unlike mkstemp the file gets the mode a new file
// gets (0666 less the umask). The name is set on success; -1 with errno otherwise.
int MakeTemporaryBeside(const QByteArray& path, QByteArray& temporary) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray stem = path.left(slash + 1) + '.' + path.mid(slash + 1) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = stem;
        for (int i = 0; i < 6; ++i)
            name.append(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary = name;
            return fd;
        }
        if (errno != EEXIST) {
            temporary = stem + "XXXXXX";
            return -1;
        }
    }
    temporary = stem + "XXXXXX";
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, const QByteArray& data) {
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// What the user may not do here: make or replace a file in a folder of another user's, or write to a
// read-only file system.
bool PermissionDenied(int code) {
    return code == EACCES || code == EPERM || code == EROFS;
}

QString NoFileMadeIn(const QByteArray& directory, int code) {
    return "no file can be made in the folder " + QFile::decodeName(directory) + ": " + SystemError(code);
}

void SyncDirectory(const QByteArray& directory) {
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool ReadAllFrom(int fd, QByteArray& data) {
    data.clear();
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        data.append(buffer, got);
        at += got;
    }
}

// The whole of data as the file's contents, synced.
bool ReplaceContents(int fd, const QByteArray& data) {
    return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, data) && ::ftruncate(fd, off_t(data.size())) == 0 &&
           ::fsync(fd) == 0;
}

// Writes data into the file itself, so that its other names see it and its owner, group and mode stay. Its
// old contents go first to a synced backup beside it, which goes once the new contents are synced; when
// they cannot be written the old ones are put back, and when even that fails the backup stays and the
// reason names it.
WriteOutcome RewriteInPlace(const QByteArray& target, const struct stat& old, const QByteArray& data,
                            QString& error) {
    const int fd = ::open(target.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        error = SystemError(code);
        return PermissionDenied(code) ? WriteOutcome::Denied : WriteOutcome::Failed;
    }
    struct stat now {};
    QByteArray before;
    if (::fstat(fd, &now) != 0 || !ReadAllFrom(fd, before)) {
        error = SystemError(errno);
        ::close(fd);
        return WriteOutcome::Failed;
    }
    if (now.st_dev != old.st_dev || now.st_ino != old.st_ino || !S_ISREG(now.st_mode)) {
        ::close(fd);
        error = "it was replaced by another file while it was written";
        return WriteOutcome::Failed;
    }
    const QByteArray directory = DirectoryOf(target);
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray backup = directory + "/." + target.mid(slash + 1) + ".old.XXXXXX";
    const int kept = ::mkostemp(backup.data(), O_CLOEXEC);
    if (kept < 0) {
        const int code = errno;
        ::close(fd);
        error = PermissionDenied(code) ? NoFileMadeIn(directory, code)
                                       : "its backup cannot be made: " + SystemError(code);
        return PermissionDenied(code) ? WriteOutcome::Denied : WriteOutcome::Failed;
    }
    const bool backedUp = WriteAll(kept, before) && ::fsync(kept) == 0;
    int code = errno;
    ::close(kept);
    if (!backedUp) {
        ::unlink(backup.constData());
        ::close(fd);
        error = "its backup cannot be written: " + SystemError(code);
        return WriteOutcome::Failed;
    }
    SyncDirectory(directory);

    bool written = ReplaceContents(fd, data);
    code = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written) {
        error = SystemError(code);
        const int again = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        const bool restored = again >= 0 && ReplaceContents(again, before);
        if (again >= 0) ::close(again);
        if (!restored) {
            error += "; its old contents are kept in " + QFile::decodeName(backup);
            return WriteOutcome::Failed;
        }
    }
    ::unlink(backup.constData());
    SyncDirectory(directory);
    return written ? WriteOutcome::Written : WriteOutcome::Failed;
}

} // namespace

ReadOutcome ReadWholeFile(const QString& path, QByteArray& data, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // what the name leads to is known before it is opened: opening a named pipe waits for a writer, and
    // opening some devices does something
    if (::stat(name.constData(), &info) != 0) {
        error = SystemError(errno);
        return ReadOutcome::Failed;
    }
    if (!S_ISREG(info.st_mode)) return NotRegular<ReadOutcome>(name, info.st_mode, error);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError(errno);
        return ReadOutcome::Failed;
    }
    // the name may lead elsewhere by now
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = errno;
        ::close(fd);
        if (S_ISREG(info.st_mode)) {
            error = SystemError(code);
            return ReadOutcome::Failed;
        }
        return NotRegular<ReadOutcome>(name, info.st_mode, error);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return ReadOutcome::Failed;
    }
    data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return ReadOutcome::Failed;
    }
    return ReadOutcome::Read;
}

bool OpenRegularFile(const QString& path, QFile& file) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

WriteOutcome WriteFileSafely(const QString& path, const QByteArray& data, QString& error) {
    QByteArray target = QFile::encodeName(path);
    int code = 0;
    if (!FollowLinks(target, code)) {
        error = SystemError(code);
        return WriteOutcome::Failed;
    }
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            return NotRegular<WriteOutcome>(QFile::encodeName(path), old.st_mode, error);
        // the user makes a file read-only to keep the launcher out of it; root may write anything, so the
        // bits decide, not whether the write would succeed
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            error = SystemError(EACCES);
            return WriteOutcome::ReadOnly;
        }
        if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
            code = errno;
            error = SystemError(code);
            return PermissionDenied(code) ? WriteOutcome::ReadOnly : WriteOutcome::Failed;
        }
        // a new file would split the file from its other names
        if (old.st_nlink > 1) return RewriteInPlace(target, old, data, error);
    }
    QByteArray temporary;
    const int fd = MakeTemporaryBeside(target, temporary);
    if (fd < 0) {
        code = errno;
        if (PermissionDenied(code)) {
            error = NoFileMadeIn(DirectoryOf(target), code);
            return WriteOutcome::Denied;
        }
        error =
            "The temporary file " + QFile::decodeName(temporary) + " cannot be made: " + SystemError(code);
        return WriteOutcome::Failed;
    }
    bool ok = WriteAll(fd, data);
    if (ok && exists) {
        // a new file that cannot be given the old one's owner and group would change hands: the file is
        // written in place instead
        struct stat made {};
        ok = ::fstat(fd, &made) == 0;
        if (ok && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            ::close(fd);
            ::unlink(temporary.constData());
            return RewriteInPlace(target, old, data, error);
        }
        // after the owner: a change of owner clears the set-id bits that the mode then restores
        ok = ok && ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        error = SystemError(code);
        return WriteOutcome::Failed;
    }
    // the rename itself reaches the disk with its directory
    SyncDirectory(DirectoryOf(target));
    return WriteOutcome::Written;
}

} // namespace ostrel
