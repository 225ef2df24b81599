#pragma once
// About window.

#include <QWidget>

class QLabel;
class QPushButton;

namespace ostrel {

class TLauncher;

class TForm2 : public QWidget {
public:
    explicit TForm2(TLauncher& app);

    QPushButton* oktoexit;
    QLabel* VersionDisplay;
    QLabel *Picture1, *Picture2, *Picture3;

    void Form_Load();
    void oktoexit_Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TLauncher& App;
};

}  // namespace ostrel
