#pragma once
// About window. A child window of the main window.

#include <QDialog>

class QLabel;
class QPushButton;

namespace ostrel {

class TForm1;

class TForm2 : public QDialog {
public:
    explicit TForm2(TForm1* owner);

    QPushButton* oktoexit;
    QLabel* VersionDisplay;
    QLabel *Picture1, *Picture2, *Picture3;

    void Form_Load();
    void oktoexit_Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override; // the close box

private:
    TForm1& Owner;
};

} // namespace ostrel
