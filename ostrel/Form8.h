#pragma once
// Editor for the game's start-up script.

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ostrel {

class TLauncher;

class TForm8 : public QWidget {
public:
    explicit TForm8(TLauncher& app);

    QLineEdit* File;
    QPlainTextEdit* EditBox;
    QPushButton *SaveButton, *CancelButton;

    void SaveButton_Click();
    void CancelButton_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TLauncher& App;
};

}  // namespace ostrel
