#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QGroupBox;
class QPushButton;
class QRadioButton;

// "Select action...": what to do with a mip texture that comes into an editor showing a picture. Replace
// the picture (1) or give the picture the image of one level (2). Run modally by its owner, which reads
// SelectedAction and SelectedLevel after OK.
class TFormMipMapIntoFlat : public QDialog {
    Q_OBJECT

public:
    explicit TFormMipMapIntoFlat(QWidget* Owner);

    // Shows the level buttons, enabled, or hides and disables them.
    void ShowLevelGroup(bool Visible);

    void rb_ReplaceCurrentGraphicClick();
    void rb_CreateFlatClick();
    void rb_submip1Click(int Tag);

    std::int32_t SelectedAction = 1;
    std::int32_t SelectedLevel = 1;

    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* rb_ReplaceCurrentGraphic = nullptr;
    QRadioButton* rb_CreateFlat = nullptr;
    QGroupBox* gb_SelectSubmips = nullptr;
    std::array<QRadioButton*, 4> rb_submip{};
    QPushButton* bt_OK = nullptr;
    QPushButton* bt_Cancel = nullptr;
};
