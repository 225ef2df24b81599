#include "Form2.h"

#include "Form1.h"
#include "LauncherModule.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

QLabel* Picture(QWidget* parent, const char* name, QColor colour) {
    QPixmap pixmap(48, 48);
    pixmap.fill(colour);
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(pixmap);
    return label;
}

}  // namespace

TForm2::TForm2(TLauncher& app) : App(app) {
    setObjectName("Form2");
    setWindowTitle("About");
    oktoexit = new QPushButton("OK", this);
    oktoexit->setObjectName("oktoexit");
    VersionDisplay = new QLabel(this);
    VersionDisplay->setObjectName("VersionDisplay");
    Picture1 = Picture(this, "Picture1", QColor(140, 60, 20));
    Picture2 = Picture(this, "Picture2", QColor(60, 90, 30));
    Picture3 = Picture(this, "Picture3", QColor(40, 40, 90));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Picture1);
    layout->addWidget(new QLabel("OSTREL!", this));
    layout->addWidget(new QLabel("Version", this));
    layout->addWidget(VersionDisplay);
    layout->addWidget(Picture2);
    layout->addWidget(new QLabel("A launcher for Quake, written by the Ostrel team.", this));
    layout->addWidget(new QLabel("All rights reserved by its authors.", this));
    layout->addWidget(new QLabel("Write to the Ostrel team through the project's issue list.", this));
    layout->addWidget(Picture3);
    layout->addWidget(oktoexit);

    connect(oktoexit, &QPushButton::clicked, this, [this] { oktoexit_Click(); });
    Form_Load();
}

void TForm2::Form_Load() { VersionDisplay->setText(kVersion); }

void TForm2::oktoexit_Click() {
    hide();
    App.Form1->show();
}

void TForm2::mousePressEvent(QMouseEvent*) { oktoexit_Click(); }

void TForm2::mouseDoubleClickEvent(QMouseEvent*) { oktoexit_Click(); }

void TForm2::keyPressEvent(QKeyEvent*) { oktoexit_Click(); }

void TForm2::closeEvent(QCloseEvent* event) {
    event->accept();
    oktoexit_Click();
}

}  // namespace ostrel
