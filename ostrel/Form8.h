#pragma once
// Editor for the game's start-up script. A child window of the main window.

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ostrel {

class TForm1;
class TLauncher;

class TForm8 : public QDialog {
public:
    TForm8(TLauncher& app, TForm1* owner);

    QLineEdit* File;
    QPlainTextEdit* EditBox;
    QPushButton *SaveButton, *CancelButton;

    void SaveButton_Click();
    void CancelButton_Click();
    // Shows the file's path and text; the window is made wide enough for the whole path.
    void Open(const QString& path, const QString& text);

protected:
    void reject() override; // the close box and Esc

private:
    TLauncher& App;
    TForm1& Owner;
};

} // namespace ostrel
