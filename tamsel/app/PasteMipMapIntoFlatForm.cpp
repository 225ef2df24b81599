#include "app/PasteMipMapIntoFlatForm.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormMipMapIntoFlat::TFormMipMapIntoFlat(QWidget* Owner) : QDialog(Owner) {
    setObjectName("FormMipMapIntoFlat");
    setWindowTitle("Select action...");

    GroupBox1 = new QGroupBox("Please select action", this);
    rb_ReplaceCurrentGraphic = new QRadioButton("Replace current graphic", GroupBox1);
    rb_ReplaceCurrentGraphic->setObjectName("rb_ReplaceCurrentGraphic");
    rb_ReplaceCurrentGraphic->setToolTip("Replaces the current MipMap graphic with the MipMap");
    rb_ReplaceCurrentGraphic->setChecked(true);
    rb_CreateFlat = new QRadioButton("Create Flat graphic from...", GroupBox1);
    rb_CreateFlat->setObjectName("rb_CreateFlat");
    rb_CreateFlat->setToolTip("Create a Flat graphic from one of the submips");

    gb_SelectSubmips = new QGroupBox(GroupBox1);
    gb_SelectSubmips->setObjectName("gb_SelectSubmips");
    auto* levels = new QVBoxLayout(gb_SelectSubmips);
    for (int k = 1; k <= 4; ++k) {
        QRadioButton* button = new QRadioButton(QString("submip %1").arg(k), gb_SelectSubmips);
        button->setObjectName(QString("rb_submip%1").arg(k));
        button->setEnabled(false);
        connect(button, &QRadioButton::clicked, this, [this, k] { rb_submip1Click(k); });
        levels->addWidget(button);
        rb_submip[static_cast<std::size_t>(k - 1)] = button;
    }
    rb_submip[0]->setChecked(true);
    QSizePolicy keep = gb_SelectSubmips->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    gb_SelectSubmips->setSizePolicy(keep);
    gb_SelectSubmips->hide();

    auto* actions = new QVBoxLayout;
    actions->addWidget(rb_ReplaceCurrentGraphic);
    actions->addWidget(rb_CreateFlat);
    actions->addStretch();
    auto* group = new QHBoxLayout(GroupBox1);
    group->addLayout(actions, 1);
    group->addWidget(gb_SelectSubmips);

    bt_OK = new QPushButton("&OK", this);
    bt_OK->setObjectName("bt_OK");
    bt_OK->setDefault(true);
    bt_Cancel = new QPushButton("Cancel", this);
    bt_Cancel->setObjectName("bt_Cancel");
    connect(bt_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bt_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bt_OK);
    buttons->addWidget(bt_Cancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addLayout(buttons);
    setMinimumWidth(402);

    connect(rb_ReplaceCurrentGraphic, &QRadioButton::clicked, this,
            &TFormMipMapIntoFlat::rb_ReplaceCurrentGraphicClick);
    connect(rb_CreateFlat, &QRadioButton::clicked, this, &TFormMipMapIntoFlat::rb_CreateFlatClick);
}

void TFormMipMapIntoFlat::ShowLevelGroup(bool Visible) {
    if (Visible == !gb_SelectSubmips->isHidden()) return;
    gb_SelectSubmips->setVisible(Visible);
    for (QRadioButton* button : rb_submip) button->setEnabled(Visible);
}

void TFormMipMapIntoFlat::rb_ReplaceCurrentGraphicClick() {
    ShowLevelGroup(false);
    SelectedAction = 1;
}

void TFormMipMapIntoFlat::rb_CreateFlatClick() {
    ShowLevelGroup(true);
    SelectedAction = 2;
}

void TFormMipMapIntoFlat::rb_submip1Click(int Tag) {
    SelectedLevel = Tag;
}
