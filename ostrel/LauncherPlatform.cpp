#include "LauncherPlatform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace ostrel {

LauncherSeams DefaultSeams() {
    LauncherSeams seams;
    seams.Wait = [](QWidget* shown, int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        // let the window reach the screen, but run no handler of the user's input meanwhile; the window system
        // maps a new window a little later, and what is painted before that is never seen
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
        QMessageBox box(request.Icon, request.Caption, request.Text, request.Buttons);
        if (request.Default != QMessageBox::NoButton) box.setDefaultButton(request.Default);
        return QMessageBox::StandardButton(box.exec());
    };
    seams.Start = [](const QString& program, const QStringList& args, const QString& directory, QString& error) {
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
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
    return {};
}

QString CaselessPath(const QString& directory, const QString& name) {
    const QString found = FindCaseless(directory, name);
    return JoinPath(directory, found.isEmpty() ? name : found);
}

bool ReadWholeFile(const QString& path, QByteArray& data, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool WriteWholeFile(const QString& path, const QByteArray& data, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool ReplaceFile(const QString& from, const QString& to, QString& error) {
    // rename() puts the new file in place in one step: the old one is never gone without it
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

}  // namespace ostrel
