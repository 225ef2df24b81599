#pragma once
// Setup window: quick-connect key, extra start-up lines, player, modem and serial port settings.

#include "Controls.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ostrel {

class TLauncher;

class TForm3 : public QWidget {
public:
    explicit TForm3(TLauncher& app);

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
    void AddSet_KeyPress(int keyAscii);
    void AddSet_LostFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TLauncher& App;
};

}  // namespace ostrel
