/*
 * Builds the choice dialog for a mip texture arriving in a picture editor and records what the
 * user picks. The constructor makes the two action buttons and the four level buttons, hands them
 * to the shared layout helpers, and connects each click to a handler. The handlers only store the
 * choice in SelectedAction and SelectedLevel. Picking an action also shows or hides the level
 * group, so the level buttons can be used only while "Create Flat graphic from..." is chosen.
 */
#include "app/PasteMipMapIntoFlatForm.h"
#include "app/SelectActionLayout.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>

#include <cstddef>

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

    gb_SelectSubmips = MakeSubmipGroup(*GroupBox1, rb_submip);
    // Each level button passes its own number k (1 to 4) to rb_submip1Click; the lambda captures k
    // by value, so the button at index 2 reports level 3.
    for (int k = 1; k <= 4; ++k)
        connect(rb_submip[static_cast<std::size_t>(k - 1)], &QRadioButton::clicked, this,
                [this, k] { rb_submip1Click(k); });
    // Level 1 starts checked, matching SelectedLevel's starting value of 1.
    rb_submip[0]->setChecked(true);
    LayOutSelectAction(*this, *GroupBox1, {rb_ReplaceCurrentGraphic, rb_CreateFlat}, *gb_SelectSubmips, bt_OK,
                       bt_Cancel, QSize(402, 120));

    connect(rb_ReplaceCurrentGraphic, &QRadioButton::clicked, this,
            &TFormMipMapIntoFlat::rb_ReplaceCurrentGraphicClick);
    connect(rb_CreateFlat, &QRadioButton::clicked, this, &TFormMipMapIntoFlat::rb_CreateFlatClick);
}

void TFormMipMapIntoFlat::ShowLevelGroup(bool Visible) {
    // Returns early when the group is already shown or hidden as asked, so clicking the same
    // action again changes nothing.
    if (Visible == !gb_SelectSubmips->isHidden()) return;
    gb_SelectSubmips->setVisible(Visible);
    for (QRadioButton* button : rb_submip)
        button->setEnabled(Visible);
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
