#pragma once
// Server dialog "IP Menu": fills one server slot. A child window of the main window.

#include "Controls.h"
#include "LauncherFormats.h"

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ostrel {

class TForm1;

class TForm6 : public QDialog {
public:
    explicit TForm6(TForm1* owner);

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

    // Empties the address and description, sets the port to 26000 and shows the dialog.
    void OpenEmpty();
    // Shows the fields of a used slot, or those of a free one.
    void ShowSlot(const ServerRecord& slot);
    void ShowFreeSlot();
    // Ticks the option button of a connection type, none for a type without one (a single player's).
    void ShowConnType(int type);

protected:
    void reject() override; // the close box and Esc

private:
    TForm1& Owner;
};

} // namespace ostrel
