/*
 * The application's main MDI window. It creates shared actions, tool bars and menus, and hosts
 * browser and editor children as subwindows. The browser and editor tool bar buttons forward to
 * whichever child is active, and they are shown and enabled only when that child reports its state
 * through UpdateToolBars. On every change of active child, the menu bar is rebuilt from that
 * child's menu groups. Every action handler runs inside Guarded, which turns exceptions into error
 * boxes. Status tips go through a throttled hint bar. The global MainForm points at the window
 * from the end of its constructor until its destructor.
 */
#include "app/Main.h"

#include "app/BrowserForm.h"
#include "app/EditorForm.h"
#include "app/MainDataModuleUnit.h"
#include "app/MdiChildForm.h"
#include "app/PropertiesUnit.h"
#include "app/UserDialogs.h"
#include "library/LibBspFileUnit.h"
#include "library/LibFileUnit.h"
#include "library/LibWadFileUnit.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSizePolicy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <exception>
#include <new>

// Set at the end of TMainForm's constructor. The destructor resets it to null only if it still
// points at the window being destroyed.
TMainForm* MainForm = nullptr;

namespace {

// The hint bar is repainted at most once per frame of a 60 Hz screen.
constexpr int HintFrameMs = 16;

// The widest a child's title stands in the Window menu, in pixels.
constexpr int kWindowListTitleWidth = 400;

// A tool bar button's glyph: the desktop theme's icon where it has one, else ours.
QIcon Glyph(const char* ThemeName, const char* OwnFile) {
    return QIcon::fromTheme(QString::fromLatin1(ThemeName),
                            QIcon(QStringLiteral(":/resources/") + QString::fromLatin1(OwnFile)));
}

// A hint of the form "short|long": the short part is the tooltip, the long part goes to the hint bar.
void SetHint(QAction* Action, const QString& Hint) {
    // For example, "Open wad file|Click to open a wad file" gives the tooltip "Open wad file" and
    // the status tip "Click to open a wad file". A hint without a bar is used whole for both.
    const qsizetype bar = Hint.indexOf('|');
    const QString shortPart = bar < 0 ? Hint : Hint.left(bar);
    const QString longPart = bar < 0 ? Hint : Hint.mid(bar + 1);
    Action->setToolTip(shortPart);
    Action->setStatusTip(longPart);
}

} // namespace

// ':' counts as a separator so that a drive prefix is never taken as part of an extension. For
// example, "C:\maps\E1M1.BSP" gives ".bsp", while "dir.v2/readme" gives an empty string because
// its dot lies before the last separator.
QString LowerCaseExtension(const QString& FileName) {
    const qsizetype dot = FileName.lastIndexOf('.');
    const qsizetype separator =
        std::max({FileName.lastIndexOf('/'), FileName.lastIndexOf('\\'), FileName.lastIndexOf(':')});
    if (dot < 0 || dot < separator) return QString();
    return FileName.mid(dot).toLower();
}

// When Horizontal is true, rows are stacked down the height; otherwise columns are laid out across
// the width. Every slice gets total/Count, and the last one also takes the remainder. For example,
// 3 rows in a height of 100 get y = 0, 33 and 66, with heights 33, 33 and 34. A count of 0 or less
// gives no rectangles.
std::vector<TTileRect> TileRects(int Count, int Width, int Height, bool Horizontal) {
    std::vector<TTileRect> rects;
    if (Count <= 0) return rects;
    const int total = Horizontal ? Height : Width;
    const int share = total / Count;
    for (int i = 0; i < Count; ++i) {
        const int start = i * share;
        const int length = i == Count - 1 ? total - start : share;
        if (Horizontal)
            rects.push_back({0, start, Width, length});
        else
            rects.push_back({start, 0, length, Height});
    }
    return rects;
}

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
    setWindowTitle(QStringLiteral("Tamsel Texture Tool"));
    resize(594, 346);
    setMinimumSize(380, 240);

    FMdiArea = new QMdiArea(this);
    FMdiArea->setObjectName(QStringLiteral("ClientArea"));
    FMdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    FMdiArea->setBackground(QApplication::palette().brush(QPalette::Dark));
    // Mouse tracking makes moves over the empty area arrive without a button held, and eventFilter
    // relies on that.
    FMdiArea->viewport()->setMouseTracking(true);
    FMdiArea->viewport()->installEventFilter(this);
    setCentralWidget(FMdiArea);

    FHintBar = new QStatusBar(this);
    FHintBar->setObjectName(QStringLiteral("HintBar"));
    FHintBar->setSizeGripEnabled(true);
    setStatusBar(FHintBar);

    // The order of these calls matters. The actions must exist before they are connected or put on
    // bars, and the menus must exist before the menu bar is built from them.
    CreateActions();
    ConnectForwarding();
    CreateToolBars();
    CreateMenus();
    RebuildMenuBar();
    connect(FMdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::ChildActivated);

    MainForm = this;

    // A palette file that does not load leaves the window without a palette; the window opens all the same.
    const QByteArray path = MainFormProperties ? MainFormProperties->GlobalPalettePath : QByteArray();
    try {
        TPaletteRef palette = TPaletteRef::Create();
        palette->LoadFromFile(path.toStdString());
        StartupPalette = palette;
    } catch (const Exception& e) {
        // Shown once the window is up, so that the box stands over it.
        const QString message = QString::fromStdString(e.Message());
        // The message is copied into the lambda because the exception is gone by the time the box
        // appears.
        QTimer::singleShot(0, this, [this, message] { UserDialogs().ShowError(this, message); });
    }
}

