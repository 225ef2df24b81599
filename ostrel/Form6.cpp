/*
 * Dialog that fills one server slot for the main window. The owner fills the fields first, with
 * OpenEmpty, or with ShowSlot or ShowFreeSlot followed by ShowConnType. Save builds a ServerRecord
 * from the fields and hands it to the owner's StoreServer, together with the ticked connection
 * type: 1 for Internet, 2 for Modem, 3 for IPX, 0 when none is ticked. Save, Cancel, Esc and the
 * close box all hide the dialog and show the main window again.
 */
#include "Form6.h"

#include "Controls.h"
#include "Form1.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

TForm6::TForm6(TForm1* owner) : QDialog(owner), Owner(*owner) {
    setObjectName("Form6");
    setWindowTitle("IP Menu");
    NewIP = Named(new QLineEdit(this), "NewIP");
    IPDesc = Named(new TTextBox(QString(), 40, this), "IPDesc");
    // OpenEmpty and ShowFreeSlot reset the port to this same 26000.
    PortNum = Named(new QLineEdit("26000", this), "PortNum");
    SpecialIPMod = Named(new TListBox(this), "SpecialIPMod");
    Frame1 = Named(new QGroupBox("Connection type:", this), "Frame1");
    Internet = Named(new QRadioButton("Internet IP", Frame1), "Internet");
    Modem = Named(new QRadioButton("Phone Number", Frame1), "Modem");
    IPX = Named(new QRadioButton("IPX Server Name", Frame1), "IPX");
    auto* types = new QVBoxLayout(Frame1);
    for (QRadioButton* button : {Internet, Modem, IPX})
        types->addWidget(button);
    OK = Named(new QPushButton("Save", this), "OK");
    Cancel = Named(new QPushButton("Cancel", this), "Cancel");

    auto* fields = new QFormLayout;
    fields->setRowWrapPolicy(QFormLayout::WrapLongRows);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->addRow("Enter  IP or Phone Number", NewIP);
    fields->addRow("Enter a description for this site:", IPDesc);
    fields->addRow("Port:", PortNum);
    auto* modLabel = new QLabel("Quake C Mod to always load when connecting to this IP/Phone?", this);
    modLabel->setWordWrap(true);
    modLabel->setBuddy(SpecialIPMod);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(modLabel);
    layout->addWidget(SpecialIPMod, 1);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);
    NoDefaultButtons(this);
    resize(440, 420);

    connect(OK, &QPushButton::clicked, this, [this] { OK_Click(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
    connect(IPDesc, &QLineEdit::textChanged, this, [this] { IPDesc_Change(); });
    SpecialIPMod->Click = [this] { SpecialIPMod_Click(); };
}

void TForm6::reject() {
    Cancel_Click();
}

void TForm6::OK_Click() {
    // The record's own type is left 0; the type chosen here reaches StoreServer as a separate
    // argument.
    const ServerRecord typed{NewIP->text(), IPDesc->text(), SpecialIPMod->Text(), PortNum->text(), 0};
    const int type = Internet->isChecked() ? 1 : Modem->isChecked() ? 2 : IPX->isChecked() ? 3 : 0;
    Owner.StoreServer(typed, type);
    hide();
    Owner.show();
}

void TForm6::Cancel_Click() {
    hide();
    Owner.show();
}

// Only the address, description and port are reset; the mod selection and the type buttons keep
// whatever they showed last.
void TForm6::OpenEmpty() {
    NewIP->clear();
    IPDesc->clear();
    PortNum->setText("26000");
    show();
}

// ShowSlot and ShowFreeSlot only fill the fields; the caller shows the dialog.
void TForm6::ShowSlot(const ServerRecord& slot) {
    NewIP->setText(slot.Address);
    IPDesc->SetText(slot.Description); // a placeholder is cleared by the description's change procedure
    PortNum->setText(slot.Port);
    SpecialIPMod->SelectText(slot.ModDir);
}

void TForm6::ShowFreeSlot() {
    NewIP->clear();
    IPDesc->clear();
    SpecialIPMod->SelectText("*NONE*");
    PortNum->setText("26000");
}

void TForm6::ShowConnType(int type) {
    for (QRadioButton* button : {Internet, Modem, IPX}) {
        // an exclusive button cannot be unticked while it is the one ticked
        button->setAutoExclusive(false);
        // Any type other than 1, 2 or 3 leaves all three buttons unticked; with type 2, only Modem
        // is ticked.
        button->setChecked(type == (button == Internet ? 1 : button == Modem ? 2 : 3));
        button->setAutoExclusive(true);
    }
}

// The match ignores case, so "-DESC-" is cleared as well; the clear sends textChanged again, but
// the empty text no longer matches, so this does not loop.
void TForm6::IPDesc_Change() {
    if (IPDesc->text().compare("-Desc-", Qt::CaseInsensitive) == 0) IPDesc->clear();
}

void TForm6::SpecialIPMod_Click() {
    const QString text = SpecialIPMod->Text();
    // Clicking the "*NONE*" entry or an empty one leaves no mod selected.
    if (text.isEmpty() || text == "*NONE*") SpecialIPMod->Deselect();
}

} // namespace ostrel
