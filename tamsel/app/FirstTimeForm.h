#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// The notice shown on the first start: OK lets the program write its settings, Cancel (or closing the
// window) ends it without writing anything.
class TFirstTimeNoticeForm : public QDialog {
    Q_OBJECT

public:
    explicit TFirstTimeNoticeForm(QWidget* Parent = nullptr);

    // The notice's text, line by line.
    static QStringList NoticeLines();

    QPlainTextEdit* Memo1;
    QPushButton* b_OK;
    QPushButton* b_Cancel;
};