TMainForm::~TMainForm() {
    // Disconnecting first keeps the closing children from triggering ChildActivated, and with it
    // menu bar rebuilds, during teardown.
    disconnect(FMdiArea, nullptr, this, nullptr);
    FMdiArea->viewport()->removeEventFilter(this);
    // The children go first, while the hint bar they report to still exists. A browser frees the frames of
    // its editors itself, so a frame is looked at again before it is freed.
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow* window : FMdiArea->subWindowList())
        windows << window;
    for (const QPointer<QMdiSubWindow>& window : windows)
        delete window.data();
    delete FHintBar.data();
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateActions() {
    auto make = [this](QAction*& Action, const char* Name, const char* Theme, const char* File,
                       const QString& Hint, void (TMainForm::*Handler)()) {
        // Main-form actions call their TMainForm handler through Guarded. The visible text is the
        // short part of the hint.
        Action = new QAction(Glyph(Theme, File), QString(), this);
        Action->setObjectName(QString::fromLatin1(Name));
        const qsizetype bar = Hint.indexOf('|');
        Action->setText(bar < 0 ? Hint : Hint.left(bar));
        SetHint(Action, Hint);
        connect(Action, &QAction::triggered, this,
                [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
    };
    make(sb_NewWadFile, "sb_NewWadFile", "document-new", "tb_newwad.png",
         QStringLiteral("New wadfile|Click to create a new wadfile"), &TMainForm::NewWadClick);
    make(sb_FileOpen, "sb_FileOpen", "document-open", "tb_open.png",
         QStringLiteral("Open wad file|Click to open a wad file"), &TMainForm::FileOpenClick);
    make(sb_TileHorizontally, "sb_TileHorizontally", "view-split-top-bottom", "tb_tilehorizontal.png",
         QStringLiteral("Tile horizontally|Click to tile all windows horizontally"),
         &TMainForm::TileHorizontallyClick);
    make(sb_TileVertical, "sb_TileVertical", "view-split-left-right", "tb_tilevertical.png",
         QStringLiteral("Tile vertically|Click to tile all windows vertically"),
         &TMainForm::TileVerticallyClick);
    make(sb_WindowCascade, "sb_WindowCascade", "window-cascade", "tb_cascade.png",
         QStringLiteral("Cascade|Click to cascade all windows"), &TMainForm::WindowCascadeClick);

    auto child = [this](QAction*& Action, const char* Name, const char* Theme, const char* File,
                        const QString& Hint) {
        // Child actions get no handler here; ConnectForwarding connects them after this runs.
        Action = new QAction(Glyph(Theme, File), QString(), this);
        Action->setObjectName(QString::fromLatin1(Name));
        const qsizetype bar = Hint.indexOf('|');
        Action->setText(Hint.left(bar));
        SetHint(Action, Hint);
    };
    child(fb_sb_FileSave, "fb_sb_FileSave", "document-save", "tb_save.png",
          QStringLiteral("Save wad file|Click to save this wad file"));
    child(fb_sb_EditNew, "fb_sb_EditNew", "list-add", "tb_newitem.png",
          QStringLiteral("New item|Click to create a new item (Ctrl+N)"));
    child(fb_sb_EditCut, "fb_sb_EditCut", "edit-cut", "tb_cut.png",
          QStringLiteral("Cut item|Click to cut item to the clipboard (Ctrl+X)"));
    // Cut starts disabled and stays so until UpdateToolBars enables it for an active browser.
    fb_sb_EditCut->setEnabled(false);
    child(fb_sb_EditCopy, "fb_sb_EditCopy", "edit-copy", "tb_copy.png",
          QStringLiteral("Copy item|Click to copy item to the clipboard in native format (Ctrl+C)"));
    child(fb_sb_EditPaste, "fb_sb_EditPaste", "edit-paste", "tb_paste.png",
          QStringLiteral("Paste item|Click to paste an item from the clipboard (Ctrl+V)"));
    child(fb_sb_EditViewDetailed, "fb_sb_EditViewDetailed", "document-properties", "tb_viewdetail.png",
          QStringLiteral("View detail|Click to open item for viewing/editing"));

    child(ef_sb_CopyGraphic, "ef_sb_CopyGraphic", "edit-copy", "tb_copy.png",
          QStringLiteral("Copy item|Click to copy item to the clipboard in native format (Ctrl+C)"));
    child(ef_sb_EditPaste, "ef_sb_EditPaste", "edit-paste", "tb_paste.png",
          QStringLiteral("Paste item|Click to paste an item from the clipboard (Ctrl+V)"));
    child(ef_sb_EditLoad, "ef_sb_EditLoad", "document-open", "tb_load.png",
          QStringLiteral("Load item|Click to load an item from a file"));
    child(ef_sb_EditSaveAs, "ef_sb_EditSaveAs", "document-save-as", "tb_saveas.png",
          QStringLiteral("Save item|Click to save item to a file"));
    child(ef_sb_ViewZoomIn, "ef_sb_ViewZoomIn", "zoom-in", "tb_zoomin.png",
          QStringLiteral("Zoom In|Click to enlarge  magnification (Ctrl+I)"));
    child(ef_sb_ViewZoomOut, "ef_sb_ViewZoomOut", "zoom-out", "tb_zoomout.png",
          QStringLiteral("Zoom Out|Click to reduce magnification (Ctrl+O)"));
    child(ef_sb_ViewTiled, "ef_sb_ViewTiled", "view-grid", "tb_tiled.png",
          QStringLiteral("View tiled|Click to toggle tiled display on or off (Ctrl+T)"));
    child(ef_sb_EditResample, "ef_sb_EditResample", "view-refresh", "tb_resample.png",
          QStringLiteral("Resample|Click to resample submips from mainmip"));
}

template <class TChild> TChild* TMainForm::ActiveChildOf() const {
    // Null when no child is active or the active child is of another type.
    return qobject_cast<TChild*>(ActiveChild());
}

void TMainForm::ConnectForwarding() {
    auto browser = [this](QAction* Action, void (TFormBrowser::*Handler)()) {
        connect(Action, &QAction::triggered, this, [this, Handler] {
            Guarded([this, Handler] {
                // With no browser active, the action does nothing.
                if (TFormBrowser* form = ActiveChildOf<TFormBrowser>()) (form->*Handler)();
            });
        });
    };
    browser(fb_sb_FileSave, &TFormBrowser::FileSaveClick);
    browser(fb_sb_EditNew, &TFormBrowser::EditNewClick);
    browser(fb_sb_EditCut, &TFormBrowser::EditCutClick);
    browser(fb_sb_EditCopy, &TFormBrowser::EditCopyClick);
    browser(fb_sb_EditPaste, &TFormBrowser::EditPasteClick);
    browser(fb_sb_EditViewDetailed, &TFormBrowser::EditViewDetailedClick);
    auto editor = [this](QAction* Action, void (TfEditorForm::*Handler)()) {
        connect(Action, &QAction::triggered, this, [this, Handler] {
            Guarded([this, Handler] {
                if (TfEditorForm* form = ActiveChildOf<TfEditorForm>()) (form->*Handler)();
            });
        });
    };
    editor(ef_sb_CopyGraphic, &TfEditorForm::CopyGraphicClick);
    editor(ef_sb_EditPaste, &TfEditorForm::EditPasteClick);
    editor(ef_sb_EditLoad, &TfEditorForm::EditLoadClick);
    editor(ef_sb_EditSaveAs, &TfEditorForm::EditSaveAsClick);
    editor(ef_sb_ViewZoomIn, &TfEditorForm::ViewZoomInClick);
    editor(ef_sb_ViewZoomOut, &TfEditorForm::ViewZoomOutClick);
    editor(ef_sb_ViewTiled, &TfEditorForm::ViewTiledClick);
    editor(ef_sb_EditResample, &TfEditorForm::EditResampleClick);
}

void TMainForm::CreateToolBars() {
    auto bar = [this](const char* Name, std::initializer_list<QAction*> Actions) {
        auto* toolBar = new QToolBar(this);
        toolBar->setObjectName(QString::fromLatin1(Name));
        toolBar->setMovable(false);
        toolBar->setFloatable(false);
        toolBar->setIconSize(QSize(16, 16));
        for (QAction* action : Actions)
            toolBar->addAction(action);
        // Bars are added left to right in the order of these calls.
        addToolBar(Qt::TopToolBarArea, toolBar);
        return toolBar;
    };
    MainFormToolBar1 = bar("MainFormToolBar1", {sb_NewWadFile, sb_FileOpen});
    FormBrowserToolBar = bar("FormBrowserToolBar", {fb_sb_FileSave, fb_sb_EditNew, fb_sb_EditCut,
                                                    fb_sb_EditCopy, fb_sb_EditPaste, fb_sb_EditViewDetailed});
    EditorFormToolBar =
        bar("EditorFormToolBar", {ef_sb_CopyGraphic, ef_sb_EditPaste, ef_sb_EditLoad, ef_sb_EditSaveAs,
                                  ef_sb_ViewZoomIn, ef_sb_ViewZoomOut, ef_sb_ViewTiled, ef_sb_EditResample});
    // The last bar of the strip takes the rest of its width; a spacer in front keeps its buttons at the
    // right.
    MainFormToolbar2 = bar("MainFormToolbar2", {});
    auto* spacer = new QWidget(MainFormToolbar2);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    MainFormToolbar2->addWidget(spacer);
    MainFormToolbar2->addAction(sb_TileHorizontally);
    MainFormToolbar2->addAction(sb_TileVertical);
    MainFormToolbar2->addAction(sb_WindowCascade);
    // The browser and editor bars are shown only by UpdateToolBars, for the active child of their
    // kind.
    FormBrowserToolBar->hide();
    EditorFormToolBar->hide();
}

void TMainForm::CreateMenus() {
    auto item = [this](QMenu* Menu, QAction*& Action, const char* Name, const QString& Caption,
                       const QString& Hint, void (TMainForm::*Handler)()) {
        // Menu items share their handlers with the tool bar actions but carry only a status tip,
        // with no tooltip.
        Action = Menu->addAction(Caption);
        Action->setObjectName(QString::fromLatin1(Name));
        Action->setStatusTip(Hint);
        connect(Action, &QAction::triggered, this,
                [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
    };
    FileMenu = new QMenu(QStringLiteral("&File"), this);
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    item(FileMenu, NewWad, "NewWad", QStringLiteral("&New wad"), QStringLiteral("Create a new wad file"),
         &TMainForm::NewWadClick);
    item(FileMenu, FileOpen, "FileOpen", QStringLiteral("&Open..."), QStringLiteral("Open wad file"),
         &TMainForm::FileOpenClick);
    FileMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    item(FileMenu, FileExit, "FileExit", QStringLiteral("E&xit"), QStringLiteral("Exit Tamsel"),
         &TMainForm::FileExitClick);

    WindowMenu = new QMenu(QStringLiteral("&Window"), this);
    WindowMenu->setObjectName(QStringLiteral("WindowMenu"));
    item(WindowMenu, TileHorizontally, "TileHorizontally", QStringLiteral("Tile &Horizontally"),
         QStringLiteral("Tile all windows horizontally"), &TMainForm::TileHorizontallyClick);
    item(WindowMenu, TileVertically, "TileVertically", QStringLiteral("Tile &Vertically"),
         QStringLiteral("Tile all windows vertically"), &TMainForm::TileVerticallyClick);
    item(WindowMenu, WindowCascade, "WindowCascade", QStringLiteral("&Cascade"),
         QStringLiteral("Cascade all windows"), &TMainForm::WindowCascadeClick);
    item(WindowMenu, WindowArrange, "WindowArrange", QStringLiteral("&Arrange All"),
         QStringLiteral("Arrange minimized windows"), &TMainForm::WindowArrangeClick);
    // The list of children is rebuilt each time the menu opens, so it is never stale.
    connect(WindowMenu, &QMenu::aboutToShow, this, &TMainForm::FillWindowList);

    HelpMenu = new QMenu(QStringLiteral("&Help"), this);
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    item(HelpMenu, HelpAbout, "HelpAbout", QStringLiteral("&About"), QString(), &TMainForm::HelpAboutClick);
}

void TMainForm::RebuildMenuBar() {
    QMenuBar* bar = menuBar();
    bar->clear();
    auto* child = qobject_cast<TMdiChildForm*>(ActiveChild());
    // A child's group 0 takes the place of the File menu, and only an empty group 0 keeps the
    // window's own File menu. Window and Help always come last.
    QList<QMenu*> files = child ? child->MenusOfGroup(0) : QList<QMenu*>();
    if (files.isEmpty()) files = {FileMenu};
    for (QMenu* menu : files)
        bar->addMenu(menu);
    if (child)
        for (QMenu* menu : child->MenusOfGroup(1))
            bar->addMenu(menu);
    bar->addMenu(WindowMenu);
    bar->addMenu(HelpMenu);
}

// The platform's MDI window menu lists the open children after the menu's own items.
void TMainForm::FillWindowList() {
    // The actions from the previous opening, including the separator, are removed and deleted
    // before the list is built again.
    for (QAction* action : FWindowListActions) {
        WindowMenu->removeAction(action);
        delete action;
    }
    FWindowListActions.clear();
    const QList<QMdiSubWindow*> windows = FMdiArea->subWindowList();
    if (windows.isEmpty()) return;
    FWindowListActions << WindowMenu->addSeparator();
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        // a long title is cut in the middle, so the menu stays narrow and both ends of a path show
        const QString title = WindowMenu->fontMetrics().elidedText(window->windowTitle(), Qt::ElideMiddle,
                                                                   kWindowListTitleWidth);
        // "&" makes the number the item's mnemonic. For example, the third child becomes "&3
        // title", opened with the key 3.
        QAction* action = WindowMenu->addAction(QStringLiteral("&%1 %2").arg(number).arg(title));
        action->setCheckable(true);
        action->setChecked(window == FMdiArea->currentSubWindow());
        // The action may outlive its window until the menu is rebuilt, so the window is checked
        // before it is activated.
        QPointer<QMdiSubWindow> target = window;
        connect(action, &QAction::triggered, this, [this, target] {
            if (target) FMdiArea->setActiveSubWindow(target);
        });
        FWindowListActions << action;
    }
}

void TMainForm::ChildActivated(QMdiSubWindow*) {
    // This is also called with null when the last child goes, and the rebuild then restores the
    // plain menus.
    RebuildMenuBar();
}

QWidget* TMainForm::ActiveChild() const {
    QMdiSubWindow* window = FMdiArea->currentSubWindow();
    return window ? window->widget() : nullptr;
}

QStatusBar* TMainForm::HintBar() const {
    return FHintBar.data();
}

QString TMainForm::HintText() const {
    return FHintBar ? FHintBar->currentMessage() : QString();
}

void TMainForm::ShowStatus(const QString& Text) {
    if (!FHintBar) return;
    // Setting the text schedules a repaint, so the bar always ends on the last text; painting it at once
    // as well is kept to once a frame, since a long command may send thousands of texts in a row.
    FHintBar->showMessage(Text);
    // For example, a thousand texts sent within 100 ms are painted at once only about seven times,
    // while the queued repaint still shows the last one.
    if (!FHintPainted.isValid() || FHintPainted.elapsed() >= HintFrameMs) PaintHintBar();
}

void TMainForm::PaintHintBar() {
    if (FHintBar && FHintBar->isVisible()) FHintBar->repaint();
    // The timer restarts even when the bar is hidden, so the throttle holds either way.
    FHintPainted.start();
}

void TMainForm::UpdateToolBars(QWidget* Form, const std::vector<bool>& Flags) {
    // Only the active child may set the bars, so a background child cannot overwrite the state of
    // the one in front.
    if (Form == nullptr || Form != ActiveChild()) return;
    auto apply = [&Flags](std::initializer_list<QAction*> Actions) {
        std::size_t i = 0;
        for (QAction* action : Actions) {
            // Flags follow the order of the buttons, and a button without a flag is disabled. For
            // example, six flags for an editor disable the last two buttons.
            action->setEnabled(i < Flags.size() && Flags[i]);
            ++i;
        }
    };
    if (qobject_cast<TfEditorForm*>(Form)) {
        FormBrowserToolBar->hide();
        EditorFormToolBar->show();
        apply({ef_sb_CopyGraphic, ef_sb_EditPaste, ef_sb_EditLoad, ef_sb_EditSaveAs, ef_sb_ViewZoomIn,
               ef_sb_ViewZoomOut, ef_sb_ViewTiled, ef_sb_EditResample});
        // Resample is shown at all only when its flag is true, not merely disabled.
        ef_sb_EditResample->setVisible(Flags.size() > 7 && Flags[7]);
    } else if (qobject_cast<TFormBrowser*>(Form)) {
        EditorFormToolBar->hide();
        FormBrowserToolBar->show();
        apply({fb_sb_FileSave, fb_sb_EditNew, fb_sb_EditCut, fb_sb_EditCopy, fb_sb_EditPaste,
               fb_sb_EditViewDetailed});
    }
}

void TMainForm::FileOpenClick() {
    TOpenDialog& dialog = MainDataModule->OpenDialog;
    dialog.Filter = QStringLiteral("WAD2 files (*.wad)|*.wad|BSP files (*.bsp)|*.bsp");
    if (!dialog.Execute(this)) return;
    // The wait cursor is restored on both the failing path and the normal path. The exception is
    // rethrown so that Guarded reports it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        OpenLibraryPath(dialog.FileName);
    } catch (...) {
        QGuiApplication::restoreOverrideCursor();
        throw;
    }
    QGuiApplication::restoreOverrideCursor();
}

void TMainForm::OpenLibraryPath(const QString& FileName) {
    const QString extension = LowerCaseExtension(FileName);
    std::unique_ptr<TLibFile> library;
    // The extension alone picks the library type. Any other extension throws before a file is
    // read.
    if (extension == QLatin1String(".wad")) {
        ShowStatus(QStringLiteral("Opening wad file..."));
        library = std::make_unique<TQuickWadFile>();
    } else if (extension == QLatin1String(".bsp")) {
        ShowStatus(QStringLiteral("Opening bsp file..."));
        library = std::make_unique<TQuickBspFile>();
    } else {
        throw Exception("TMainForm.FileOpen error : unknown file extension.");
    }
    library->LoadFromFile(FileName.toStdString());
    ShowStatus(QStringLiteral("Wad file opened - proceeding with item building"));
    // From here on the browser is responsible for the library.
    OpenBrowser(std::move(library), FileName);
}

void TMainForm::NewWadClick() {
    OpenBrowser(std::make_unique<TQuickWadFile>(), QString());
}

void TMainForm::OpenBrowser(std::unique_ptr<TLibFile> Library, const QString& FileName) {
    auto* browser = new TFormBrowser();
    QMdiSubWindow* window = browser->ShowInArea(*FMdiArea, browser->size());
    // The browser may close itself while it is being set up (a library it cannot browse).
    QPointer<QMdiSubWindow> guard = window;
    QPointer<TFormBrowser> form = browser;
    browser->SetPalette(StartupPalette.Get());
    try {
        // Setting the library may close the browser, which is why the guards above are taken
        // first.
        browser->SetLibFile(Library);
    } catch (...) {
        // The library is still ours here and goes with Library.
        delete guard.data();
        throw;
    }
    // Hidden or gone means the browser closed itself during setup, so nothing further is done to
    // it.
    if (!guard || !form || guard->isHidden() || form->isHidden()) return;
    // A new wad gets no file name.
    if (!FileName.isEmpty()) form->SetFileName(FileName);
    // again, now that its grid can take the focus
    form->BringToFront();
}

void TMainForm::FileExitClick() {
    close();
}

void TMainForm::closeEvent(QCloseEvent* Event) {
    // Each child may refuse (a browser whose changes the user wants to keep and could not save).
    for (QMdiSubWindow* window : FMdiArea->subWindowList()) {
        // Children are closed one at a time. Those closed before a refusal stay closed.
        if (!window->close()) {
            Event->ignore();
            return;
        }
    }
    Event->accept();
}

void TMainForm::Tile(bool Horizontal) {
    QList<QMdiSubWindow*> windows;
    int iconRow = 0;
    // Hidden windows are skipped. Minimized ones are left out of the tiling, but the tallest of
    // them sets a strip kept free at the bottom.
    for (QMdiSubWindow* window : FMdiArea->subWindowList()) {
        if (window->isHidden()) continue;
        if (window->isMinimized())
            iconRow = std::max(iconRow, window->height());
        else
            windows << window;
    }
    const QSize area = FMdiArea->viewport()->size();
    const std::vector<TTileRect> rects = TileRects(static_cast<int>(windows.size()), area.width(),
                                                   std::max(1, area.height() - iconRow), Horizontal);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const TTileRect& r = rects[static_cast<std::size_t>(i)];
        // A maximized window is restored first so that it leaves the maximized state and takes its
        // rectangle.
        if (windows[i]->isMaximized()) windows[i]->showNormal();
        windows[i]->setGeometry(r.X, r.Y, r.Width, r.Height);
    }
}

void TMainForm::TileHorizontallyClick() {
    Tile(true);
}

void TMainForm::TileVerticallyClick() {
    Tile(false);
}

void TMainForm::WindowCascadeClick() {
    FMdiArea->cascadeSubWindows();
}

void TMainForm::WindowArrangeClick() {
    // Minimized windows are lined up left to right along the bottom. A row wraps when the next
    // icon would pass the right edge, unless it is the first icon in its row, and each new row
    // sits above the tallest icon of the row below. For example, with a width of 300 and a height
    // of 400, two 160 by 30 icons are placed at (0, 370) and then (0, 340).
    const QSize area = FMdiArea->viewport()->size();
    int x = 0;
    int bottom = area.height();
    int rowHeight = 0;
    for (QMdiSubWindow* window : FMdiArea->subWindowList()) {
        if (window->isHidden() || !window->isMinimized()) continue;
        const QSize size = window->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            bottom -= rowHeight;
            rowHeight = 0;
        }
        window->move(x, bottom - size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}

void TMainForm::HelpAboutClick() {
    const QString breakLine = QStringLiteral("\n\r");
    UserDialogs().ShowMessage(
        this, QStringLiteral("Tamsel Texture Tool, version 1.55 of 96.10.24") + breakLine + breakLine +
                  QStringLiteral("Written by the Tamsel developers.") + breakLine +
                  QStringLiteral("Problems and suggestions: the project's issue tracker.") + breakLine +
                  QStringLiteral("Home page: the project's repository."));
}

bool TMainForm::event(QEvent* Event) {
    if (Event->type() == QEvent::StatusTip) {
        // Status tips from hovered actions and widgets go through ShowStatus so that the throttle
        // applies, and they are consumed here.
        ShowStatus(static_cast<QStatusTipEvent*>(Event)->tip());
        return true;
    }
    return QMainWindow::event(Event);
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    // The filter hides both child bars once the mouse moves over an area with no children, and
    // lets the event pass on.
    if (Watched == FMdiArea->viewport() && Event->type() == QEvent::MouseMove &&
        FMdiArea->subWindowList().isEmpty()) {
        FormBrowserToolBar->hide();
        EditorFormToolBar->hide();
    }
    return QMainWindow::eventFilter(Watched, Event);
}

QMenu* TMainForm::createPopupMenu() {
    // Returning null removes the right-click menu for showing and hiding tool bars.
    return nullptr;
}

// Exception is reported with its message. bad_alloc is caught before std::exception, its base,
// since otherwise its handler would never be reached. Any other type of exception propagates.
void TMainForm::Guarded(const std::function<void()>& Handler) {
    try {
        Handler();
    } catch (const Exception& e) {
        UserDialogs().ShowError(this, QString::fromStdString(e.Message()));
    } catch (const std::bad_alloc&) {
        UserDialogs().ShowError(this, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        UserDialogs().ShowError(this, QString::fromLocal8Bit(e.what()));
    }
}
