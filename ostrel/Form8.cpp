#include "Form8.h"

#include "Form1.h"
#include "LauncherModule.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

TForm8::TForm8(TLauncher& app, TForm1* owner) : QDialog(owner), App(app), Owner(*owner) {
    setObjectName("Form8");
    setWindowTitle("Editor");
    File = new QLineEdit(this);
    File->setObjectName("File");
    File->setReadOnly(true);
    EditBox = new QPlainTextEdit(this);
    EditBox->setObjectName("EditBox");
    EditBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    EditBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditBox->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SaveButton = new QPushButton("SAVE", this);
    SaveButton->setObjectName("SaveButton");
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* top = new QFormLayout;
    top->addRow("File:", File);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(EditBox, 1);
    layout->addLayout(buttons);
    NoDefaultButtons(this);

    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButton_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
}

void TForm8::Open(const QString& path, const QString& text) {
    File->setText(path);
    File->setCursorPosition(0);
    EditBox->setPlainText(text);
    // 80 columns and 25 lines of the script, and room for the whole path, within the screen
    const QFontMetrics script(EditBox->font());
    const int margins = 2 * layout()->contentsMargins().left() + 40;
    int width =
        std::max(script.horizontalAdvance(QString(80, 'x')),
                 File->fontMetrics().horizontalAdvance(path) + fontMetrics().horizontalAdvance("File: "));
    QSize wanted(width + margins, script.lineSpacing() * 25 + 120);
    if (const QScreen* screen = Owner.screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(wanted.expandedTo(minimumSizeHint()));
    show();
}

void TForm8::SaveButton_Click() {
    const QString path = CaselessPath(App.GameDataDir(), "autoexec.cfg");
    // The box holds each line of the file with its line end, so it is written as it is: a file saved
    // unchanged stays as it was. Only a last line typed without one gets its line end.
    QString text = EditBox->toPlainText();
    if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
    text.replace('\n', "\r\n");
    // a file that was not written keeps the editor open, so the text is not lost
    if (App.WriteAndReport(path, GameBytes(text)) != WriteOutcome::Written) return;
    // the next write of the file starts from what was saved here, not from the fields as they were
    App.ReadSavedAutoexec();
    hide();
    Owner.show();
}

void TForm8::CancelButton_Click() {
    hide();
    Owner.show();
}

void TForm8::reject() {
    CancelButton_Click();
}

} // namespace ostrel
