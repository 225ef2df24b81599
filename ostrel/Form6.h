#pragma once
// Server dialog "IP Menu": fills one server slot.

#include "Controls.h"

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ostrel {

class TLauncher;

class TForm6 : public QWidget {
public:
    explicit TForm6(TLauncher& app);

    QLineEdit *NewIP, *PortNum;
    TTextBox* IPDesc;
    TListBox* SpecialIPMod;
    QGroupBox* Frame1;
    QRadioButton *Internet, *Modem, *IPX;
    QPushButton *OK, *Cancel;

    void OK_Click();
    void Cancel_Click();
    void IPDesc_Change();
    void SpecialIPMod_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TLauncher& App;
};

}  // namespace ostrel
