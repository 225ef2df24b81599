/*
 * Shows the setup dialog: the bind key, extra autoexec settings, player settings and modem
 * settings. Save writes the launcher files and then the game configs through App, and returns to
 * the main window only when both writes succeed. Cancel and the close box reread the game configs
 * before returning to the main window. FKey holds the last accepted bind key, so a refused edit
 * can be put back. The event filter turns Backspace, Enter and focus loss in AddSet into
 * procedures, and keeps Enter in MComPort from choosing an entry. Form1::Form_Load calls
 * SetStartValues before the files are read.
 */
#include "Form3.h"

#include "Controls.h"
#include "Form1.h"
#include "LauncherFormats.h"
#include "LauncherModule.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

TForm3::TForm3(TLauncher& app, TForm1* owner) : QDialog(owner), App(app), Owner(*owner) {
    setObjectName("Form3");
    setWindowTitle("Setup");

    BindKey = Named(new TTextBox("\\", 1, this), "BindKey");
    AddSet = EditableCombo(this, "AddSet", "");

    Frame2 = Named(new QGroupBox("Player Settings", this), "Frame2");
    PlayerName = Named(new QLineEdit("Player", Frame2), "PlayerName");
    ShirtColor = Named(new QListWidget(Frame2), "ShirtColor");
    PantColor = Named(new QListWidget(Frame2), "PantColor");
    // the colour lists stay empty: a few lines each are enough
    for (QListWidget* colours : {ShirtColor, PantColor})
        colours->setMaximumHeight(fontMetrics().lineSpacing() * 4 + 8);
    auto* player = new QFormLayout;
    player->addRow("Handle", PlayerName);
    player->addRow("Shirt", ShirtColor);
    player->addRow("Pants", PantColor);
    auto* playerColumn = new QVBoxLayout(Frame2);
    playerColumn->addLayout(player);
    playerColumn->addStretch(1);

    Frame1 = Named(new QGroupBox("Modem Setup", this), "Frame1");
    MComPort = EditableCombo(Frame1, "MComPort", "COM1");
    MIrq = Named(new QLineEdit("4", Frame1), "MIrq");
    Mbaud = EditableCombo(Frame1, "Mbaud", "57600");
    InitString = Named(new QLineEdit("ATZ", Frame1), "InitString");
    HangupString = Named(new QLineEdit("ATH", Frame1), "HangupString");
    ClrString = Named(new QLineEdit("ATZ", Frame1), "ClrString");
    DialString = Named(new QLineEdit("ATDT", Frame1), "DialString");
    auto* modem = new QFormLayout;
    auto* modemColumn = new QVBoxLayout(Frame1);
    modemColumn->addLayout(modem);
    modemColumn->addStretch(1);
    modem->addRow("Com Port", MComPort);
    modem->addRow("IRQ", MIrq);
    modem->addRow("Baud", Mbaud);
    modem->addRow("Init String", InitString);
    modem->addRow("Hangup", HangupString);
    modem->addRow("Clear String", ClrString);
    modem->addRow("Dial String", DialString);

    ClearIPBox = Named(new QPushButton("Clear IP List", this), "ClearIPBox");
    ResetToDefault = Named(new QPushButton("Reset To Defaults", this), "ResetToDefault");
    OKButton = Named(new QPushButton("SAVE", this), "OKButton");
    CancelButton = Named(new QPushButton("CANCEL", this), "CancelButton");

    BindKey->setMaximumWidth(fontMetrics().horizontalAdvance("MMMM") + 16);
    auto* top = new QFormLayout;
    top->addRow("IP List BIND Key:", BindKey);
    top->addRow("Additional Quake AUTOEXEC.CFG Settings", AddSet);
    auto* frames = new QHBoxLayout;
    frames->addWidget(Frame2);
    frames->addWidget(Frame1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ClearIPBox);
    buttons->addWidget(ResetToDefault);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(frames, 1);
    layout->addLayout(buttons);
    NoDefaultButtons(this);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    connect(ClearIPBox, &QPushButton::clicked, this, [this] { ClearIPBox_Click(); });
    // Set before the textChanged connection, so a refused first edit falls back to the starting
    // key.
    FKey = BindKey->text();
    connect(BindKey, &QLineEdit::textChanged, this, [this] { BindKey_Change(); });
    // only a choice from the list runs the port rule; typing a port does not
    connect(MComPort, &QComboBox::activated, this, [this] { MComPort_Click(); });
    AddSet->installEventFilter(this);
    MComPort->installEventFilter(this);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MComPort && event->type() == QEvent::KeyPress) {
        // Enter on a typed port would choose the entry of that name and run the port rule
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true swallows the key, so Enter never reaches the combo box.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    if (watched == AddSet) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The key is not swallowed: after AddSet_KeyPress the line edit still handles
            // Backspace and deletes as usual.
            if (key == Qt::Key_Backspace) AddSet_KeyPress(8);
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter stores the text as an entry and is then swallowed.
                AddSet_KeyPress(13);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus moving to another window or a pop-up does not count as leaving the field.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) AddSet_LostFocus();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm3::reject() {
    // The close box acts as Cancel.
    CancelButton_Click();
}

