#include "Form1.h"

#include "Controls.h"
#include "Form2.h"
#include "Form3.h"
#include "Form4.h"
#include "Form6.h"
#include "Form7.h"
#include "Form8.h"
#include "LauncherModule.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Focus that moves to another window or to a pop-up is not a field's loss of focus.
bool RealFocusChange(QEvent* event) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

TForm1::TForm1(TLauncher& app) : App(app) {
    setObjectName("Form1");
    setWindowTitle("Ostrel");
    auto* central = new QWidget(this);
    setCentralWidget(central);

    auto* connection = new QGroupBox(central);
    Normal = Named(new QRadioButton("Normal 1 Player", connection), "Normal");
    Internet = Named(new QRadioButton("Internet Game", connection), "Internet");
    Modem = Named(new QRadioButton("Modem Game", connection), "Modem");
    IPXGame = Named(new QRadioButton("IPX Game", connection), "IPXGame");
    Normal->setChecked(true);
    auto* connectionLayout = new QVBoxLayout(connection);
    for (QRadioButton* button : {Normal, Internet, Modem, IPXGame}) connectionLayout->addWidget(button);

    Frame1 = Named(new QGroupBox("Server Mode:", central), "Frame1");
    ListenServ = Named(new QCheckBox("Listen Server Mode", Frame1), "ListenServ");
    Deathmatch = Named(new QCheckBox("Deathmatch", Frame1), "Deathmatch");
    Teams = Named(new QCheckBox("Teamplay", Frame1), "Teams");
    Noexit = Named(new QCheckBox("No level exit", Frame1), "Noexit");
    Label7 = Named(new QLabel("# of players", Frame1), "Label7");
    Players = Named(new QLineEdit("1", Frame1), "Players");
    auto* frameLayout = new QGridLayout(Frame1);
    frameLayout->addWidget(ListenServ, 0, 0);
    frameLayout->addWidget(Deathmatch, 1, 0);
    frameLayout->addWidget(Teams, 2, 0);
    frameLayout->addWidget(Noexit, 3, 0);
    frameLayout->addWidget(Label7, 4, 0);
    frameLayout->addWidget(Players, 4, 1);
    Dedicated = Named(new QCheckBox("Dedicated Server Mode", central), "Dedicated");

    Label1 = Named(new QLabel("Quake C Modifcation", central), "Label1");
    CmodL = Named(new TListBox(central), "CmodL");
    Label2 = Named(new QLabel("Quake Level or Maps", central), "Label2");
    Level = EditableCombo(central, "Level", "start");
    Label6 = Named(new QLabel("Skill Level", central), "Label6");
    Skill = EditableCombo(central, "Skill", "1 - Normal");
    Label4 = Named(new QLabel("Quake Memory", central), "Label4");
    Qmem = EditableCombo(central, "Qmem", "");
    Label5 = Named(new QLabel("Mouse Speed", central), "Label5");
    Mspeed = Named(new QLineEdit("12", central), "Mspeed");
    Mlook = Named(new QCheckBox("Mouse Look", central), "Mlook");
    Crosshairs = Named(new QCheckBox("Crosshairs", central), "Crosshairs");
    CdAuto = Named(new QCheckBox("CD Autoplay", central), "CdAuto");
    Nojoy = Named(new QCheckBox("Joystick Enabled", central), "Nojoy");

    Label3 = Named(new QLabel("Servers:", central), "Label3");
    IPBox = Named(new TListBox(central), "IPBox");
    IPBoxDesc = Named(new QLineEdit(central), "IPBoxDesc");
    AddIP = Named(new QPushButton("+", central), "AddIP");
    DelIP = Named(new QPushButton("-", central), "DelIP");
    EditIPBox = Named(new QPushButton("E", central), "EditIPBox");
    Setup = Named(new QPushButton("Setup", central), "Setup");
    Quit = Named(new QPushButton("Quit", central), "Quit");
    Pellux = Named(new QPushButton("Ostrelplay", central), "Pellux");

    auto* grid = new QGridLayout(central);
    grid->addWidget(connection, 0, 0, 3, 1);
    grid->addWidget(Frame1, 3, 0, 4, 1);
    grid->addWidget(Dedicated, 7, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(Level, 1, 1);
    grid->addWidget(Label6, 2, 1);
    grid->addWidget(Skill, 3, 1);
    grid->addWidget(Label4, 4, 1);
    grid->addWidget(Qmem, 5, 1);
    grid->addWidget(Label5, 6, 1);
    grid->addWidget(Mspeed, 7, 1);
    grid->addWidget(Mlook, 8, 0);
    grid->addWidget(Crosshairs, 8, 1);
    grid->addWidget(CdAuto, 9, 0);
    grid->addWidget(Nojoy, 9, 1);
    grid->addWidget(Label1, 0, 2);
    grid->addWidget(CmodL, 1, 2, 4, 1);
    grid->addWidget(Label3, 0, 3);
    grid->addWidget(IPBox, 1, 3, 6, 1);
    grid->addWidget(IPBoxDesc, 7, 3);
    auto* serverButtons = new QHBoxLayout;
    for (QPushButton* button : {AddIP, DelIP, EditIPBox}) serverButtons->addWidget(button);
    grid->addLayout(serverButtons, 8, 3);
    auto* mainButtons = new QHBoxLayout;
    for (QPushButton* button : {Setup, Quit, Pellux}) mainButtons->addWidget(button);
    grid->addLayout(mainButtons, 10, 0, 1, 4);

    File = Named(menuBar()->addMenu("File"), "File");
    Exit = Named(File->addAction("Exit"), "Exit");
    EditConfig = Named(File->addAction("Edit Config"), "EditConfig");
    vxfrommenu = Named(File->addAction("Launch Quake!"), "vxfrommenu");
    AboutMenu = Named(menuBar()->addMenu("About"), "AboutMenu");
    About = Named(AboutMenu->addAction("About Box"), "About");
    Splash = Named(AboutMenu->addAction("Splash Screen"), "Splash");

    for (QRadioButton* button : {Normal, Internet, Modem, IPXGame})
        connect(button, &QRadioButton::toggled, this, [this, button](bool on) {
            if (on) OptionClicked(button);
        });
    connect(ListenServ, &QCheckBox::toggled, this, [this] { ListenServ_Click(); });
    connect(Dedicated, &QCheckBox::toggled, this, [this] { Dedicated_Click(); });
    connect(Skill, &QComboBox::editTextChanged, this, [this] { Skill_Change(); });
    connect(Level, &QComboBox::editTextChanged, this, [this] { Level_Change(); });
    IPBox->Click = [this] { IPBox_Click(); };
    connect(AddIP, &QPushButton::clicked, this, [this] { AddIP_Click(); });
    connect(DelIP, &QPushButton::clicked, this, [this] { DelIP_Click(); });
    connect(EditIPBox, &QPushButton::clicked, this, [this] { EditIPBox_Click(); });
    connect(Setup, &QPushButton::clicked, this, [this] { Setup_Click(); });
    connect(Quit, &QPushButton::clicked, this, [this] { Quit_Click(); });
    connect(Pellux, &QPushButton::clicked, this, [this] { Pellux_Click(); });
    connect(Exit, &QAction::triggered, this, [this] { Exit_Click(); });
    connect(EditConfig, &QAction::triggered, this, [this] { EditConfig_Click(); });
    connect(vxfrommenu, &QAction::triggered, this, [this] { vxfrommenu_Click(); });
    connect(About, &QAction::triggered, this, [this] { About_Click(); });
    connect(Splash, &QAction::triggered, this, [this] { Splash_Click(); });
    for (QWidget* field : std::initializer_list<QWidget*>{Players, Qmem, Mspeed, Skill})
        field->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && RealFocusChange(event)) {
        if (watched == Players) Players_LostFocus();
        if (watched == Qmem) Qmem_LostFocus();
        if (watched == Mspeed) Mspeed_LostFocus();
        if (watched == Skill) Skill_LostFocus();
    } else if (event->type() == QEvent::FocusIn && RealFocusChange(event) && watched == Mspeed) {
        Mspeed_GotFocus();
    } else if (event->type() == QEvent::MouseButtonPress && watched == Mspeed) {
        Mspeed_Click();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    Exit_Click();
}

void TForm1::Form_Load() {
    setWindowTitle(QString("Ostrel - Version ") + kVersion);
    TForm3& setup = *App.Form3;
    SetComboText(setup.MComPort, "COM1");
    setup.MIrq->setText("4");
    SetComboText(setup.Mbaud, "57600");
    setup.PlayerName->setText("Player");
    setup.InitString->setText("ATZ");
    setup.HangupString->setText("ATH");
    setup.ClrString->setText("ATZ");
    setup.DialString->setText("ATDT");
    SetComboText(Qmem, "8");
    Nojoy->setChecked(false);
    CdAuto->setChecked(false);
    App.QuakeDir.clear();

    App.InitLauncherLists();
    App.ReadLauncherFiles();
    if (App.QuakeDir.isEmpty()) {
        hide();
        App.Form4->show();
    }
    App.ReadGameConfigs();
}

void TForm1::OptionClicked(QRadioButton* button) {
    if (button == Normal) Normal_Click();
    if (button == Internet) Internet_Click();
    if (button == Modem) Modem_Click();
    if (button == IPXGame) IPXGame_Click();
}

void TForm1::SelectOption(QRadioButton* button) {
    if (button->isChecked())
        OptionClicked(button);
    else
        button->setChecked(true);  // raises the procedure through its toggle
}

void TForm1::SelectConnType(int type) {
    QRadioButton* const buttons[] = {Normal, Internet, Modem, IPXGame};
    if (type >= 0 && type <= 3) SelectOption(buttons[type]);
}

void TForm1::Normal_Click() {
    Players->setText("1");
    // values first: unticking one server mode re-enables the other through its own procedure
    ListenServ->setChecked(false);
    Dedicated->setChecked(false);
    for (QWidget* control : std::initializer_list<QWidget*>{Players, ListenServ, Dedicated, Teams, Noexit, Deathmatch})
        control->setEnabled(false);
    IPBox->setEnabled(true);
}

void TForm1::Internet_Click() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{Players, ListenServ, Dedicated, Teams, Noexit, Deathmatch, IPBox})
        control->setEnabled(true);
}

