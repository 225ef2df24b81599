#pragma once
// Setup window: quick-connect key, extra start-up lines, player, modem and serial port settings.

#include "Controls.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ostrel {

class TForm1;
class TLauncher;

class TForm3 : public QDialog {
public:
    TForm3(TLauncher& app, TForm1* owner);

    TTextBox* BindKey;
    QComboBox* AddSet;
    QGroupBox* Frame2;
    QLineEdit* PlayerName;
    QListWidget *ShirtColor, *PantColor;
    QGroupBox* Frame1;
    QComboBox* MComPort;
    QLineEdit* MIrq;
    QComboBox* Mbaud;
    QLineEdit *InitString, *HangupString, *ClrString, *DialString;
    QPushButton *ClearIPBox, *ResetToDefault, *OKButton, *CancelButton;

    void OKButton_Click();
    void CancelButton_Click();
    void ClearIPBox_Click();
    void MComPort_Click();
    void BindKey_Change();
    void AddSet_KeyPress(int keyAscii);
    void AddSet_LostFocus();
    // The start values that the main window's load gives the modem, port and player fields.
    void SetStartValues();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override; // the close box and Esc

private:
    TLauncher& App;
    TForm1& Owner;
    QString
        FKey; // the key before the last change, which a typed key that cannot work in the game gives way to
};

} // namespace ostrel
