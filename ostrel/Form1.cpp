/*
 * Builds the launcher's main window and runs every choice made in it. The constructor creates the
 * widgets and lays them out in three columns over a button row. It then wires each widget to the
 * procedure named after that widget and its event. The four connection buttons all go through
 * OptionClicked, which enables or disables the server-mode controls for that type. App.Servers
 * holds the server slots, and the row index of IPBox picks the slot that the show, add, delete,
 * edit and store procedures work on. Form_Load must run after construction: it reads the launcher
 * files and sends the user to Form4 when the game directory is unknown or gone. Pellux_Click
 * collects the widgets into LaunchOptions, writes the launch files and starts the game through
 * App.Seams.
 */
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
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Focus that moves to another window or to a pop-up is not a field's loss of focus.
bool RealFocusChange(QEvent* event) {
    // Callers test for FocusOut or FocusIn before calling, so the cast to QFocusEvent matches the
    // event.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace

TForm1::TForm1(TLauncher& app) : App(app) {
    setObjectName("Form1");
    setWindowTitle("Ostrel");
    auto* central = new QWidget(this);
    setCentralWidget(central);

    auto* connection = new QGroupBox("Game:", central);
    Normal = Named(new QRadioButton("Normal 1 Player", connection), "Normal");
    Internet = Named(new QRadioButton("Internet Game", connection), "Internet");
    Modem = Named(new QRadioButton("Modem Game", connection), "Modem");
    IPXGame = Named(new QRadioButton("IPX Game", connection), "IPXGame");
    // Normal is checked before the toggled connections exist, so Normal_Click does not run here
    // and its fields stay enabled until a connection type is selected.
    Normal->setChecked(true);
    auto* connectionLayout = new QVBoxLayout(connection);
    for (QRadioButton* button : {Normal, Internet, Modem, IPXGame})
        connectionLayout->addWidget(button);

    Frame1 = Named(new QGroupBox("Server Mode:", central), "Frame1");
    ListenServ = Named(new QCheckBox("Listen Server Mode", Frame1), "ListenServ");
    Deathmatch = Named(new QCheckBox("Deathmatch", Frame1), "Deathmatch");
    Teams = Named(new QCheckBox("Teamplay", Frame1), "Teams");
    Noexit = Named(new QCheckBox("No level exit", Frame1), "Noexit");
    Label7 = Named(new QLabel("# of players", Frame1), "Label7");
    Players = Named(new QLineEdit("1", Frame1), "Players");
    // Room for four digits plus a 16-pixel margin.
    Players->setMaximumWidth(fontMetrics().horizontalAdvance("0000") + 16);
    auto* frameLayout = new QGridLayout(Frame1);
    frameLayout->addWidget(ListenServ, 0, 0, 1, 2);
    frameLayout->addWidget(Deathmatch, 1, 0, 1, 2);
    frameLayout->addWidget(Teams, 2, 0, 1, 2);
    frameLayout->addWidget(Noexit, 3, 0, 1, 2);
    frameLayout->addWidget(Label7, 4, 0);
    frameLayout->addWidget(Players, 4, 1, Qt::AlignLeft);
    // Column 1 takes the spare width, so Players stays narrow and aligned left instead of
    // stretching.
    frameLayout->setColumnStretch(1, 1);
    // Dedicated lies outside the Frame1 group; the left column places it just below the group.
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

    // left: the kind of game and the server mode
    auto* left = new QVBoxLayout;
    left->addWidget(connection);
    left->addWidget(Frame1);
    left->addWidget(Dedicated);
    left->addStretch(1);

    // middle: the options of the run, each caption beside its field, then the mods, which take the height
    // left
    auto* options = new QFormLayout;
    options->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    options->addRow(Label2, Level);
    options->addRow(Label6, Skill);
    options->addRow(Label4, Qmem);
    options->addRow(Label5, Mspeed);
    auto* checks = new QGridLayout;
    checks->addWidget(Mlook, 0, 0);
    checks->addWidget(Crosshairs, 0, 1);
    checks->addWidget(CdAuto, 1, 0);
    checks->addWidget(Nojoy, 1, 1);
    auto* middle = new QVBoxLayout;
    middle->addLayout(options);
    middle->addLayout(checks);
    middle->addSpacing(6);
    middle->addWidget(Label1);
    middle->addWidget(CmodL, 1);

    // right: the servers
    auto* serverButtons = new QHBoxLayout;
    for (QPushButton* button : {AddIP, DelIP, EditIPBox})
        serverButtons->addWidget(button);
    auto* right = new QVBoxLayout;
    right->addWidget(Label3);
    right->addWidget(IPBox, 1);
    right->addWidget(IPBoxDesc);
    right->addLayout(serverButtons);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    // Extra width is shared 3 to 2 between the middle and right columns; the left column gets only
    // its size hint.
    columns->addLayout(middle, 3);
    columns->addLayout(right, 2);
    auto* mainButtons = new QHBoxLayout;
    mainButtons->addStretch(1);
    for (QPushButton* button : {Setup, Quit, Pellux})
        mainButtons->addWidget(button);
    auto* whole = new QVBoxLayout(central);
    whole->addLayout(columns, 1);
    whole->addLayout(mainButtons);
    for (QLabel* label : {Label1, Label3})
        label->setBuddy(label == Label1 ? static_cast<QWidget*>(CmodL) : IPBox);

    File = Named(menuBar()->addMenu("File"), "File");
    Exit = Named(File->addAction("Exit"), "Exit");
    EditConfig = Named(File->addAction("Edit Config"), "EditConfig");
    vxfrommenu = Named(File->addAction("Launch Quake!"), "vxfrommenu");
    AboutMenu = Named(menuBar()->addMenu("About"), "AboutMenu");
    About = Named(AboutMenu->addAction("About Box"), "About");
    Splash = Named(AboutMenu->addAction("Splash Screen"), "Splash");

    // Toggled fires for the button that turns off as well as the one that turns on; the test runs
    // the procedure once, for the newly checked button.
    for (QRadioButton* button : {Normal, Internet, Modem, IPXGame})
        connect(button, &QRadioButton::toggled, this, [this, button](bool on) {
            if (on) OptionClicked(button);
        });
    connect(ListenServ, &QCheckBox::toggled, this, [this] { ListenServ_Click(); });
    connect(Dedicated, &QCheckBox::toggled, this, [this] { Dedicated_Click(); });
    connect(Skill, &QComboBox::editTextChanged, this, [this] { Skill_Change(); });
    connect(Level, &QComboBox::editTextChanged, this, [this] { Level_Change(); });
    // TListBox is given a callable member named Click rather than a signal connection.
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
    // The list's type is spelled out because the four pointers are of different widget types.
    for (QWidget* field : std::initializer_list<QWidget*>{Players, Qmem, Mspeed, Skill})
        field->installEventFilter(this);
}

// Routes focus losses from real focus changes to the matching field's LostFocus procedure. Only
// Mspeed gets the focus-in and mouse-press procedures.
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
    // The base result is returned for every event, so the fields still receive and handle these
    // events themselves.
    return QMainWindow::eventFilter(watched, event);
}

