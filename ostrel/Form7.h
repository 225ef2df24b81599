#pragma once
// Splash window, shown once on the first run and from the About menu.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel {

class TForm7 : public QWidget {
public:
    TForm7();

    QPushButton* OKButton;
    QLineEdit* Text1;
    QLabel *Picture1, *Picture2;

    void OKButton_Click();
};

}  // namespace ostrel