void TForm1::IPXGame_Click() { Internet_Click(); }

void TForm1::Modem_Click() {
    Players->setText("1");
    Players->setEnabled(false);
    for (QWidget* control : std::initializer_list<QWidget*>{ListenServ, Dedicated, Teams, Noexit, Deathmatch, IPBox})
        control->setEnabled(true);
}

void TForm1::ListenServ_Click() {
    Dedicated->setEnabled(!ListenServ->isChecked());
    update();
}

void TForm1::Dedicated_Click() {
    ListenServ->setEnabled(!Dedicated->isChecked());
    ListenServ->update();
    Dedicated->update();
}

void TForm1::Players_LostFocus() {
    const QString corrected = PlayersCorrected(Players->text());
    if (corrected != Players->text()) Players->setText(corrected);
}

void TForm1::Qmem_LostFocus() { SetComboText(Qmem, QmemCorrected(Qmem->currentText())); }

void TForm1::Mspeed_GotFocus() { Mspeed->clear(); }

void TForm1::Mspeed_Click() { Mspeed->clear(); }

void TForm1::Mspeed_LostFocus() {
    const QString corrected = MspeedCorrected(Mspeed->text());
    if (corrected != Mspeed->text()) Mspeed->setText(corrected);
}

void TForm1::Skill_Change() { SetComboText(Skill, SkillChanged(Skill->currentText())); }