void TForm3::SetStartValues() {
    // Only the modem settings and the player name are reset; BindKey and AddSet keep their values.
    const ConfigValues start = StartConfigValues();
    SetComboText(MComPort, start.ComPort);
    MIrq->setText(start.Irq);
    SetComboText(Mbaud, start.Baud);
    PlayerName->setText(start.PlayerName);
    InitString->setText(start.InitString);
    HangupString->setText(start.HangupString);
    ClrString->setText(start.ClrString);
    DialString->setText(start.DialString);
}

void TForm3::OKButton_Click() {
    // If the launcher files fail to write, the game configs are not written, and the dialog stays
    // open.
    if (!App.WriteLauncherFiles() || !App.WriteGameConfigs()) return;
    hide();
    Owner.show();
}

void TForm3::CancelButton_Click() {
    // The game configs are read again before the dialog hides, whatever was edited.
    App.ReadGameConfigs();
    hide();
    Owner.show();
}

void TForm3::ClearIPBox_Click() {
    MessageRequest request;
    request.Text = "This will ERASE all your IP's! Are you Sure?";
    request.Caption = "ATTENTION!";
    request.Buttons = QMessageBox::Yes | QMessageBox::No;
    request.Icon = QMessageBox::Critical;
    request.Default = QMessageBox::No;
    request.Owner = this;
    // Only Yes clears the list; No is the default button.
    if (App.Message(request) == QMessageBox::Yes) App.ClearServerList();
}

void TForm3::MComPort_Click() {
    const PortRule rule = ComPortChosen(MComPort->currentText(), MIrq->text());
    // The rule returns a port and IRQ pair: the port is always written back, and the IRQ only when
    // it differs.
    SetComboText(MComPort, rule.Port);
    if (MIrq->text() != rule.Irq) MIrq->setText(rule.Irq);
}

void TForm3::BindKey_Change() {
    const QString key = BindKey->text();
    // only what the user types or pastes is refused: a key read from the settings file is kept as it stands
    const QString why = BindKey->Setting() ? QString() : UnbindableKey(key);
    if (why.isEmpty()) {
        FKey = key;
        return;
    }
    // The last accepted key goes back in the field, and the reason is shown.
    BindKey->SetText(FKey);
    App.ShowError("The IP List BIND Key " + why + ".\nThe key stays as it was.");
}

void TForm3::AddSet_KeyPress(int keyAscii) {
    // 8 and 13 are the codes for Backspace and Enter.
    if (keyAscii == 8) {
        const int selected = ComboListIndex(AddSet);
        // Runs only when the text is not empty and a list entry is selected, as ComboListIndex
        // reports.
        if (!AddSet->currentText().isEmpty() && AddSet->count() > 0 && selected >= 0) {
            // the key then edits the text as usual: text, cursor and selection are kept for it
            QLineEdit* edit = AddSet->lineEdit();
            const QString text = edit->text();
            const int cursor = edit->cursorPosition();
            const int start = edit->selectionStart();
            const int length = edit->selectionLength();
            // Removes the selected entry from the list but keeps its text for editing. With
            // entries "a" and "b" and "b" selected, "b" leaves the list and the Backspace then
            // edits "b".
            AddSet->removeItem(selected);
            // Clearing the current index also clears the edit text, so the text, cursor and
            // selection are restored afterwards.
            AddSet->setCurrentIndex(-1);
            AddSet->setEditText(text);
            if (length == 0)
                edit->setCursorPosition(cursor);
            else
                edit->setSelection(start, length);
        }
    } else if (keyAscii == 13) {
        AddSet_LostFocus();
    }
}

// Adds non-empty text as an entry once, matching exact case, and selects it. A new "bind x" goes
// to the end at index count - 1; an existing one is only selected.
void TForm3::AddSet_LostFocus() {
    const QString text = AddSet->currentText();
    if (text.isEmpty()) return;
    int index = AddSet->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        AddSet->addItem(text);
        index = AddSet->count() - 1;
    }
    AddSet->setCurrentIndex(index);
    // Puts the typed text back after the index change, so the field shows exactly what was typed.
    AddSet->setEditText(text);
}

} // namespace ostrel
