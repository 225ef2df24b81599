#pragma once
// First-run window: asks for the game directory.

#include "Controls.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace ostrel {

class TLauncher;

class TForm4 : public QWidget {
public:
    explicit TForm4(TLauncher& app);

    QComboBox* DriveSelect;  // the file system root and the home directory
    TDirListBox* DirSelect;
    QPushButton* Oopsy;
    QLabel* Label1;

    void DriveSelect_Change();
    void DirSelect_Change();
    void DirSelect_GotFocus();
    void Oopsy_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TLauncher& App;
};

}  // namespace ostrel
