#include "Form8.h"

#include "Form1.h"
#include "LauncherModule.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

TForm8::TForm8(TLauncher& app) : App(app) {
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
    SaveButton = new QPushButton("SAVE", this);
    SaveButton->setObjectName("SaveButton");
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");

    auto* top = new QFormLayout;
    top->addRow("File:", File);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(EditBox);
    layout->addLayout(buttons);

    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButton_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
}

void TForm8::SaveButton_Click() {
    const QString path = CaselessPath(App.GameDataDir(), "autoexec.cfg");
    QString text = EditBox->toPlainText();
    text.replace('\n', "\r\n");
    QString error;
    if (!WriteWholeFile(path, GameBytes(text + "\r\n"), error)) {
        App.ShowFileError(path, error, true);  // the editor stays open, so the text is not lost
        return;
    }
    hide();
    App.Form1->show();
}

void TForm8::CancelButton_Click() {
    hide();
    App.Form1->show();
}

void TForm8::closeEvent(QCloseEvent* event) {
    event->accept();
    CancelButton_Click();
}

}  // namespace ostrel
