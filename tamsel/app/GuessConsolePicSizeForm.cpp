/*
 * A dialog in which the user picks a width and height for a console picture whose byte size is
 * known. SetCByteSize stores the size and runs GuessSize, which fills both fields through
 * SetCWidth and SetCHeight. While "Auto adjust" is checked, each of those setters derives the
 * other side from the byte size by calling the other setter, so the two stay paired. A typed value
 * is committed only when its field loses focus, through eventFilter. Each commit and each guess
 * ends in UpdateOkButton, which enables Ok only while width times height does not exceed the byte
 * size.
 */
#include "app/GuessConsolePicSizeForm.h"

#include "app/UserDialogs.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Exceptions.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TfGuessSizeOfGraphic::TfGuessSizeOfGraphic(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle("Console picture found");

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFocusPolicy(Qt::NoFocus);
    // The text wraps to the widget's width; the minimum width set below is wide enough that no
    // line has to wrap.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoPalette = Memo1->palette();
    // The text area takes the button colour as its background, so it reads as a label rather than
    // an input box.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);
    QTextOption centred = Memo1->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    Memo1->document()->setDefaultTextOption(centred);
    const QStringList memoLines = {
        "A console picture has been read. This kind of picture does not contain any ",
        "information about its width and height. Below are the information available. Please ",
        "set the size by using the two input boxes. Common sizes are 320*200 for console ",
        "backgrounds, and 128*128 for character arrays. ",
        "Note, that only values that can multiply to the correct size or less, will be accepted.",
        "",
    };
    Memo1->setPlainText(memoLines.join('\n'));
    // Wide and high enough for the lines as they are, so that none wraps.
    const QFontMetrics metrics(Memo1->font());
    int widest = 0;
    for (const QString& line : memoLines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Room around the text: the document margin and the frame on both sides, plus 8 pixels of
    // slack.
    const int margin =
        2 * static_cast<int>(Memo1->document()->documentMargin()) + 2 * Memo1->frameWidth() + 8;
    Memo1->setMinimumWidth(widest + margin);
    // One line height for each of the six entries, counting the trailing empty one, plus the same
    // margin.
    Memo1->setFixedHeight(metrics.lineSpacing() * static_cast<int>(memoLines.size()) + margin);

    lName = new QLabel(this);
    lSize = new QLabel(this);
    // One validator, owned by the dialog, serves both fields. It admits up to five digits, so a
    // field holds at most 99999 and may be empty while it is edited.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), this);
    MaskEdit1 = new QLineEdit("320", this);
    MaskEdit2 = new QLineEdit("200", this);
    for (QLineEdit* field : {MaskEdit1, MaskEdit2}) {
        field->setValidator(digits);
        field->setMaxLength(5);
        // The dialog watches both fields so that it sees their focus-out events in eventFilter.
        field->installEventFilter(this);
    }
    Label6 = new QLabel(this);
    CheckBox1 = new QCheckBox("Auto adjust", this);
    CheckBox1->setChecked(true);
    Button1 = new QPushButton("&Ok", this);
    Button2 = new QPushButton("Your guess is as good as mine", this);
    // The dialog has no default button: Enter in a field closes nothing.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    auto* nameLabel = new QLabel("Name", this);
    auto* sizeLabel = new QLabel("ByteSize", this);
    auto* widthLabel = new QLabel("Width", this);
    auto* heightLabel = new QLabel("Height", this);
    auto* givesLabel = new QLabel("Gives", this);
    widthLabel->setBuddy(MaskEdit1);
    heightLabel->setBuddy(MaskEdit2);
    auto* values = new QGridLayout;
    values->addWidget(nameLabel, 0, 0);
    values->addWidget(lName, 0, 1);
    values->addWidget(sizeLabel, 0, 2);
    values->addWidget(lSize, 0, 3);
    values->addWidget(widthLabel, 1, 0);
    values->addWidget(MaskEdit1, 1, 1);
    values->addWidget(heightLabel, 1, 2);
    values->addWidget(MaskEdit2, 1, 3);
    values->addWidget(givesLabel, 2, 0);
    values->addWidget(Label6, 2, 1);
    values->addWidget(CheckBox1, 2, 3);
    values->setColumnStretch(1, 1);
    values->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addLayout(values);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // Runs the guess again from the byte size and overwrites whatever the user typed.
    connect(Button2, &QPushButton::clicked, this, [this] {
        try {
            GuessSize();
        } catch (const Exception& e) {
            UserDialogs().ShowError(this, QString::fromStdString(e.Message()));
        }
    });

    // These defaults are replaced by the caller's own values. Because SetCByteSize runs GuessSize,
    // the fields already hold a guess for 23000 bytes, 152 by 151, instead of the 320 and 200 they
    // were created with.
    SetCByteSize(23000);
    SetCName("SUMPTIN");

    // The dialog never gets smaller than its layout needs, even when that is larger than 508 by
    // 257.
    const QSize size = QSize(508, 257).expandedTo(sizeHint());
    setFixedSize(size);
}

