#include "Form6.h"

#include "Controls.h"
#include "Form1.h"
#include "LauncherModule.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

TForm6::TForm6(TLauncher& app) : App(app) {
    setObjectName("Form6");
    setWindowTitle("IP Menu");
    NewIP = Named(new QLineEdit(this), "NewIP");
    IPDesc = Named(new TTextBox(QString(), 40, this), "IPDesc");
    PortNum = Named(new QLineEdit("26000", this), "PortNum");
    SpecialIPMod = Named(new TListBox(this), "SpecialIPMod");
    Frame1 = Named(new QGroupBox("Connection type:", this), "Frame1");
    Internet = Named(new QRadioButton("Internet IP", Frame1), "Internet");
    Modem = Named(new QRadioButton("Phone Number", Frame1), "Modem");
    IPX = Named(new QRadioButton("IPX Server Name", Frame1), "IPX");
    auto* types = new QVBoxLayout(Frame1);
    for (QRadioButton* button : {Internet, Modem, IPX}) types->addWidget(button);
    OK = Named(new QPushButton("Save", this), "OK");
    Cancel = Named(new QPushButton("Cancel", this), "Cancel");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Enter  IP or Phone Number", this));
    layout->addWidget(NewIP);
    layout->addWidget(new QLabel("Enter a description for this site:", this));
    layout->addWidget(IPDesc);
    layout->addWidget(new QLabel("Port:", this));
    layout->addWidget(PortNum);
    layout->addWidget(new QLabel("Quake C Mod to always load when connecting to this IP/Phone?", this));
    layout->addWidget(SpecialIPMod);
    layout->addWidget(Frame1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    layout->addLayout(buttons);

    connect(OK, &QPushButton::clicked, this, [this] { OK_Click(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
    connect(IPDesc, &QLineEdit::textChanged, this, [this] { IPDesc_Change(); });
    SpecialIPMod->Click = [this] { SpecialIPMod_Click(); };
}

void TForm6::closeEvent(QCloseEvent* event) {
    event->accept();
    Cancel_Click();
}

void TForm6::OK_Click() {
    TForm1& main = *App.Form1;
    const int slot = std::max(main.IPBox->ListIndex(), 0);
    main.IPBox->clear();
    ServerRecord& record = App.Servers[slot];
    record.Address = NewIP->text();
    if (!IPDesc->text().isEmpty()) record.Description = IPDesc->text();
    record.ModDir = SpecialIPMod->Text();
    record.Port = PortNum->text();
    if (Internet->isChecked()) {
        record.ConnType = 1;
        main.SelectOption(main.Internet);
    } else if (Modem->isChecked()) {
        record.ConnType = 2;
        main.SelectOption(main.Modem);
    } else if (IPX->isChecked()) {
        record.ConnType = 3;
        main.SelectOption(main.IPXGame);
    }
    for (const ServerRecord& each : App.Servers) main.IPBox->addItem(each.Description);
    main.IPBox->Deselect();
    hide();
    main.show();
}

void TForm6::Cancel_Click() {
    hide();
    App.Form1->show();
}

void TForm6::IPDesc_Change() {
    if (IPDesc->text().compare("-Desc-", Qt::CaseInsensitive) == 0) IPDesc->clear();
}

void TForm6::SpecialIPMod_Click() {
    const QString text = SpecialIPMod->Text();
    if (text.isEmpty() || text == "*NONE*") SpecialIPMod->Deselect();
}

}  // namespace ostrel
