/*
 * Splash and About window, shown from the main window. Emblem draws the two side pictures in
 * different colours. ShowVersion writes the version into the read-only text and shows the window,
 * either with its Ok! button or without it. Without the button, Esc and the close box do nothing,
 * so the window goes away only when code hides it. With the button, Ok!, Esc and the close box all
 * hide it.
 */
#include "Form7.h"

#include "LauncherFormats.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Draws a 64×64 black square with a 6-pixel ring in the 8–56 box and a vertical stroke from y 14
// to 50 down the middle, in the given colour.
QPixmap Emblem(QColor colour) {
    QPixmap picture(64, 64);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(QPen(colour, 6));
    painter.drawEllipse(8, 8, 48, 48);
    painter.drawLine(32, 14, 32, 50);
    return picture;
}

} // namespace

TForm7::TForm7(QWidget* owner) : QDialog(owner) {
    setObjectName("Form7");
    setWindowTitle("Ostrel, by the Ostrel team");
    OKButton = new QPushButton("Ok!", this);
    OKButton->setObjectName("OKButton");
    // The button starts hidden and disabled; ShowVersion sets both to match its argument each time
    // the window is shown.
    OKButton->setVisible(false);
    OKButton->setEnabled(false);
    Text1 = new QLineEdit("0.00", this);
    Text1->setObjectName("Text1");
    Text1->setReadOnly(true);
    // a text box by name, but nothing to type into: no frame, no focus, the window's own background
    Text1->setFrame(false);
    Text1->setFocusPolicy(Qt::NoFocus);
    Text1->setAlignment(Qt::AlignCenter);
    Text1->setStyleSheet("QLineEdit { background: transparent; }");
    QFont large = Text1->font();
    // The text is 1.5 times the default size and bold, so a 10-point font becomes 15 points.
    large.setPointSizeF(large.pointSizeF() * 1.5);
    large.setBold(true);
    Text1->setFont(large);
    Picture1 = new QLabel(this);
    Picture1->setObjectName("Picture1");
    Picture1->setPixmap(Emblem(QColor(200, 120, 40)));
    Picture2 = new QLabel(this);
    Picture2->setObjectName("Picture2");
    Picture2->setPixmap(Emblem(QColor(120, 160, 60)));

    // Each centred label is a child of the dialog and wraps at the dialog's width.
    const auto centred = [this](const char* text) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    };
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(Picture1);
    auto* credit = new QVBoxLayout;
    credit->addWidget(centred("Brought to you by:"));
    credit->addWidget(centred("The Ostrel team"));
    credit->addWidget(Text1);
    pictures->addLayout(credit, 1);
    pictures->addWidget(Picture2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pictures);
    layout->addWidget(centred("The ULTIMATE launcher for Quake on the Net!"));
    layout->addWidget(centred("Free to use and to pass on, as long as it is passed on whole."));
    layout->addWidget(centred("Please Wait... This form will not appear again."));
    layout->addWidget(OKButton, 0, Qt::AlignCenter);
    // With autoDefault off, Enter does not press Ok! unless the button has focus.
    OKButton->setAutoDefault(false);
    // Only the width is fixed, at the layout's preferred width plus 40; the height still follows
    // the wrapped labels.
    setFixedWidth(sizeHint().width() + 40);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
}

void TForm7::OKButton_Click() {
    hide();
}

void TForm7::ShowVersion(bool withButton) {
    OKButton->setVisible(withButton);
    OKButton->setEnabled(withButton);
    Text1->setText(kVersion);
    show();
}

void TForm7::reject() {
    // Esc and the close box: only the splash shown from the menu goes away by hand
    if (OKButton->isVisible()) hide();
}

} // namespace ostrel