void TForm1::Skill_LostFocus() { SetComboText(Skill, SkillLostFocus(Skill->currentText())); }

void TForm1::Level_Change() { SetComboText(Level, LevelChanged(Level->currentText())); }

void TForm1::Pellux_Click() {
    SetComboText(Level, CutLevel(Level->currentText()));
    LaunchOptions options;
    options.Type = Internet->isChecked() ? Connection::Internet
                   : Modem->isChecked()  ? Connection::Modem
                   : IPXGame->isChecked() ? Connection::IPX
                                          : Connection::Normal;
    options.Level = Level->currentText();
    if (CmodL->ListIndex() >= 0) options.Mod = CmodL->Text();
    options.Qmem = Qmem->currentText();
    options.ListenServ = ListenServ->isChecked();
    options.Dedicated = Dedicated->isChecked();
    options.Deathmatch = Deathmatch->isChecked();
    options.Teams = Teams->isChecked();
    options.Noexit = Noexit->isChecked();
    options.Players = Players->text();
    options.Nojoy = Nojoy->isChecked();
    const CommandLine line = BuildCommandLine(options);

    if (!App.WriteGameConfigs() || !App.WriteLauncherFiles() || !App.WriteServerScript()) return;

    QString program = qEnvironmentVariable("OSTREL_GAME");
    if (program.isEmpty()) program = CaselessPath(App.QuakeDir, "quake.exe");
    QString missing;
    if (!QFileInfo(App.QuakeDir).isDir()) {
        missing = "The game directory " + App.QuakeDir + " was not found.";
    } else if (!program.contains('/')) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty()) missing = "The game program " + program + " was not found.";
        program = found;
    } else {
        const QFileInfo info(program);
        if (!info.exists())
            missing = "The game program " + program + " was not found.";
        else if (info.isDir() || !info.isExecutable())
            missing = "The game program " + program + " is not an executable program.";
        program = info.absoluteFilePath();
    }
    if (!missing.isEmpty()) {
        App.ShowError(missing + "\nThe game was not started.");
        return;
    }
    QString error;
    if (!App.Seams.Start(program, line.Args, App.QuakeDir, error)) {
        App.ShowError("The game program " + program + " could not be started:\n" + error);
        return;
    }
    App.EndProgram();
}

