/*
 * First-run dialog that asks where the game is installed and keeps the launcher closed until it
 * has that directory. The drive box puts the directory list at the file system root or the home
 * directory, and each move in the list sets the drive box back to match. DirSelect_Change accepts
 * a directory only when it holds the game's program file or its data folder, matched without
 * regard to case. It then stores the path in App, writes the launcher files, reads the configs and
 * launcher files back, and shows the main window. The button, the close box and Esc all end the
 * program.
 */
#include "Form4.h"

#include "Form1.h"
#include "LauncherModule.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostrel {

TForm4::TForm4(TLauncher& app, TForm1* owner) : QDialog(owner), App(app), Owner(*owner) {
    setObjectName("Form4");
    setWindowTitle("Please Enter Quake Directory");
    Label1 = new QLabel(
        "Thank you for trying Ostrel, the game launcher made by its team.\n"
        "In order to use this program,\n"
        "it needs to know where Quake is installed. Please DOUBLE CLICK the directory where Quake is installed...",
        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    DriveSelect = new QComboBox(this);
    DriveSelect->setObjectName("DriveSelect");
    DriveSelect->addItems({QDir::rootPath(), QDir::homePath()});
    // The index is set before the connection below is made, so building the dialog sends no
    // DriveSelect_Change; the list starts at the home directory to match.
    DriveSelect->setCurrentIndex(1);
    DirSelect = new TDirListBox(QDir::homePath(), this);
    DirSelect->setObjectName("DirSelect");
    Oopsy = new QPushButton("OOPS! I dont have Quake!", this);
    Oopsy->setObjectName("Oopsy");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(DriveSelect);
    layout->addWidget(DirSelect, 1);
    layout->addWidget(Oopsy, 0, Qt::AlignRight);
    NoDefaultButtons(this);
    resize(480, 420);

    connect(DriveSelect, &QComboBox::currentIndexChanged, this, [this] { DriveSelect_Change(); });
    // The drive box is set before the directory is checked, so it already shows the right choice
    // if the directory is accepted and the dialog hides.
    DirSelect->Change = [this] {
        ShowDriveOfPath();
        DirSelect_Change();
    };
    connect(Oopsy, &QPushButton::clicked, this, [this] { Oopsy_Click(); });
    DirSelect->installEventFilter(this);
}

// Focus on the directory list calls DirSelect_GotFocus; the event still goes on to the base
// filter, so nothing is swallowed.
bool TForm4::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DirSelect && event->type() == QEvent::FocusIn) DirSelect_GotFocus();
    return QDialog::eventFilter(watched, event);
}

void TForm4::reject() {
    Oopsy_Click();
}

void TForm4::ShowDriveOfPath() {
    const QString path = DirSelect->Path();
    const QString home = QDir::homePath();
    // The trailing slash keeps a sibling from counting as home: with home "/home/al", the path
    // "/home/alice" fails "/home/al/" and picks the root.
    const bool inHome = path == home || path.startsWith(home.endsWith('/') ? home : home + '/');
    const QSignalBlocker quiet(DriveSelect); // showing where the list is moves nothing
    DriveSelect->setCurrentIndex(inHome ? 1 : 0);
}

void TForm4::DriveSelect_Change() {
    DirSelect->SetPath(DriveSelect->currentText());
}

void TForm4::DirSelect_Change() {
    const QString path = DirSelect->Path();
    const QString program = FindCaseless(path, "quake.exe");
    const QString gameData = FindCaseless(path, "id1");
    // FindCaseless gives an empty name when nothing matches, so both tests check for that before
    // building a path.
    const bool accepted = (!program.isEmpty() && QFileInfo(JoinPath(path, program)).isFile()) ||
                          (!gameData.isEmpty() && QFileInfo(JoinPath(path, gameData)).isDir());
    // A directory without the game leaves the dialog open and says nothing; the user goes on
    // looking.
    if (!accepted) return;
    // the settings file holds the directory as a quoted text, which a double quote would end early: it would
    // read back cut short, as a directory that has gone
    if (path.contains(u'"')) {
        App.ShowError(
            "The game directory " + path +
                " cannot be used: its path holds the character \" (a double quote), which the "
                "launcher's settings file cannot keep in it. Rename the directory, or choose another.",
            QMessageBox::Warning);
        return;
    }
    // QuakeDir must be set before WriteLauncherFiles so the settings file records it, and the
    // reads come after that write.
    App.QuakeDir = path;
    hide();
    App.WriteLauncherFiles();
    App.ReadGameConfigs();
    App.ReadLauncherFiles();
    Owner.show();
}

// Files of older versions lay in system folders that this platform does not have; there is nothing to remove.
void TForm4::DirSelect_GotFocus() {}

void TForm4::Oopsy_Click() {
    hide();
    App.EndProgram();
}

} // namespace ostrel
