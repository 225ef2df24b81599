#pragma once
// Splash window, shown once on the first run and from the About menu. A child window of the main window.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel {

class TForm7 : public QDialog {
public:
    explicit TForm7(QWidget* owner);

    QPushButton* OKButton;
    QLineEdit* Text1; // the version, shown as plain text
    QLabel *Picture1, *Picture2;

    void OKButton_Click();
    // Puts the version into Text1 and shows the window, with its Ok! button or, on the first run, without.
    void ShowVersion(bool withButton);

protected:
    void reject() override;
};

} // namespace ostrel
