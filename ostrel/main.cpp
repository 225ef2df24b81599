#include "LauncherModule.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // the main window hides itself while a dialog is open; the run ends only through the launcher's own ends
    QApplication::setQuitOnLastWindowClosed(false);
    ostrel::TLauncher launcher;
    launcher.Start();
    return QApplication::exec();
}
