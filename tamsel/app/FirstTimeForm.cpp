/*
 * Builds the first-start notice dialog: a read-only text box showing NoticeLines above a centred
 * OK and Cancel pair, where OK accepts the dialog and Cancel rejects it. The dialog's size is
 * fixed only after the layout is in place, so it can account for the buttons.
 */
#include "app/FirstTimeForm.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFirstTimeNoticeForm::TFirstTimeNoticeForm(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle("Important! Please read!");

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont memoFont = Memo1->font();
    // Scales the box's own font by 1.25, so a 9-point font becomes 11.25 points; the F variants
    // keep fractional sizes.
    memoFont.setPointSizeF(memoFont.pointSizeF() * 1.25);
    Memo1->setFont(memoFont);
    // Horizontal scrolling is off, so long lines wrap at the box's width instead.
    Memo1->setPlainText(NoticeLines().join('\n'));

    b_OK = new QPushButton("&OK", this);
    b_OK->setDefault(true);
    b_Cancel = new QPushButton("Cancel", this);
    connect(b_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_OK);
    buttons->addWidget(b_Cancel);
    // Stretches on both sides keep the two buttons together in the middle.
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    // Stretch factor 1 gives the text box all the height the button row does not take.
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    // A fixed-size dialog of 588 x 268, larger only when the buttons need it.
    const QSize size = QSize(588, 268).expandedTo(minimumSizeHint());
    setFixedSize(size);
    // OK is both the default button and focused, so Enter or Space right after opening accepts.
    b_OK->setFocus();
}

// Each entry becomes one line of the notice; the empty entries are the blank lines between
// paragraphs.
QStringList TFirstTimeNoticeForm::NoticeLines() {
    return {
        "This is Tamsel version 1.5.",
        "",
        "This short message will only appear once.",
        "",
        "Please make sure you have read the file tamsel15.txt",
        "",
        "This software is not totally tested. Proceed with caution.",
        "",
        "If you choose OK below, Tamsel will write some settings in your",
        "registry file. Choose Cancel if you do not wish to continue.",
        "",
        "NOTES :",
        "Even though Tamsel will allow you to create MipMap with width and",
        "heights that are multiplums of 8, it seems that Quake will only",
        "allow MipMaps that are multiplums of 16.",
        "",
        "There may be sometimes when Tamsel fails when you rename",
        "MipMap textures.",
        "",
        "Keep an eye on your GDI resources. And memory too.",
        "Tamsel uses MANY of both.",
        "Try and keep your wad files below 1MB if you have less then 32 MB of RAM.",
        "",
        "Remember to save your work frequently, using backups freely.",
        "",
        "If you find a problem, please report it on the project's issue tracker.",
        "Suggestions and comments are welcome there too.",
    };
}