void TfGuessSizeOfGraphic::SetCByteSize(std::int32_t Value) {
    if (Value < 1) throw Exception("TfGuessSizeOfGraphic.SetCByteSize error : ByteSize wrong");
    CByteSize = Value;
    lSize->setText(QString::number(CByteSize));
    GuessSize();
}

void TfGuessSizeOfGraphic::SetCName(const QString& Value) {
    CName = Value;
    lName->setText(CName);
}

void TfGuessSizeOfGraphic::SetCWidth(std::int32_t Value) {
    if (Value <= 0 || Value == CWidth) return;
    CWidth = Value;
    MaskEdit1->setText(QString::number(CWidth));
    // The height is the whole number of rows the byte size allows at this width. If the width
    // exceeds the byte size, the quotient is 0 and the height is left as it was. For 100 bytes and
    // a width of 500, Ok is then disabled because the product is too big.
    if (CheckBox1->isChecked()) SetCHeight(CByteSize / CWidth);
    Label6->setText(QString::number(CheckedMul(CWidth, CHeight)));
}

void TfGuessSizeOfGraphic::SetCHeight(std::int32_t Value) {
    if (Value <= 0 || Value == CHeight) return;
    CHeight = Value;
    MaskEdit2->setText(QString::number(CHeight));
    // This is the mirror of SetCWidth. The mutual calls stop once a quotient equals the value
    // already held, which is what the early return checks.
    if (CheckBox1->isChecked()) SetCWidth(CByteSize / CHeight);
    Label6->setText(QString::number(CheckedMul(CWidth, CHeight)));
}

void TfGuessSizeOfGraphic::GuessSize() {
    if (CByteSize == 64000) {
        SetCWidth(320);
        SetCHeight(200);
    } else if (CByteSize == 16384) {
        SetCWidth(128);
        SetCHeight(128);
    } else {
        // The width is the square root rounded to the nearest integer, and auto adjust then
        // derives the height. For 23000 bytes: sqrt is about 151.66, giving a width of 152. The
        // height is 23000/152 = 151, and 23000/151 = 152 equals the width held, so the recursion
        // stops. The product is 22952, at most 23000, so Ok is enabled. Without auto adjust, only
        // the width changes.
        SetCWidth(static_cast<std::int32_t>(std::lround(std::sqrt(static_cast<double>(CByteSize)))));
    }
    UpdateOkButton();
}

void TfGuessSizeOfGraphic::UpdateOkButton() {
    const std::int32_t product = CheckedMul(CWidth, CHeight);
    // The product must be positive and must not exceed the byte size. A picture smaller than its
    // data is accepted, and a larger one is not.
    Button1->setEnabled(product > 0 && product <= CByteSize);
}

void TfGuessSizeOfGraphic::MaskEdit1Exit() {
    // An entry of "0" converts to 0, which SetCWidth ignores, so the width held stays unchanged.
    SetCWidth(MaskEdit1->text().toInt());
    UpdateOkButton();
}

void TfGuessSizeOfGraphic::MaskEdit2Exit() {
    SetCHeight(MaskEdit2->text().toInt());
    UpdateOkButton();
}

bool TfGuessSizeOfGraphic::eventFilter(QObject* Watched, QEvent* Event) {
    if ((Watched == MaskEdit1 || Watched == MaskEdit2) && Event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(Event)->reason();
        // Focus lost because another window was activated or a popup opened does not commit the
        // value. Only moving within the dialog does.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            auto* field = static_cast<QLineEdit*>(Watched);
            if (field->text().isEmpty()) {
                // The first digit is required: the field keeps the focus.
                QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
            } else {
                try {
                    if (field == MaskEdit1)
                        MaskEdit1Exit();
                    else
                        MaskEdit2Exit();
                } catch (const Exception& e) {
                    // Errors from committing the value, such as a product of width and height that
                    // overflows, are shown to the user. The focus still moves on.
                    UserDialogs().ShowError(this, QString::fromStdString(e.Message()));
                }
            }
        }
    }
    // The event is always passed on, so the field still handles its own focus-out.
    return QDialog::eventFilter(Watched, Event);
}