void TForm1::vxfrommenu_Click() { Pellux_Click(); }

void TForm1::Quit_Click() {
    if (App.WriteLauncherFiles() && App.WriteGameConfigs()) App.EndProgram();
}

void TForm1::Exit_Click() { App.EndProgram(); }

void TForm1::IPBox_Click() {
    const int index = IPBox->ListIndex();
    if (index < 0) return;
    const ServerRecord& slot = App.Servers[index];
    if (slot.Description.isEmpty() || slot.Description == "-Desc-") {
        IPBoxDesc->setText("No Description");
        return;
    }
    IPBoxDesc->setText(slot.Address);
    CmodL->SelectText(slot.ModDir);
    SelectConnType(slot.ConnType);
}

void TForm1::AddIP_Click() {
    hide();
    int freeSlot = -1;
    for (int i = 0; i < kSlotCount; ++i) {
        IPBox->SetListIndex(i);
        if (freeSlot < 0 && App.Servers[i].Address == "-Empty-") freeSlot = i;
    }
    if (freeSlot < 0) {
        show();
        MessageRequest request;
        request.Text = "You do not have any free slots... Delete one first!";
        request.Caption = "Alert!";
        App.Seams.Message(request);
        return;
    }
    IPBox->SetListIndex(freeSlot);
    TForm6& dialog = *App.Form6;
    dialog.NewIP->clear();
    dialog.IPDesc->clear();
    dialog.PortNum->setText("26000");
    dialog.show();
}

void TForm1::DelIP_Click() {
    const int index = IPBox->ListIndex();
    if (IPBox->count() == 0 || index < 0) return;
    App.Servers[index].Address = "-Empty-";
    IPBox->clear();
    for (ServerRecord& slot : App.Servers) {
        if (slot.Address == "-Empty-") {
            slot.Description = "-Desc-";
            slot.ModDir = "-CMod-";
            IPBox->addItem("-Empty-");
        } else {
            IPBox->addItem(slot.Address);
        }
    }
    IPBox->Deselect();
}

void TForm1::EditIPBox_Click() {
    const int slot = std::max(IPBox->ListIndex(), 0);
    TForm6& dialog = *App.Form6;
    hide();
    dialog.show();
    const ServerRecord record = App.Servers[slot];
    SelectConnType(record.ConnType);
    if (SlotInUse(record)) {
        dialog.NewIP->setText(record.Address);
        dialog.IPDesc->setText(record.Description);
        dialog.PortNum->setText(record.Port);
        dialog.SpecialIPMod->SelectText(record.ModDir);
    } else {
        dialog.NewIP->clear();
        dialog.IPDesc->clear();
        dialog.SpecialIPMod->SelectText("*NONE*");
        dialog.PortNum->setText("26000");
    }
}

void TForm1::EditConfig_Click() {
    hide();
    TForm8& editor = *App.Form8;
    const QString directory = App.GameDataDir();
    const QString path = CaselessPath(directory, "autoexec.cfg");
    editor.File->setText(path);
    if (App.QuakeDir.isEmpty() || FindCaseless(directory, "autoexec.cfg").isEmpty()) {
        show();
        return;
    }
    QByteArray bytes;
    QString error;
    if (!ReadWholeFile(path, bytes, error)) {
        App.ShowFileError(path, error, false);
        show();
        return;
    }
    QString text;
    for (const QByteArray& line : SplitLines(bytes)) text += GameText(line) + '\n';
    editor.EditBox->setPlainText(text);
    editor.show();
}

void TForm1::About_Click() { App.Form2->show(); }

void TForm1::Splash_Click() {
    TForm7& splash = *App.Form7;
    splash.OKButton->setVisible(true);
    splash.OKButton->setEnabled(true);
    splash.Text1->setText(kVersion);
    splash.show();
}

void TForm1::Setup_Click() {
    hide();
    App.Form3->show();
}

}  // namespace ostrel
