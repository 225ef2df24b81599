/*
 * Provides the dialog that asks what to do when a flat or bitmap is pasted onto a mip texture:
 * replace the texture, paste into a level of the same size, or create a mip texture with it as a
 * chosen level. Two free functions work out which levels a picture size allows and which level a
 * picture's size matches. SetPictureSize enables the level buttons and the create choice, and
 * SetPasteIntoLevel enables the paste choice. The result is read from SelectedAction (1 replace, 2
 * paste, 3 create) and SelectedLevel. While the level group is hidden, the level buttons are
 * disabled and their enabled states are kept in SavedLevelEnabled.
 */
#include "app/PasteFlatIntoMipMapForm.h"
#include "app/SelectActionLayout.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>

#include <cstddef>

// Example: for Size 24, 24 % 16 is 8, so level 1 is refused, while 24 % 8, 24 % 4 and 24 % 2 are
// all 0, giving {false, true, true, true}. A Size of 0 allows every level.
std::array<bool, 4> LevelsForPictureSize(std::int32_t Size) {
    std::array<bool, 4> allowed{};
    // Size × 2^(k-1) is a multiple of 16 exactly when Size is a multiple of 16 / 2^(k-1).
    for (int k = 1; k <= 4; ++k)
        allowed[k - 1] = Size % (16 >> (k - 1)) == 0;
    return allowed;
}

// The texture size is halved with truncation on each pass. For a 64x32 texture, a 32x16 picture
// matches on the second pass and gives 2; no match within four passes gives 0.
int MatchingLevel(std::int32_t Width, std::int32_t Height, std::int32_t TextureWidth,
                  std::int32_t TextureHeight) {
    std::int32_t w = TextureWidth;
    std::int32_t h = TextureHeight;
    for (int i = 1; i <= 4; ++i) {
        if (Width == w && Height == h) return i;
        w /= 2;
        h /= 2;
    }
    return 0;
}

TFormPasteFlatIntoMipMap::TFormPasteFlatIntoMipMap(QWidget* Owner) : QDialog(Owner) {
    setObjectName("FormPasteFlatIntoMipMap");
    setWindowTitle("Select action...");

    GroupBox1 = new QGroupBox("Please select action", this);
    rb_ReplaceCurrentGraphic = new QRadioButton("Replace current graphic", GroupBox1);
    rb_ReplaceCurrentGraphic->setObjectName("rb_ReplaceCurrentGraphic");
    rb_ReplaceCurrentGraphic->setToolTip(
        "Replaces the current MipMap graphic with either the bitmap or flat");
    rb_ReplaceCurrentGraphic->setChecked(true);
    rb_PasteInto = new QRadioButton("Paste into submip", GroupBox1);
    rb_PasteInto->setObjectName("rb_PasteInto");
    rb_PasteInto->setToolTip("Paste the flat or bitmap into one of the current graphics submips");
    // The paste and create choices stay disabled until SetPasteIntoLevel and SetPictureSize enable
    // them.
    rb_PasteInto->setEnabled(false);
    rb_CreateMipMap = new QRadioButton("Create MipMap with this as...", GroupBox1);
    rb_CreateMipMap->setObjectName("rb_CreateMipMap");
    rb_CreateMipMap->setToolTip("Create a MipMap with this flat as one of the submips");
    rb_CreateMipMap->setEnabled(false);

    gb_SelectSubmips = MakeSubmipGroup(*GroupBox1, rb_submip);
    for (int k = 1; k <= 4; ++k) {
        QRadioButton* button = rb_submip[static_cast<std::size_t>(k - 1)];
        // Exclusivity is kept by hand: the size rule must be able to leave every level unchecked.
        button->setAutoExclusive(false);
        connect(button, &QRadioButton::clicked, this, [this, k] {
            CheckLevel(k);
            rb_submip1Click(k);
        });
    }
    LayOutSelectAction(*this, *GroupBox1, {rb_ReplaceCurrentGraphic, rb_PasteInto, rb_CreateMipMap},
                       *gb_SelectSubmips, bt_OK, bt_Cancel, QSize(402, 132));

    connect(rb_ReplaceCurrentGraphic, &QRadioButton::clicked, this,
            &TFormPasteFlatIntoMipMap::rb_ReplaceCurrentGraphicClick);
    connect(rb_PasteInto, &QRadioButton::clicked, this, &TFormPasteFlatIntoMipMap::rb_PasteIntoClick);
    connect(rb_CreateMipMap, &QRadioButton::clicked, this, &TFormPasteFlatIntoMipMap::rb_CreateMipMapClick);

    // The base caption is kept so that SetPasteIntoLevel appends the level number to it afresh
    // each time instead of adding to an earlier number.
    PasteIntoCaption = rb_PasteInto->text();
}

void TFormPasteFlatIntoMipMap::CheckLevel(int Level) {
    for (int k = 1; k <= 4; ++k)
        rb_submip[static_cast<std::size_t>(k - 1)]->setChecked(k == Level);
}

void TFormPasteFlatIntoMipMap::SetPictureSize(std::int32_t Size) {
    const std::array<bool, 4> allowed = LevelsForPictureSize(Size);
    // Going from level 4 down leaves the lowest allowed level checked; for size 24 that is level
    // 2, with SelectedLevel 2. If no level is allowed, all stay unchecked and SelectedLevel keeps
    // its earlier value.
    for (int k = 4; k >= 1; --k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        rb_submip[i]->setEnabled(allowed[i]);
        // Storing the states here lets ShowLevelGroup(true) restore them after the group was
        // hidden.
        SavedLevelEnabled[i] = allowed[i];
        if (allowed[i]) {
            CheckLevel(k);
            rb_submip1Click(k);
        } else {
            rb_submip[i]->setChecked(false);
        }
    }
    // Level 4 is allowed only for an even size, so creating a mip texture needs an even size.
    rb_CreateMipMap->setEnabled(allowed[3]);
    ShowLevelGroup(rb_CreateMipMap->isChecked());
}

void TFormPasteFlatIntoMipMap::SetPasteIntoLevel(int Level) {
    if (Level != 0) {
        rb_PasteInto->setText(PasteIntoCaption + QString::number(Level));
        rb_PasteInto->setEnabled(true);
    } else {
        rb_PasteInto->setText(PasteIntoCaption);
        rb_PasteInto->setEnabled(false);
    }
}

void TFormPasteFlatIntoMipMap::ShowLevelGroup(bool Visible) {
    // Returning when the visibility already matches keeps a second hide from overwriting the saved
    // states with the disabled ones.
    if (Visible == !gb_SelectSubmips->isHidden()) return;
    if (Visible) {
        gb_SelectSubmips->show();
        for (std::size_t i = 0; i < 4; ++i)
            rb_submip[i]->setEnabled(SavedLevelEnabled[i]);
    } else {
        gb_SelectSubmips->hide();
        for (std::size_t i = 0; i < 4; ++i) {
            SavedLevelEnabled[i] = rb_submip[i]->isEnabled();
            rb_submip[i]->setEnabled(false);
        }
    }
}

void TFormPasteFlatIntoMipMap::rb_ReplaceCurrentGraphicClick() {
    ShowLevelGroup(false);
    SelectedAction = 1;
}

void TFormPasteFlatIntoMipMap::rb_PasteIntoClick() {
    ShowLevelGroup(false);
    SelectedAction = 2;
}

void TFormPasteFlatIntoMipMap::rb_CreateMipMapClick() {
    ShowLevelGroup(true);
    SelectedAction = 3;
}

void TFormPasteFlatIntoMipMap::rb_submip1Click(int Tag) {
    SelectedLevel = Tag;
}
