#pragma once
// First-run window: asks for the game directory.

#include "Controls.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace ostrel {

class TForm1;
class TLauncher;

class TForm4 : public QDialog {
public:
    TForm4(TLauncher& app, TForm1* owner);

    QComboBox* DriveSelect; // the file system root and the home directory
    TDirListBox* DirSelect;
    QPushButton* Oopsy;
    QLabel* Label1;

    void DriveSelect_Change();
    void DirSelect_Change();
    void DirSelect_GotFocus();
    void Oopsy_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override; // the close box and Esc

private:
    // The drive box follows the directory list: the home directory for a directory in it, else the root.
    void ShowDriveOfPath();
    TLauncher& App;
    TForm1& Owner;
};

} // namespace ostrel
