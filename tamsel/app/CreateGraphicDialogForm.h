#pragma once

#include "app/SubCreateGraphicForm.h"

#include <QWidget>

#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// Up and down arrows bound to a field: a click takes the field's number (the last position when the field
// holds none), steps it by Increment within Min and Max without wrapping, and writes it back.
class TUpDown : public QWidget {
    Q_OBJECT

public:
    explicit TUpDown(QLineEdit* Associate, QWidget* Parent = nullptr);

    int Min = 0;
    int Max = 100;
    int Increment = 1;
    int Position() const { return FPosition; }
    // Moves to Value, kept within Min and Max, and shows it in the field.
    void SetPosition(int Value);
    void StepBy(int Steps);

    QToolButton* UpButton() const { return FUp; }
    QToolButton* DownButton() const { return FDown; }

private:
    QLineEdit* FAssociate;
    QToolButton* FUp;
    QToolButton* FDown;
    int FPosition = 0;
};

// The item kinds of "Create Item".
constexpr std::uint8_t ikFlat = 0;
constexpr std::uint8_t ikConsole = 1;
constexpr std::uint8_t ikMipMap = 2;

// "Create Item": asks the kind, width, height and id of a new item. After it closed with OK, ItemKind,
// ItemWidth, ItemHeight and ItemId hold the answers. Run it through UserDialogs().Exec.
class TFormCreateGraphicDialog : public TFormSubCreateGraphic {
    Q_OBJECT

public:
    explicit TFormCreateGraphicDialog(QWidget* Parent = nullptr);

    QGroupBox* gb_SelectItemType;
    QRadioButton* rb_MipMap;
    QRadioButton* rb_Flat;
    QRadioButton* rb_Console;
    QLabel* l_Description;
    QGroupBox* gb_Size;
    QLabel* l_Width;
    QLineEdit* me_Width;
    TUpDown* ud_Width;
    QLabel* l_Height;
    QLineEdit* me_Height;
    TUpDown* ud_Height;
    QGroupBox* gb_Id;
    QLineEdit* me_Id;
    QPushButton* b_OK;
    QPushButton* b_Cancel;

    // The description of a kind: two lines joined by a line feed and a carriage return.
    static QString KindDescription(std::uint8_t Kind);

    void ShowItemValues();
    void rb_MipMapClick();
    void rb_FlatClick();
    void rb_ConsoleClick();
    // Leaving a size field: a number (32 when none), raised to a multiple of 16 for a mip texture, kept
    // within the width's up-down limits, written back to the field and its up-down.
    void me_Exit(QLineEdit* Field);
    // Leaving the id field: blanks become "_".
    void me_IdExit();
    void b_OKClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetKindLimits(int Step, int Lower);
};
