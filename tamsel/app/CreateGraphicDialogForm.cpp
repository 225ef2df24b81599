/*
 * Builds and runs the "Create Item" dialog, which asks for the kind, width, height and id of a new
 * graphic item. The three radio buttons pick the kind. Each click handler shows the kind's
 * description and sets the step and lower limit of the two TUpDown spinners. Size fields are
 * settled when focus leaves them or the kind changes to MipMap. The id field is settled when focus
 * leaves it. The widget fields, the event filter and the helpers in the anonymous namespace share
 * this state. b_OKClick checks the id, copies the field values into the item settings and accepts
 * the dialog.
 */
#include "app/CreateGraphicDialogForm.h"

#include "app/ItemNames.h"
#include "app/UserDialogs.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A decimal number of the field's digits, or 32 when there is none.
int FieldNumber(const QLineEdit* Field) {
    // With the fields' validator the text is at most four digits, so in practice the fallback
    // covers an empty field. A text of "0" gives 0, which me_Exit then raises to the lower limit.
    bool ok = false;
    const int value = Field->text().toInt(&ok);
    return ok ? value : 32;
}

// Blanks at the end of the id belong to the field's mask, not to the id.
QString IdText(const QLineEdit* Field) {
    // Only trailing blanks are dropped: "  ab  " gives "  ab". Leading and inner blanks stay, and
    // me_IdExit turns them into underscores.
    QString text = Field->text();
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

// Leaving a field by moving to another control of the dialog, not by switching windows.
bool IsLeave(QEvent* Event) {
    if (Event->type() != QEvent::FocusOut) return false;
    // A FocusOut event is delivered as a QFocusEvent, so this cast matches the type checked just
    // above.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(Event)->reason();
    // Switching to another program or opening a popup menu does not count as leaving. The leave
    // rules run only when focus moves inside the dialog, such as by Tab or a click on another
    // control.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace

// The spinner keeps its own position but treats the associated field as the real value. A null
// Associate makes it a bare counter that writes nowhere.
TUpDown::TUpDown(QLineEdit* Associate, QWidget* Parent) : QWidget(Parent), FAssociate(Associate) {
    FUp = new QToolButton(this);
    FUp->setArrowType(Qt::UpArrow);
    FDown = new QToolButton(this);
    FDown->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {FUp, FDown}) {
        // Clicking the arrows leaves the focus in the field, so its leave rules do not run.
        button->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow down repeats the click, so the value keeps stepping by Increment.
        button->setAutoRepeat(true);
        // Each arrow keeps a fixed width and shares the row's height with the other, so the pair
        // lines up with the field beside it.
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FUp);
    layout->addWidget(FDown);
    connect(FUp, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(FDown, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

void TUpDown::SetPosition(int Value) {
    // The upper bound is max(Min, Max) so that std::clamp's low-not-above-high rule holds even if
    // Min is set above Max. With Min 16 and Max 2048, a Value of 2070 gives 2048 and a Value of 0
    // gives 16.
    FPosition = std::clamp(Value, Min, std::max(Min, Max));
    if (FAssociate) FAssociate->setText(QString::number(FPosition));
}

void TUpDown::StepBy(int Steps) {
    int current = FPosition;
    if (FAssociate) {
        bool ok = false;
        // A number typed but not yet left counts as the current value. For example, "40" with
        // Increment 16 and Steps 1 gives 56. An empty field steps from the last position instead.
        const int typed = FAssociate->text().toInt(&ok);
        if (ok) current = typed;
    }
    SetPosition(current + Steps * Increment);
}

TFormCreateGraphicDialog::TFormCreateGraphicDialog(QWidget* Parent) : TFormSubCreateGraphic(Parent) {
    setWindowTitle("Create Item");

    gb_SelectItemType = new QGroupBox("Select item type", this);
    rb_MipMap = new QRadioButton("MipMap texture", gb_SelectItemType);
    rb_Flat = new QRadioButton("Flat graphic", gb_SelectItemType);
    rb_Console = new QRadioButton("Console graphic", gb_SelectItemType);
    rb_MipMap->setChecked(true);
    auto* descriptionPanel = new QFrame(gb_SelectItemType);
    descriptionPanel->setFrameShape(QFrame::Panel);
    descriptionPanel->setFrameShadow(QFrame::Sunken);
    l_Description = new QLabel(descriptionPanel);
    l_Description->setAlignment(Qt::AlignCenter);
    l_Description->setWordWrap(true);
    auto* descriptionLayout = new QVBoxLayout(descriptionPanel);
    descriptionLayout->addWidget(l_Description);
    auto* radios = new QVBoxLayout;
    radios->addWidget(rb_MipMap);
    radios->addWidget(rb_Flat);
    radios->addWidget(rb_Console);
    auto* typeLayout = new QHBoxLayout(gb_SelectItemType);
    typeLayout->addLayout(radios);
    typeLayout->addWidget(descriptionPanel, 1);

    // One validator serves both size fields. Allowing zero digits lets the user clear a field
    // while typing; the leave rules then supply 32.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), this);
    gb_Size = new QGroupBox("Enter item width and height", this);
    l_Width = new QLabel("Width", gb_Size);
    me_Width = new QLineEdit("32", gb_Size);
    me_Width->setValidator(digits);
    // The length limit matches the validator's four digits, so a field holds at most 9999 before
    // clamping.
    me_Width->setMaxLength(4);
    ud_Width = new TUpDown(me_Width, gb_Size);
    l_Height = new QLabel("Height", gb_Size);
    me_Height = new QLineEdit("32", gb_Size);
    me_Height->setValidator(digits);
    me_Height->setMaxLength(4);
    ud_Height = new TUpDown(me_Height, gb_Size);
    // These are the starting limits of both spinners. A kind's click handler later replaces the
    // step and the lower limit, but never Max.
    for (TUpDown* upDown : {ud_Width, ud_Height}) {
        upDown->Min = 1;
        upDown->Max = 2048;
        upDown->Increment = 16;
        // SetPosition also writes "32" into the field, so spinner and text start in step.
        upDown->SetPosition(32);
    }
    l_Width->setBuddy(me_Width);
    l_Height->setBuddy(me_Height);
    auto* sizeLayout = new QGridLayout(gb_Size);
    sizeLayout->addWidget(l_Width, 0, 0);
    sizeLayout->addWidget(me_Width, 0, 1);
    sizeLayout->addWidget(ud_Width, 0, 2);
    sizeLayout->addWidget(l_Height, 1, 0);
    sizeLayout->addWidget(me_Height, 1, 1);
    sizeLayout->addWidget(ud_Height, 1, 2);
    sizeLayout->setColumnStretch(1, 1);

    gb_Id = new QGroupBox("Enter item id", this);
    me_Id = new QLineEdit("Unnamed", gb_Id);
    me_Id->setMaxLength(16);
    auto* idLayout = new QVBoxLayout(gb_Id);
    idLayout->addWidget(me_Id);
    idLayout->addStretch();

    b_OK = new QPushButton("&OK", this);
    b_OK->setDefault(true);
    b_Cancel = new QPushButton("Cancel", this);
    b_Cancel->setAutoDefault(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(b_OK);
    buttons->addWidget(b_Cancel);
    buttons->addStretch();
    auto* lower = new QHBoxLayout;
    lower->addWidget(gb_Size, 1);
    lower->addWidget(gb_Id, 1);
    lower->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_SelectItemType);
    layout->addLayout(lower);

    connect(rb_MipMap, &QRadioButton::clicked, this, &TFormCreateGraphicDialog::rb_MipMapClick);
    connect(rb_Flat, &QRadioButton::clicked, this, &TFormCreateGraphicDialog::rb_FlatClick);
    connect(rb_Console, &QRadioButton::clicked, this, &TFormCreateGraphicDialog::rb_ConsoleClick);
    connect(b_OK, &QPushButton::clicked, this, &TFormCreateGraphicDialog::b_OKClick);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The filter routes key and focus events of the three fields to eventFilter, which applies the
    // arrow keys and the leave rules.
    me_Width->installEventFilter(this);
    me_Height->installEventFilter(this);
    me_Id->installEventFilter(this);

    // MipMap is already checked, so ShowItemValues runs no click handler here. The spinners keep
    // the limits set above until a radio button is clicked.
    ItemKind = ikMipMap;
    Modified = false;
    ItemWidth = 32;
    ItemHeight = 32;
    ItemId = "Unnamed";
    ShowItemValues();

    // The dialog is never smaller than 449 x 188. It grows to the layout's size hint when that is
    // larger, and cannot be resized.
    const QSize size = QSize(449, 188).expandedTo(sizeHint());
    setFixedSize(size);
}

// Any value other than ikFlat or ikConsole, ikMipMap included, falls to the texture description.
QString TFormCreateGraphicDialog::KindDescription(std::uint8_t Kind) {
    switch (Kind) {
    case ikFlat: return "Used for the pictures in the statusbar.\n\rThe width and height can be any size";
    case ikConsole:
        return "Used for backgrounds and character arrays.\n\rCommon sizes are (320,200) and (128,128)";
    default:
        return "Textures for walls, floors, ceilings, etc.\n\rThe width and height must be a multiplum of 8";
    }
}

void TFormCreateGraphicDialog::ShowItemValues() {
    QRadioButton* button = ItemKind == ikFlat ? rb_Flat : ItemKind == ikConsole ? rb_Console : rb_MipMap;
    // Checking a button from here runs its click handler only when its state changes.
    if (!button->isChecked()) {
        button->setChecked(true);
        if (button == rb_MipMap)
            rb_MipMapClick();
        else if (button == rb_Flat)
            rb_FlatClick();
        else
            rb_ConsoleClick();
    }
    // The description is set again for the case where the button was already checked and no
    // handler ran.
    l_Description->setText(KindDescription(ItemKind));
    // The fields are written after any handler ran, so they show ItemWidth and ItemHeight as they
    // are. This holds even if rb_MipMapClick rounded the earlier text.
    me_Width->setText(QString::number(ItemWidth));
    me_Height->setText(QString::number(ItemHeight));
    me_Id->setText(ItemId);
}

// Only the step and the lower limit change. Max stays 2048 for every kind.
void TFormCreateGraphicDialog::SetKindLimits(int Step, int Lower) {
    for (TUpDown* upDown : {ud_Width, ud_Height}) {
        upDown->Increment = Step;
        upDown->Min = Lower;
    }
}

void TFormCreateGraphicDialog::rb_MipMapClick() {
    l_Description->setText(KindDescription(ikMipMap));
    SetKindLimits(16, 16);
    // Switching to MipMap applies the rounding at once. For example, a width of "40" becomes "48"
    // without the user leaving the field.
    me_Exit(me_Width);
    me_Exit(me_Height);
}

void TFormCreateGraphicDialog::rb_FlatClick() {
    l_Description->setText(KindDescription(ikFlat));
    // Lowering the limits cannot make the current sizes invalid, so the fields are not re-checked.
    SetKindLimits(1, 1);
}

void TFormCreateGraphicDialog::rb_ConsoleClick() {
    l_Description->setText(KindDescription(ikConsole));
    SetKindLimits(1, 1);
}

void TFormCreateGraphicDialog::me_Exit(QLineEdit* Field) {
    int value = FieldNumber(Field);
    // Rounding goes up to the next multiple of 16. 40 gives 40 + 16 - 8 = 48; 9999 gives 10000,
    // which is then capped at 2048. An empty field gives 32, which is already a multiple.
    if (rb_MipMap->isChecked() && value % 16 != 0) value = value + 16 - value % 16;
    // Both fields keep to the width's limits.
    if (value > ud_Width->Max) value = ud_Width->Max;
    if (value < ud_Width->Min) value = ud_Width->Min;
    Field->setText(QString::number(value));
    // Only the spinner is chosen per field; the limits above come from ud_Width for both.
    TUpDown* upDown = Field == me_Width ? ud_Width : ud_Height;
    upDown->SetPosition(value);
}

void TFormCreateGraphicDialog::me_IdExit() {
    // For example, "my wall  " becomes "my_wall".
    me_Id->setText(IdText(me_Id).replace(' ', '_'));
}

void TFormCreateGraphicDialog::b_OKClick() {
    // The id's first character is required: the field keeps the focus, as when it is left empty.
    if (IdText(me_Id).isEmpty()) {
        me_Id->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A non-empty text from NameRefusal is shown to the user. The dialog then stays open with
    // focus on the id.
    if (const QString refusal = NameRefusal(IdText(me_Id)); !refusal.isEmpty()) {
        UserDialogs().ShowMessage(this, refusal);
        me_Id->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The size fields are read as typed. Leaving a field is what rounds and clamps it, not OK.
    SetItemWidth(FieldNumber(me_Width));
    SetItemHeight(FieldNumber(me_Height));
    // The kind comes from whichever radio button is checked. Console is the fallback when neither
    // of the other two is.
    SetItemKind(rb_MipMap->isChecked() ? ikMipMap : rb_Flat->isChecked() ? ikFlat : ikConsole);
    SetItemId(IdText(me_Id));
    accept();
}

bool TFormCreateGraphicDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && (Watched == me_Width || Watched == me_Height)) {
        // The arrow keys work the field's up-down, as its arrows do.
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            (Watched == me_Width ? ud_Width : ud_Height)->StepBy(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    if (IsLeave(Event)) {
        if (Watched == me_Width || Watched == me_Height) {
            me_Exit(static_cast<QLineEdit*>(Watched));
        } else if (Watched == me_Id) {
            // Calling setFocus during FocusOut would be undone by the focus change still under
            // way. Deferring it to the event loop takes the focus back after that change ends.
            // Using me_Id as the context drops the call if the field is destroyed first.
            if (IdText(me_Id).isEmpty())
                QTimer::singleShot(0, me_Id, [this] { me_Id->setFocus(Qt::OtherFocusReason); });
            else
                me_IdExit();
        }
    }
    // All events not consumed above, focus changes included, still go through the base form's
    // filter.
    return TFormSubCreateGraphic::eventFilter(Watched, Event);
}
