#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>

class QGroupBox;
class QPushButton;
class QRadioButton;

// The levels (1 to 4, index 0 to 3) that a picture whose smaller side is Size may become when a new mip
// texture is built around it: level k needs Size × 2^(k-1) to be a multiple of 16.
std::array<bool, 4> LevelsForPictureSize(std::int32_t Size);

// The level (1 to 4) of a TextureWidth × TextureHeight mip texture that measures exactly Width × Height,
// or 0 when none does.
int MatchingLevel(std::int32_t Width, std::int32_t Height, std::int32_t TextureWidth,
                  std::int32_t TextureHeight);

// "Select action...": what to do with a picture that comes into an editor showing a mip texture. Replace
// the texture (1), paste into the level of its size (2) or make a new texture with the picture as one of its
// levels (3). Run modally by its owner, which reads SelectedAction and SelectedLevel after OK.
class TFormPasteFlatIntoMipMap : public QDialog {
    Q_OBJECT

public:
    explicit TFormPasteFlatIntoMipMap(QWidget* Owner);

    // Applies the size rule to the picture's smaller side.
    void SetPictureSize(std::int32_t Size);
    // Offers the paste into Level (1 to 4); 0 takes the offer back.
    void SetPasteIntoLevel(int Level);
    // Shows or hides the level buttons; hidden buttons keep their enabled states for the next showing.
    void ShowLevelGroup(bool Visible);

    void rb_ReplaceCurrentGraphicClick();
    void rb_PasteIntoClick();
    void rb_CreateMipMapClick();
    void rb_submip1Click(int Tag);

    std::int32_t SelectedAction = 1;
    std::int32_t SelectedLevel = 4;
    std::array<bool, 4> SavedLevelEnabled{};
    QString PasteIntoCaption;

    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* rb_ReplaceCurrentGraphic = nullptr;
    QRadioButton* rb_PasteInto = nullptr;
    QRadioButton* rb_CreateMipMap = nullptr;
    QGroupBox* gb_SelectSubmips = nullptr;
    std::array<QRadioButton*, 4> rb_submip{};
    QPushButton* bt_OK = nullptr;
    QPushButton* bt_Cancel = nullptr;

private:
    void CheckLevel(int Level);
};