// Closing the window acts like the Exit menu: the launcher ends without writing any file, unlike
// Quit.
void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    Exit_Click();
}

void TForm1::Form_Load() {
    setWindowTitle(QString("Ostrel - Version ") + kVersion);
    // The start values are set before the files are read, so values found in the files take their
    // place.
    App.Form3->SetStartValues();
    SetComboText(Qmem, "8");
    Nojoy->setChecked(false);
    CdAuto->setChecked(false);
    // Cleared so that an empty QuakeDir after the reads means the files supplied none.
    App.QuakeDir.clear();

    App.InitLauncherLists();
    App.ReadLauncherFiles();
    // The main window hides and Form4 asks for the directory. ReadGameConfigs below runs in every
    // case, whether or not a directory was found.
    if (App.QuakeDir.isEmpty()) {
        hide();
        App.Form4->show();
    } else if (!App.GameDirectoryFound()) {
        // gone since the last run: every save would fail, so the directory is asked for again
        App.ShowError("The game directory " + App.QuakeDir +
                      " was not found: it was deleted, or it lies on a disk that is not mounted.\n"
                      "Please choose the game directory.");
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

// Checking a button that is already checked emits no toggled signal, so that case calls the
// procedure directly. Either way the procedure runs once.
void TForm1::SelectOption(QRadioButton* button) {
    if (button->isChecked())
        OptionClicked(button);
    else
        button->setChecked(true); // raises the procedure through its toggle
}

void TForm1::SelectConnType(int type) {
    QRadioButton* const buttons[] = {Normal, Internet, Modem, IPXGame};
    // The index follows the array: 0 Normal, 1 Internet, 2 Modem, 3 IPX. A slot with ConnType 2
    // selects Modem.
    if (type >= 0 && type <= 3) SelectOption(buttons[type]);
}

void TForm1::Normal_Click() {
    Players->setText("1");
    // values first: unticking one server mode re-enables the other through its own procedure
    ListenServ->setChecked(false);
    Dedicated->setChecked(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{Players, ListenServ, Dedicated, Teams, Noexit, Deathmatch})
        control->setEnabled(false);
    // The server list stays usable in a one-player game.
    IPBox->setEnabled(true);
}

void TForm1::Internet_Click() {
    // Every server control and the list are enabled. IPXGame_Click gives the IPX type the same
    // state.
    for (QWidget* control :
         std::initializer_list<QWidget*>{Players, ListenServ, Dedicated, Teams, Noexit, Deathmatch, IPBox})
        control->setEnabled(true);
}

void TForm1::IPXGame_Click() {
    Internet_Click();
}

void TForm1::Modem_Click() {
    // The player count is fixed at 1 and locked, while the server modes stay available.
    Players->setText("1");
    Players->setEnabled(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{ListenServ, Dedicated, Teams, Noexit, Deathmatch, IPBox})
        control->setEnabled(true);
}

void TForm1::ListenServ_Click() {
    // Listen and dedicated modes exclude each other: ticking one disables the other, and unticking
    // it enables the other again.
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
    // Writes only when the correction differs, so unchanged text keeps its cursor and undo
    // history.
    if (corrected != Players->text()) Players->setText(corrected);
}

void TForm1::Qmem_LostFocus() {
    SetComboText(Qmem, QmemCorrected(Qmem->currentText()));
}

void TForm1::Mspeed_GotFocus() {
    // Mspeed empties on each real focus entry and each mouse press, so a new value is typed from
    // scratch; Mspeed_LostFocus then corrects whatever was left.
    Mspeed->clear();
}

void TForm1::Mspeed_Click() {
    Mspeed->clear();
}

void TForm1::Mspeed_LostFocus() {
    const QString corrected = MspeedCorrected(Mspeed->text());
    if (corrected != Mspeed->text()) Mspeed->setText(corrected);
}

void TForm1::Skill_Change() {
    // Runs on every edit of the text, so Skill is rewritten with SkillChanged's result as the user
    // types.
    SetComboText(Skill, SkillChanged(Skill->currentText()));
}

void TForm1::Skill_LostFocus() {
    SetComboText(Skill, SkillLostFocus(Skill->currentText()));
}

void TForm1::Level_Change() {
    SetComboText(Level, LevelChanged(Level->currentText()));
}

void TForm1::Pellux_Click() {
    // The level text is cut first, so the cut value is both launched and kept in the field.
    SetComboText(Level, CutLevel(Level->currentText()));
    LaunchOptions options;
    // The first checked button decides; when none of the other three is checked the type is
    // Normal.
    options.Type = Internet->isChecked()  ? Connection::Internet
                   : Modem->isChecked()   ? Connection::Modem
                   : IPXGame->isChecked() ? Connection::IPX
                                          : Connection::Normal;
    options.Level = Level->currentText();
    // A mod is passed only when a list row is selected; otherwise options.Mod stays unset.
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
    // Refusals are checked before any file is written; the message says so, and the launcher stays
    // open.
    if (line.Refused) {
        App.ShowError(RefusalText(*line.Refused));
        return;
    }
    // The mod's startup script is checked only for a real mod name; "*NONE*" skips the check.
    if (options.Mod && *options.Mod != "*NONE*" && !App.ModStartupScriptAccepted(*options.Mod)) return;

    if (!App.WriteLaunchFiles()) return;

    // OSTREL_GAME, when set, replaces quake.exe in the game directory as the program to start.
    const QString named = qEnvironmentVariable("OSTREL_GAME");
    QString program = named.isEmpty() ? CaselessPath(App.QuakeDir, "quake.exe") : named;
    // names what was looked for, and how to point the launcher at another game program
    const QString sought = named.isEmpty()
                               ? "The game program " + program +
                                     " (quake.exe in the game directory; the variable OSTREL_GAME is not set)"
                               : "The game program " + program + ", named by the variable OSTREL_GAME,";
    const QString hint =
        named.isEmpty()
            ? "\nSet the variable OSTREL_GAME to the path of a Linux Quake engine to start it instead."
            : QString();
    QString missing;
    // The game directory is checked first, even when OSTREL_GAME names a program elsewhere,
    // because QuakeDir is also passed to Start.
    if (!QFileInfo(App.QuakeDir).isDir()) {
        missing = "The game directory " + App.QuakeDir + " was not found.";
    } else if (!program.contains('/')) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty()) missing = sought + " was not found in the directories of PATH." + hint;
        program = found;
    } else {
        // A name with a slash is checked as a file, which must exist, must not be a directory and
        // must be executable. It is then made absolute.
        const QFileInfo info(program);
        if (!info.exists())
            missing = sought + " was not found." + hint;
        else if (info.isDir() || !info.isExecutable())
            missing = sought + " is not an executable program." + hint;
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
    // The launcher ends only after a successful start; each failure above leaves it open after its
    // message.
    App.EndProgram();
}

QString TForm1::RefusalText(const LaunchRefusal& refusal) const {
    // Picks the caption of the refused field, so the message names the field as it appears on
    // screen. Any field other than Mod, Qmem or Players is reported under the Level caption.
    const QLabel* caption = refusal.Field == LaunchField::Mod       ? Label1
                            : refusal.Field == LaunchField::Qmem    ? Label4
                            : refusal.Field == LaunchField::Players ? Label7
                                                                    : Label2;
    const qsizetype shown = 80;
    const QString text =
        refusal.Text.size() > shown ? refusal.Text.left(shown) + QChar(0x2026) : refusal.Text;
    return "The game was not started: the text of " + caption->text() + ", \"" + text + "\", " +
           refusal.Reason +
           ".\nOnly what the field means can go to the game; the rest would reach it as options or console "
           "commands of its own. No file was written.";
}

void TForm1::vxfrommenu_Click() {
    Pellux_Click();
}

void TForm1::Quit_Click() {
    // a file that cannot be written has had its message; Quit ends the launcher all the same
    App.WriteLauncherFiles();
    App.WriteGameConfigs();
    App.EndProgram();
}

void TForm1::Exit_Click() {
    // Unlike Quit, nothing is written before the launcher ends.
    App.EndProgram();
}

void TForm1::IPBox_Click() {
    const int index = IPBox->ListIndex();
    if (index < 0) return;
    // The row index is used directly as the slot index, so the list rows must match App.Servers
    // one to one, as FillServerList fills them.
    const ServerRecord& slot = App.Servers[index];
    // A slot with no description shows "No Description" and leaves the mod and connection type
    // unchanged.
    if (slot.Description.isEmpty() || slot.Description == "-Desc-") {
        IPBoxDesc->setText("No Description");
        return;
    }
    // The slot's address goes to IPBoxDesc, and its mod and connection type are selected in the
    // main window.
    IPBoxDesc->setText(slot.Address);
    CmodL->SelectText(slot.ModDir);
    SelectConnType(slot.ConnType);
}

void TForm1::AddIP_Click() {
    // The main window hides first; it shows again only when no slot is free, because otherwise
    // Form6 takes over.
    hide();
    int freeSlot = -1;
    // Finds the first slot whose address is "-Empty-". If slots 0 and 1 hold servers and slot 2 is
    // empty, freeSlot is 2.
    for (int i = 0; i < kSlotCount; ++i) {
        IPBox->SetListIndex(i);
        if (freeSlot < 0 && App.Servers[i].Address == "-Empty-") freeSlot = i;
    }
    if (freeSlot < 0) {
        show();
        MessageRequest request;
        request.Owner = this;
        request.Text = "You do not have any free slots... Delete one first!";
        request.Caption = "Alert!";
        App.Message(request);
        return;
    }
    // The list is left on the free slot, because StoreServer later reads this index to know where
    // to store.
    IPBox->SetListIndex(freeSlot);
    App.Form6->OpenEmpty();
}

void TForm1::DelIP_Click() {
    const int index = IPBox->ListIndex();
    if (IPBox->count() == 0 || index < 0) return;
    // Only the selected slot is emptied, but the loop then resets the description and mod of every
    // empty slot.
    App.Servers[index].Address = "-Empty-";
    for (ServerRecord& slot : App.Servers) {
        if (slot.Address == "-Empty-") {
            slot.Description = "-Desc-";
            slot.ModDir = "-CMod-";
        }
    }
    // The refilled list shows addresses and has no row selected.
    FillServerList(ServerListShows::Addresses);
}

void TForm1::EditIPBox_Click() {
    // With no row selected, slot 0 is edited.
    const int slot = std::max(IPBox->ListIndex(), 0);
    hide();
    // A copy of the slot is taken before any dialog opens.
    const ServerRecord record = App.Servers[slot];
    App.Form6->show();
    // The main window's connection buttons follow the slot's type as well as the dialog's.
    SelectConnType(record.ConnType);
    // the dialog's own buttons too, or Save would store the type the last dialog was left with
    App.Form6->ShowConnType(record.ConnType);
    // A slot in use fills the dialog with its values; a free slot opens the dialog empty.
    if (SlotInUse(record))
        App.Form6->ShowSlot(record);
    else
        App.Form6->ShowFreeSlot();
}

void TForm1::StoreServer(const ServerRecord& typed, int type) {
    // Uses the same slot rule as EditIPBox_Click, and reads the index before the list is cleared.
    const int slot = std::max(IPBox->ListIndex(), 0);
    IPBox->clear();
    ServerRecord& record = App.Servers[slot];
    record.Address = typed.Address;
    // An empty description keeps the one stored. Address, mod and port are always overwritten,
    // even when empty.
    if (!typed.Description.isEmpty()) record.Description = typed.Description;
    record.ModDir = typed.ModDir;
    record.Port = typed.Port;
    if (type != 0) {
        // A nonzero type is stored in the slot and also selected in the main window.
        record.ConnType = std::int16_t(type);
        SelectConnType(type);
    }
    // The refilled list shows descriptions.
    FillServerList(ServerListShows::Descriptions);
}

void TForm1::FillServerList(ServerListShows shows) {
    IPBox->clear();
    IPBox->addItems(ServerListEntries(App.Servers, shows));
    IPBox->Deselect();
}

void TForm1::PlaceOnScreen() {
    // The window is at least 760 by 440 and larger when its size hint asks for more: a 700 by 500
    // hint gives 760 by 500.
    resize(sizeHint().expandedTo(QSize(760, 440)));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window in the screen's available area, which leaves out the panels; without
        // a screen the window is only resized.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TForm1::EditConfig_Click() {
    // the main window stays when there is no script to edit
    const QString directory = App.GameDataDir();
    const QString path = CaselessPath(directory, "autoexec.cfg");
    // Returns quietly when no game directory is set or no autoexec.cfg exists in any letter case.
    if (App.QuakeDir.isEmpty() || FindCaseless(directory, "autoexec.cfg").isEmpty()) return;
    QByteArray bytes;
    // On any outcome other than Read, the main window stays shown.
    if (App.ReadAndReport(path, bytes) != ReadOutcome::Read) return;
    hide();
    QString text;
    // Each line is converted on its own and ends with '\n', so the text ends with a newline even
    // when the file does not.
    for (const QByteArrayView line : SplitLines(bytes))
        text += GameText(line) + '\n';
    // Form8 receives the path along with the text.
    App.Form8->Open(path, text);
}

void TForm1::About_Click() {
    // The main window stays shown behind the About window.
    App.Form2->show();
}

void TForm1::Splash_Click() {
    App.Form7->ShowVersion(true);
}

void TForm1::Setup_Click() {
    // Form3's Save and Cancel show the main window again.
    hide();
    App.Form3->show();
}

} // namespace ostrel
