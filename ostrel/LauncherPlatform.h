#pragma once
// What the launcher needs from its platform: message boxes, the blocking wait, starting a program,
// ending the run, the settings directory and file access with names matched as the old platform did.
// The waits, boxes, start and end are seams that tests replace.

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QFile;
class QWidget;

namespace ostrel {

struct MessageRequest {
    QWidget* Owner = nullptr; // the window the box opens over
    QString Text;
    QString Caption;
    QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
};

struct LauncherSeams {
    // Blocks the only thread while the given window stays on screen.
    std::function<void(QWidget* shown, int milliseconds)> Wait;
    std::function<QMessageBox::StandardButton(const MessageRequest&)> Message;
    // Starts a program detached, without a shell; false and a reason when it cannot be started.
    std::function<bool(const QString& program, const QStringList& args, const QString& directory,
                       QString& error)>
        Start;
    std::function<void()> End;
};
LauncherSeams DefaultSeams();

// $XDG_CONFIG_HOME/ostrel, or ~/.config/ostrel when the variable is unset or not absolute.
QString SettingsDirectory();
QString JoinPath(const QString& directory, const QString& name);
// The entry of the directory whose name equals name without regard to case (an exact match first);
// the empty text when there is none.
QString FindCaseless(const QString& directory, const QString& name);
// Path of name in directory, spelt as on disk when such an entry exists.
QString CaselessPath(const QString& directory, const QString& name);

// A file that is not a regular file (a named pipe, a device, a symbolic link to either) is neither read nor
// replaced: reading it could block for ever or never end, and renaming a file over it would replace a
// device node. Its reason then tells what it is ("a named pipe", "a link to /dev/zero, a character
// device"). A directory is a failure.
enum class ReadOutcome { Read, NotRegular, Failed };
// Reads the whole file without ever waiting on it; the reason is set unless it was read.
ReadOutcome ReadWholeFile(const QString& path, QByteArray& data, QString& error);
// Opens a regular file for reading in the same way, never waiting on it; false for anything else.
bool OpenRegularFile(const QString& path, QFile& file);
enum class WriteOutcome { Written, ReadOnly, Denied, NotRegular, Failed };
// The one way the launcher writes a file. A file whose permission bits let the user not write it, or let
// nobody write it (so root too leaves it alone), is refused as ReadOnly and left alone; a file that cannot be
// made or replaced for want of permission in its folder (or on a read-only file system) is refused as Denied
// and left alone too. A symbolic link is written through to the file it names. The data goes to a new
// temporary file beside that file under a fresh hidden name (".name.XXXXXX"; no existing file is touched), is
// synced, given the old file's owner and permission bits and renamed over it, so a failure never leaves the
// file half-written. A file with other hard links, or one whose owner or group cannot be given to a new file,
// is rewritten in place instead, behind a synced backup beside it (".name.old.XXXXXX") that goes once the new
// contents are synced; a failure that leaves the backup names it. A file that is not a regular file is
// refused as NotRegular and left alone. The reason is set unless the file was written.
WriteOutcome WriteFileSafely(const QString& path, const QByteArray& data, QString& error);

} // namespace ostrel
