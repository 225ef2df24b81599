#include "Form7.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

QPixmap Emblem(QColor colour) {
    QPixmap picture(64, 64);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(QPen(colour, 6));
    painter.drawEllipse(8, 8, 48, 48);
    painter.drawLine(32, 14, 32, 50);
    return picture;
}

}  // namespace

TForm7::TForm7() {
    setObjectName("Form7");
    setWindowTitle("Ostrel, by the Ostrel team");
    OKButton = new QPushButton("Ok!", this);
    OKButton->setObjectName("OKButton");
    OKButton->setVisible(false);
    OKButton->setEnabled(false);
    Text1 = new QLineEdit("0.00", this);
    Text1->setObjectName("Text1");
    Text1->setReadOnly(true);
    Picture1 = new QLabel(this);
    Picture1->setObjectName("Picture1");
    Picture1->setPixmap(Emblem(QColor(200, 120, 40)));
    Picture2 = new QLabel(this);
    Picture2->setObjectName("Picture2");
    Picture2->setPixmap(Emblem(QColor(120, 160, 60)));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Picture1);
    layout->addWidget(new QLabel("Brought to you by:", this));
    layout->addWidget(new QLabel("The Ostrel team", this));
    layout->addWidget(Text1);
    layout->addWidget(new QLabel("The ULTIMATE launcher for Quake on the Net!", this));
    layout->addWidget(new QLabel("Free to use and to pass on, as long as it is passed on whole.", this));
    layout->addWidget(new QLabel("Please Wait... This form will not appear again.", this));
    layout->addWidget(Picture2);
    layout->addWidget(OKButton);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
}

void TForm7::OKButton_Click() { hide(); }

}  // namespace ostrel
