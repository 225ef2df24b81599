/*
 * Shows the About dialog: a large title, the version from kVersion, three lines of text and three
 * plain coloured squares. The layout has a fixed size. The OK button, the close box, any mouse
 * press or double click, and any key that reaches the dialog all run oktoexit_Click. That
 * procedure hides the dialog and shows the main window again.
 */
#include "Form2.h"

#include "Form1.h"
#include "LauncherFormats.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

QLabel* Picture(QWidget* parent, const char* name, QColor colour) {
    // A 48 by 48 square filled with one colour; the label takes the pixmap's size.
    QPixmap pixmap(48, 48);
    pixmap.fill(colour);
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(pixmap);
    return label;
}

} // namespace

TForm2::TForm2(TForm1* owner) : QDialog(owner), Owner(*owner) {
    setObjectName("Form2");
    setWindowTitle("About");
    oktoexit = new QPushButton("OK", this);
    oktoexit->setObjectName("oktoexit");
    VersionDisplay = new QLabel(this);
    VersionDisplay->setObjectName("VersionDisplay");
    Picture1 = Picture(this, "Picture1", QColor(140, 60, 20));
    Picture2 = Picture(this, "Picture2", QColor(60, 90, 30));
    Picture3 = Picture(this, "Picture3", QColor(40, 40, 90));

    auto* title = new QLabel("OSTREL!", this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    title->setFont(big);
    auto* version = new QHBoxLayout;
    version->addWidget(new QLabel("Version", this));
    version->addWidget(VersionDisplay);
    version->addStretch(1);
    auto* heading = new QVBoxLayout;
    heading->addWidget(title);
    heading->addLayout(version);
    auto* top = new QHBoxLayout;
    top->addWidget(Picture1);
    top->addLayout(heading, 1);
    top->addWidget(Picture2);
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel("A launcher for Quake, written by the Ostrel team.", this));
    texts->addWidget(new QLabel("All rights reserved by its authors.", this));
    texts->addWidget(new QLabel("Write to the Ostrel team through the project's issue list.", this));
    auto* middle = new QHBoxLayout;
    middle->addWidget(Picture3, 0, Qt::AlignTop);
    middle->addLayout(texts, 1);
    middle->addSpacing(Picture2->sizeHint().width()); // the texts keep off the right edge as off the left
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(oktoexit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(oktoexit, &QPushButton::clicked, this, [this] { oktoexit_Click(); });
    // Run here so the version is filled in before the dialog is first shown.
    Form_Load();
}

void TForm2::Form_Load() {
    VersionDisplay->setText(kVersion);
}

void TForm2::oktoexit_Click() {
    hide();
    Owner.show();
}

// Any press that no child widget takes, on a label or on the background, closes the dialog.
void TForm2::mousePressEvent(QMouseEvent*) {
    oktoexit_Click();
}

void TForm2::mouseDoubleClickEvent(QMouseEvent*) {
    oktoexit_Click();
}

// Every key that reaches the dialog closes it; QDialog's own key handling never runs.
void TForm2::keyPressEvent(QKeyEvent*) {
    oktoexit_Click();
}

void TForm2::reject() {
    oktoexit_Click();
}

} // namespace ostrel
