/*
 * Implements the editor window for one graphic item. The graphic can be a flat picture or a mip
 * texture, and it is drawn by TEditorPaintBox inside a scroll area with a four-panel status bar
 * below. Commands are kept as TEditorCommands sets; ItemsOf maps each command to its menu and
 * popup actions, and SetEnabledCommands and SetHiddenCommands push only the changed ones to Qt and
 * to the main window's tool bars. Paste and Load build a new graphic and pass it to ApplyGraphic.
 * ApplyGraphic swaps a graphic of the same type directly and asks through a dialog when the types
 * differ. Closing a modified window asks to update the owner browser or to save to a file.
 */
#include "app/EditorForm.h"

#include "app/BrowserForm.h"
#include "app/Main.h"
#include "app/MainDataModuleUnit.h"
#include "app/PasteFlatIntoMipMapForm.h"
#include "app/PasteMipMapIntoFlatForm.h"
#include "app/PropertiesUnit.h"
#include "app/QtClipboard.h"
#include "app/QtPlatform.h"
#include "app/UserDialogs.h"
#include "library/FlatGraphicUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/CheckedArithmetic.h"
#include "platform/Exceptions.h"
#include "platform/Graphic.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <vector>

namespace {

// The editor that answers when the program comes back to the front from another program.
TfEditorForm* ReactivationHandler = nullptr;

// These are the frame's minimum size; event() moves them from this widget to its workspace frame.
constexpr int kMinWidth = 190;
constexpr int kMinHeight = 180;
constexpr int kBoxMargin = 4;
constexpr const char* kPaletteRefused =
    "TfEditorForm.EditLoadClick error : A palette item can not be loaded into an editor window";

// Why a picture of Width x Height cannot be level Level (1 to 4) of a new mip texture, or empty when it can.
// A texture's sides are multiples of 8, so the picture's must be multiples of 8 halved once per level below
// the first; the message names the nearest sizes that would do.
QString CreateMipMapRefusal(std::int32_t Width, std::int32_t Height, std::int32_t Level) {
    // A level outside 1 to 4 gives no refusal at all, so the caller goes ahead with it.
    if (Level < 1 || Level > 4) return {};
    // The step halves per level: 8 at level 1, 4 at level 2, 2 at level 3 and 1 at level 4, where
    // every size passes.
    const std::int32_t step = 8 >> (Level - 1);
    if (Width % step == 0 && Height % step == 0) return {};
    const auto size = [](std::int64_t W, std::int64_t H) {
        return QString::number(W) + " x " + QString::number(H);
    };
    // The sizes are widened to 64 bits so that rounding up near the int32 limit cannot overflow.
    const std::int64_t w = Width;
    const std::int64_t h = Height;
    const std::int64_t downW = w / step * step;
    const std::int64_t downH = h / step * step;
    const std::int64_t upW = (w + step - 1) / step * step;
    const std::int64_t upH = (h + step - 1) / step * step;
    const QString level = "submip " + QString::number(Level);
    QString examples = size(upW, upH);
    // The smaller example is given only when both of its sides are above zero. At level 2, a 30 x
    // 20 picture yields "28 x 20 or 32 x 20", while a 3 x 3 picture at level 1 yields only "8 x
    // 8".
    if (downW > 0 && downH > 0) examples = size(downW, downH) + " or " + examples;
    return "Can not create a MipMap with this picture as " + level + ".\n\rAs " + level +
           " the picture's width and height must be multiples of " + QString::number(step) + ", such as " +
           examples + "; this picture is " + size(Width, Height) + ".";
}

TMipMapGraphic* AsMipMap(TSubFlatGraphic* Graphic) {
    return dynamic_cast<TMipMapGraphic*>(Graphic);
}

// Texture size of a mip texture (level 1), or the graphic's own size.
std::int32_t ShownWidth(TSubFlatGraphic& Graphic) {
    // For a mip texture the reported size is that of its first flat, level 0. This keeps the
    // status bar and the tiling showing the texture size rather than the graphic's overall size.
    if (TMipMapGraphic* mip = AsMipMap(&Graphic)) return mip->GetFlat(0).GetWidth();
    return Graphic.GetWidth();
}

std::int32_t ShownHeight(TSubFlatGraphic& Graphic) {
    if (TMipMapGraphic* mip = AsMipMap(&Graphic)) return mip->GetFlat(0).GetHeight();
    return Graphic.GetHeight();
}

QString StdToQ(const std::string& Text) {
    return QString::fromStdString(Text);
}

} // namespace

// The eight flags follow a fixed order (copy, paste, load, save as, zoom in, zoom out, tiled,
// resample), and UpdateToolBars receives them in that order.
std::array<bool, 8> EditorToolBarFlags(const TEditorCommands& Enabled) {
    return {Enabled.Has(ecCopyGraphic), Enabled.Has(ecEditPaste),   Enabled.Has(ecEditLoad),
            Enabled.Has(ecEditSaveAs),  Enabled.Has(ecViewZoomIn),  Enabled.Has(ecViewZoomOut),
            Enabled.Has(ecViewTiled),   Enabled.Has(ecEditResample)};
}

TEditorPaintBox::TEditorPaintBox(TfEditorForm& Editor, QWidget* Parent) : QWidget(Parent), FEditor(Editor) {
    setObjectName("PaintBox");
    // Everything under the exposed part is painted each time, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The clip is filled with the background colour first, so the margin and any area outside the
// graphic are painted too.
void TEditorPaintBox::PaintRegion(QPainter& Painter, const QRect& Clip) {
    Painter.setClipRect(Clip);
    Painter.fillRect(Clip, ColorToQColor(FEditor.BackColor));
    if (!FEditor.FMyGraphic) return;
    TSubFlatGraphic& graphic = *FEditor.FMyGraphic;
    TQtCanvas canvas(Painter);
    const std::int32_t zoom = FEditor.FZoom;
    if (!FEditor.Tiled()) {
        // An untiled graphic is drawn once into the whole box, which UpdateView has sized to the
        // graphic times the zoom.
        graphic.Draw(canvas, RectFromQRect(rect()));
        return;
    }
    // Only the tiles that meet the exposed part are drawn; the others would be clipped away.
    std::int64_t tileWidth = 0;
    std::int64_t tileHeight = 0;
    TMipMapGraphic* mip = AsMipMap(&graphic);
    const TBitmap* level = nullptr;
    if (mip) {
        level = &mip->GetBitMaps(0);
        // A mip texture tiles only its level-0 bitmap; other graphics tile their whole picture.
        tileWidth = std::int64_t{level->Width()} * zoom;
        tileHeight = std::int64_t{level->Height()} * zoom;
    } else {
        tileWidth = std::int64_t{graphic.GetWidth()} * zoom;
        tileHeight = std::int64_t{graphic.GetHeight()} * zoom;
    }
    // Tile sizes of zero or less mean there is nothing to draw, and the division below would
    // otherwise fail.
    if (tileWidth <= 0 || tileHeight <= 0) return;
    // For example, with 64-pixel tiles and a clip from y 100 to 250, rows 1 to 3 are drawn. The
    // last row is capped at TileVerticalCount - 1, and the columns work the same way.
    const std::int64_t firstRow = std::max<std::int64_t>(0, Clip.top() / tileHeight);
    const std::int64_t lastRow =
        std::min<std::int64_t>(FEditor.TileVerticalCount - 1, Clip.bottom() / tileHeight);
    const std::int64_t firstCol = std::max<std::int64_t>(0, Clip.left() / tileWidth);
    const std::int64_t lastCol =
        std::min<std::int64_t>(FEditor.TileHorizontalCount - 1, Clip.right() / tileWidth);
    for (std::int64_t r = firstRow; r <= lastRow; ++r) {
        for (std::int64_t c = firstCol; c <= lastCol; ++c) {
            // Cell corners are computed in 64 bits before being narrowed back to the 32-bit
            // rectangle.
            const TRect cell{static_cast<std::int32_t>(c * tileWidth),
                             static_cast<std::int32_t>(r * tileHeight),
                             static_cast<std::int32_t>((c + 1) * tileWidth),
                             static_cast<std::int32_t>((r + 1) * tileHeight)};
            if (level)
                canvas.StretchDraw(cell, *level);
            else
                graphic.Draw(canvas, cell);
        }
    }
}

void TEditorPaintBox::paintEvent(QPaintEvent* Event) {
    QPainter painter(this);
    try {
        PaintRegion(painter, Event->rect());
    } catch (const std::exception&) {
        // A graphic that cannot draw itself leaves the background; the commands report its faults.
    }
}

void TEditorPaintBox::contextMenuEvent(QContextMenuEvent* Event) {
    // The right-click menu is the editor's popup with the two copy commands and Paste.
    FEditor.PopupMenu1->popup(Event->globalPos());
}

// Every menu handler runs through this wrapper, so an exception from a command ends that command
// with an error box. It does not escape into Qt's event loop.
template <class F> void TfEditorForm::Guarded(F&& Body) {
    try {
        Body();
    } catch (const std::exception& error) {
        UserDialogs().ShowError(this, StdToQ(error.what()));
    }
}

// OwnerBrowser gives FOwner only while FOwnerAlive, which is built from the same pointer, is still
// set.
TfEditorForm::TfEditorForm(TFormBrowser* Owner, QWidget* Parent)
    : TMdiChildForm(Parent), FOwner(Owner), FOwnerAlive(Owner) {
    setObjectName("fEditorForm");
    setWindowTitle("Editing");
    resize(438, 313);
    // Whether a browser was given is remembered for the whole life of the window, even after
    // OwnerBrowser stops returning it. It decides whether Update is hidden.
    FHadBrowserOwner = Owner != nullptr;

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    FHolder = new QWidget;
    FHolder->setObjectName("PaintBoxHolder");
    PaintBox = new TEditorPaintBox(*this, FHolder);
    // The paint box sits four pixels in from the holder's top-left corner. The holder is the
    // scrolled widget and is resized by UpdateView.
    PaintBox->setGeometry(kBoxMargin, kBoxMargin, 64, 64);
    FHolder->resize(kBoxMargin + 64, kBoxMargin + 64);
    ScrollBox1->setWidget(FHolder);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setStatusTip("Displays width, height, zoom factor, type and modified status");
    StatusBar->setToolTip("Information bar");
    const std::array<const char*, 4> designTexts{"MipWidth", "MipHeight", "ZoomLevel", "TypeModified"};
    const std::array<int, 4> widths{40, 40, 30, 50};
    for (std::size_t i = 0; i < 4; ++i) {
        QLabel* panel = new QLabel(designTexts[i], StatusBar);
        panel->setObjectName(QString("StatusPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        if (i < 3) panel->setAlignment(Qt::AlignCenter);
        // Only the fourth panel, which holds the type and its states, stretches to fill the bar.
        StatusBar->addWidget(panel, i == 3 ? 1 : 0);
        StatusPanels[i] = panel;
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(StatusBar);

    BuildMenus();

    // SetEnabledCommands touches only the commands whose state differs from FEnabledCommands.
    // Starting from All matches the freshly made actions, which begin enabled, so the call below
    // disables exactly the listed commands.
    FEnabledCommands = TEditorCommands::All();
    SetEnabledCommands(TEditorCommands::All()
                           .Without(ecEditPaste)
                           .Without(ecEditSaveAs)
                           .Without(ecEditUpdate)
                           .Without(ecEditResample)
                           .Without(ecViewSubMips));
    TEditorCommands hidden{ecEditResample, ecViewSubMips};
    // A window without a browser has nowhere to update to, so Update is hidden as well as
    // disabled.
    if (!FHadBrowserOwner) hidden = hidden.With(ecEditUpdate);
    SetHiddenCommands(hidden);

    // Without settings (a window made outside the program's start) the settings' defaults hold.
    BackColor = EditorProperties ? EditorProperties->BackGroundColor : clWindow;
    TileVerticalCount = EditorProperties ? EditorProperties->TileVerticalCount : 3;
    TileHorizontalCount = EditorProperties ? EditorProperties->TileHorizontalCount : 3;
    ZoomRate = EditorProperties ? EditorProperties->ZoomRate : 2;
    // The zoom is set directly rather than through SetZoomRate. The zoom-in and zoom-out commands
    // therefore keep their starting states until the rate first changes.
    FZoom = ZoomRate;

    QPalette colours = ScrollBox1->palette();
    // The scroll area, its viewport and the holder all fill with the background colour, so the
    // area around a small graphic matches what the paint box paints.
    colours.setColor(QPalette::Window, ColorToQColor(BackColor));
    ScrollBox1->setPalette(colours);
    ScrollBox1->viewport()->setPalette(colours);
    ScrollBox1->viewport()->setAutoFillBackground(true);
    FHolder->setPalette(colours);
    FHolder->setAutoFillBackground(true);

    UpdatePasteCommand();

    // Only the editor recorded in ReactivationHandler, the last one activated, reacts when the
    // program comes back to the front.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
        if (State == Qt::ApplicationActive && ReactivationHandler == this)
            Guarded([this] { FormActivate(); });
    });
    // a picture copied in another program while this editor is active enables Paste at once
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (ReactivationHandler == this) Guarded([this] { UpdatePasteCommand(); });
    });

    // Closing deletes the window; the destructor then removes its workspace frame as well.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinWidth, kMinHeight);
    // Inside the program the browser puts the window into the main window's workspace; on its own it shows
    // itself.
    if (Parent == nullptr && MainForm == nullptr) show();
}

bool TfEditorForm::event(QEvent* Event) {
    if (Event->type() == QEvent::ParentChange) {
        // Once the window sits in a workspace frame, the minimum size is moved to the frame so
        // that it bounds the whole window.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            setMinimumSize(0, 0);
            frame->setMinimumSize(kMinWidth, kMinHeight);
            // The activation signal gets a unique connection, so a later parent change does not
            // connect the handler twice.
            if (QMdiArea* area = frame->mdiArea())
                connect(area, &QMdiArea::subWindowActivated, this, &TfEditorForm::SubWindowActivated,
                        Qt::UniqueConnection);
        }
    }
    return TMdiChildForm::event(Event);
}

void TfEditorForm::SubWindowActivated(QMdiSubWindow* Window) {
    // The workspace reports every frame it activates; only the one holding this editor makes it
    // the active editor.
    if (Window != nullptr && Window->widget() == this) Guarded([this] { FormActivate(); });
}

TfEditorForm::~TfEditorForm() {
    // The active-editor pointer is cleared so that no later signal reaches a destroyed editor.
    if (ReactivationHandler == this) ReactivationHandler = nullptr;
    FMyGraphic.reset();
    FPalette = {};
    // Freed on its own (not by closing its frame): the frame would stay behind empty.
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget())) window->deleteLater();
}

TFormBrowser* TfEditorForm::OwnerBrowser() const {
    return FOwnerAlive ? FOwner : nullptr;
}

void TfEditorForm::BuildMenus() {
    // This helper adds an action to a menu with its object name, shortcut and status-bar hint.
    auto item = [](QMenu* Menu, QAction*& Action, const char* Name, const QString& Caption,
                   const QKeySequence& Shortcut, const QString& Hint) {
        Action = Menu->addAction(Caption);
        Action->setObjectName(Name);
        Action->setShortcut(Shortcut);
        Action->setStatusTip(Hint);
    };
    // This helper connects an action to a member handler through Guarded.
    auto handler = [this](QAction* Action, void (TfEditorForm::*Handler)()) {
        connect(Action, &QAction::triggered, this,
                [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
    };

    FileMenu = new QMenu("&File", this);
    FileMenu->setObjectName("FileMenu");
    item(FileMenu, NewWad, "NewWad", "&New wad", {}, "Create a new wad file");
    item(FileMenu, FileOpen, "FileOpen", "&Open...", {}, "Open an existing wad file");
    FileMenu->addSeparator()->setObjectName("N1");
    const QString notHere =
        "This command is not available in editor windows (Use 'Edit|Save As to save item)";
    item(FileMenu, Save1, "Save1", "&Save", QKeySequence("Ctrl+S"), notHere);
    Save1->setEnabled(false);
    item(FileMenu, SaveAs2, "SaveAs2", "Save &As...", {}, notHere);
    SaveAs2->setEnabled(false);
    item(FileMenu, FileClose, "FileClose", "&Close", {}, "Close this editor window");
    FileMenu->addSeparator()->setObjectName("N2");
    item(FileMenu, FileExit, "FileExit", "Exit", {}, "Exit Tamsel");
    connect(NewWad, &QAction::triggered, this, [this] {
        // These three commands forward to the main window and do nothing when there is none.
        Guarded([] {
            if (MainForm) MainForm->NewWadClick();
        });
    });
    connect(FileOpen, &QAction::triggered, this, [this] {
        Guarded([] {
            if (MainForm) MainForm->FileOpenClick();
        });
    });
    connect(FileExit, &QAction::triggered, this, [this] {
        Guarded([] {
            if (MainForm) MainForm->FileExitClick();
        });
    });
    handler(FileClose, &TfEditorForm::FileCloseClick);

    EditMenu = new QMenu("&Edit", this);
    EditMenu->setObjectName("EditMenu");
    CopyMenu = EditMenu->addMenu("&Copy");
    CopyMenu->setObjectName("CopyMenu");
    CopyMenu->menuAction()->setStatusTip("Copy graphic to clipboard");
    item(CopyMenu, CopyGraphic, "CopyGraphic", "As &Graphic", QKeySequence("Ctrl+C"),
         "Copy graphic to clipboard as graphic");
    item(CopyMenu, CopyBitmap, "CopyBitmap", "As &Bitmap...", QKeySequence("Shift+Ctrl+C"),
         "Copy graphic to clipboard as bitmap");
    item(EditMenu, EditPaste, "EditPaste", "&Paste", QKeySequence("Ctrl+V"), "Paste graphic from clipboard");
    item(EditMenu, EditResample, "EditResample", "&Resample...", {},
         "Do a quick resample of MipMap graphic (low quality)");
    item(EditMenu, Delete1, "Delete1", "&Delete", {},
         "You cannot delete this item, because it is part of a wad file");
    Delete1->setEnabled(false);
    EditMenu->addSeparator()->setObjectName("N3");
    item(EditMenu, EditUpdate, "EditUpdate", "&Update", QKeySequence("Ctrl+U"),
         "Update changes to this item in the wad file");
    item(EditMenu, EditSaveAs, "EditSaveAs", "Save &As...", {}, "Save item to file...");
    item(EditMenu, EditLoad, "EditLoad", "&Load...", {}, "Replace item with picture from file");
    item(EditMenu, Import1, "Import1", "&Import...", {}, "Not supported");
    Import1->setEnabled(false);
    EditMenu->addSeparator()->setObjectName("N5");
    item(EditMenu, EditProperties, "EditProperties", "&Properties...", {}, "Not supported");
    EditProperties->setEnabled(false);
    handler(CopyGraphic, &TfEditorForm::CopyGraphicClick);
    handler(CopyBitmap, &TfEditorForm::CopyBitmapClick);
    handler(EditPaste, &TfEditorForm::EditPasteClick);
    handler(EditResample, &TfEditorForm::EditResampleClick);
    handler(EditUpdate, &TfEditorForm::EditUpdateClick);
    handler(EditSaveAs, &TfEditorForm::EditSaveAsClick);
    handler(EditLoad, &TfEditorForm::EditLoadClick);

    ViewMenu = new QMenu("&View", this);
    ViewMenu->setObjectName("ViewMenu");
    item(ViewMenu, ViewTiled, "ViewTiled", "&Tiled", QKeySequence("Ctrl+T"),
         "Toggle tiled display on or off (Ctrl+T)");
    ViewTiled->setCheckable(true);
    item(ViewMenu, ViewZoomIn, "ViewZoomIn", "Zoom &In", QKeySequence("Ctrl+I"),
         "Zoom In (enlarge the display size)");
    item(ViewMenu, ViewZoomOut, "ViewZoomOut", "Zoom &Out", QKeySequence("Ctrl+O"),
         "Zoom Out (reduce the display size)");
    ViewZoomRate = ViewMenu->addMenu("&Zoom Rate");
    ViewZoomRate->setObjectName("ViewZoomRate");
    ViewZoomRate->menuAction()->setStatusTip("Set the zoom rate...");
    // The group is exclusive by default, so checking one zoom rate unchecks the others. UpdateView
    // checks the item of the current zoom. Ctrl+1 to Ctrl+8 pick the rates.
    FZoomGroup = new QActionGroup(this);
    for (int rate = 1; rate <= 8; ++rate) {
        QAction*& action = ZoomRateItems[static_cast<std::size_t>(rate - 1)];
        const QString name = QString("Kesh_ViewMenu_ZoomRate_%1").arg(rate);
        item(ViewZoomRate, action, name.toLatin1().constData(), QString("&%1%").arg(rate * 100),
             QKeySequence(QString("Ctrl+%1").arg(rate)),
             rate == 1 ? QString("Normal size") : QString("%1*normal size").arg(rate));
        action->setCheckable(true);
        FZoomGroup->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, rate] { Guarded([this, rate] { ViewMenu_ZoomRate_Click(rate); }); });
    }
    ViewSubMips = ViewMenu->addMenu("&SubMips");
    ViewSubMips->setObjectName("ViewSubMips");
    ViewSubMips->menuAction()->setStatusTip("Show which SubMips...");
    const std::array<const char*, 4> subMipNames{"ViewOne", "ViewTwo", "ViewThree", "ViewFour"};
    for (int tag = 0; tag < 4; ++tag) {
        QAction*& action = SubMipItems[static_cast<std::size_t>(tag)];
        item(ViewSubMips, action, subMipNames[static_cast<std::size_t>(tag)],
             QString("SubMip &%1").arg(tag + 1), QKeySequence(QString("Shift+Ctrl+%1").arg(tag + 1)),
             QString("Show SubMip %1").arg(tag + 1));
        action->setCheckable(true);
        // All four levels start shown. SetMyGraphic pushes these check marks into each mip texture
        // it receives.
        action->setChecked(true);
        // The check mark is inverted by the handler itself, as the item does not toggle on its own.
        connect(action, &QAction::triggered, this,
                [this, tag] { Guarded([this, tag] { View_SelectSubMip_Click(tag); }); });
    }
    item(ViewMenu, ViewRefresh, "ViewRefresh", "&Refresh", {}, "Refreshes the display");
    ViewMenu->addSeparator()->setObjectName("N4");
    item(ViewMenu, ViewProperties, "ViewProperties", "&Properties...", {},
         "Please consult the tamsel14.txt file for information on changing properties.");
    ViewProperties->setEnabled(false);
    // The menu item has inverted its check mark already; the tool bar button goes through ViewTiledClick.
    handler(ViewTiled, &TfEditorForm::ApplyTiled);
    handler(ViewZoomIn, &TfEditorForm::ViewZoomInClick);
    handler(ViewZoomOut, &TfEditorForm::ViewZoomOutClick);
    handler(ViewRefresh, &TfEditorForm::ViewRefreshClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    item(PopupMenu1, pu_CopyGraphic, "pu_CopyGraphic", "Copy as graphic", {},
         "Copy the graphic to the clipboard in native format");
    item(PopupMenu1, pu_CopyBitmap, "pu_CopyBitmap", "Copy as bitmap", {},
         "Copy the graphic as a bitmap to the clipboard");
    item(PopupMenu1, pu_EditPaste, "pu_EditPaste", "Paste", {}, "Paste the contents of the clipboard");
    handler(pu_CopyGraphic, &TfEditorForm::CopyGraphicClick);
    handler(pu_CopyBitmap, &TfEditorForm::CopyBitmapClick);
    handler(pu_EditPaste, &TfEditorForm::EditPasteClick);
}

QList<QMenu*> TfEditorForm::MenusOfGroup(int Group) const {
    // Group 0 is the File menu and group 1 is the Edit and View menus; any other group has no
    // menus.
    if (Group == 0) return {FileMenu};
    if (Group == 1) return {EditMenu, ViewMenu};
    return {};
}

// Popup duplicates are listed with their menu items, so one command enables or hides both. The
// SubMips command covers its menu and its four items.
QList<QObject*> TfEditorForm::ItemsOf(TEditorCommand Command) const {
    switch (Command) {
    case ecFileMenu: return {FileMenu->menuAction()};
    case ecFileClose: return {FileClose};
    case ecEditMenu: return {EditMenu->menuAction()};
    case ecCopyMenu: return {CopyMenu->menuAction()};
    case ecCopyGraphic: return {CopyGraphic, pu_CopyGraphic};
    case ecCopyBitmap: return {CopyBitmap, pu_CopyBitmap};
    case ecEditPaste: return {EditPaste, pu_EditPaste};
    case ecEditLoad: return {EditLoad};
    case ecEditSaveAs: return {EditSaveAs};
    case ecEditUpdate: return {EditUpdate};
    case ecEditResample: return {EditResample};
    case ecEditProperties: return {EditProperties};
    case ecViewMenu: return {ViewMenu->menuAction()};
    case ecViewSubMips:
        return {ViewSubMips->menuAction(), SubMipItems[0], SubMipItems[1], SubMipItems[2], SubMipItems[3]};
    case ecViewTiled: return {ViewTiled};
    case ecViewZoomIn: return {ViewZoomIn};
    case ecViewZoomOut: return {ViewZoomOut};
    case ecViewZoomRate: return {ViewZoomRate->menuAction()};
    case ecViewRefresh: return {ViewRefresh};
    case ecViewProperties: return {ViewProperties};
    // The count entry is not a command and maps to no actions.
    case ecCommandCount: break;
    }
    return {};
}

void TfEditorForm::SetEnabledCommands(const TEditorCommands& Set) {
    for (int i = 0; i < ecCommandCount; ++i) {
        const auto c = static_cast<TEditorCommand>(i);
        if (Set.Has(c) == FEnabledCommands.Has(c)) continue;
        for (QObject* item : ItemsOf(c))
            static_cast<QAction*>(item)->setEnabled(Set.Has(c));
    }
    FEnabledCommands = Set;
    // The tool bars are refreshed after every change, even when no action changed.
    UpdateToolBarState();
}

void TfEditorForm::SetHiddenCommands(const TEditorCommands& Set) {
    for (int i = 0; i < ecCommandCount; ++i) {
        const auto c = static_cast<TEditorCommand>(i);
        if (Set.Has(c) == FHiddenCommands.Has(c)) continue;
        for (QObject* item : ItemsOf(c))
            static_cast<QAction*>(item)->setVisible(!Set.Has(c));
    }
    FHiddenCommands = Set;
}

void TfEditorForm::UpdateToolBarState() {
    if (MainForm == nullptr) return;
    const std::array<bool, 8> flags = EditorToolBarFlags(FEnabledCommands);
    MainForm->UpdateToolBars(this, std::vector<bool>(flags.begin(), flags.end()));
}

void TfEditorForm::ShowStatus(const QString& Text) {
    if (MainForm) MainForm->ShowStatus(Text);
}

void TfEditorForm::SetPalette(TMy256Palette* Palette) {
    // The palette is shared with the current graphic and with every later graphic that
    // SetMyGraphic or a paste installs.
    FPalette = TPaletteRef(Palette);
    if (FMyGraphic) {
        FMyGraphic->SetPalette256(FPalette.Get());
        UpdateView();
    }
}

void TfEditorForm::SetLibName(const QString& Caption) {
    if (Caption == FLibName) return;
    // The title reads "Lib, Item" when both are set, and just the one that is set otherwise.
    // SetItemName builds it the same way.
    setWindowTitle(FItemName.isEmpty() ? Caption : Caption + ", " + FItemName);
    FLibName = Caption;
}

void TfEditorForm::SetItemName(const QString& Name) {
    if (Name == FItemName) return;
    setWindowTitle(FLibName.isEmpty() ? Name : FLibName + ", " + Name);
    FItemName = Name;
}

void TfEditorForm::SetMyGraphic(std::unique_ptr<TSubFlatGraphic> Graphic) {
    // A read-only editor may receive its first graphic but never a replacement.
    if (FMyGraphic && FReadOnly)
        throw Exception("TfEditorForm.SetMyGraphic called with assigned graphic and ReadOnly State");
    FMyGraphic = std::move(Graphic);
    // A null graphic clears the editor and leaves the commands as they were.
    if (!FMyGraphic) return;
    if (FPalette) FMyGraphic->SetPalette256(FPalette.Get());
    TEditorCommands enabled = FEnabledCommands;
    // A mip texture enables and shows Resample and SubMips; any other graphic disables and hides
    // them.
    if (TMipMapGraphic* mip = AsMipMap(FMyGraphic.get())) {
        enabled = enabled.With(ecEditResample).With(ecViewSubMips);
        SetEnabledCommands(enabled);
        SetHiddenCommands(FHiddenCommands.Without(ecEditResample).Without(ecViewSubMips));
        for (int i = 0; i < 4; ++i)
            mip->SetSubMipVisible(i, SubMipItems[static_cast<std::size_t>(i)]->isChecked());
    } else {
        enabled = enabled.Without(ecEditResample).Without(ecViewSubMips);
        SetEnabledCommands(enabled);
        SetHiddenCommands(FHiddenCommands.With(ecEditResample).With(ecViewSubMips));
    }
    // A graphic makes the Edit and View menus and Save As available on top of the kind-specific
    // commands set above.
    SetEnabledCommands(enabled.With(ecEditMenu).With(ecEditSaveAs).With(ecViewMenu));
    UpdateView();
    // a new graphic is shown from its top-left corner
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
}

TSubFlatGraphic& TfEditorForm::GetMyGraphic() const {
    if (!FMyGraphic) throw Exception("TfEditorForm.GetMyGraphic called, no internal graphic");
    return *FMyGraphic;
}

void TfEditorForm::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    if (Value) {
        SetEnabledCommands(FEnabledCommands.Without(ecEditPaste)
                               .Without(ecEditLoad)
                               .Without(ecEditUpdate)
                               .Without(ecEditResample));
        // The panel's current text gets the suffix, because UpdateView rebuilds it only when it
        // next runs.
        StatusPanels[3]->setText(StatusPanels[3]->text() + " - Read only");
    }
    // FReadOnly must be cleared before UpdatePasteCommand, which keeps Paste off while it is set.
    FReadOnly = Value;
    if (!Value) {
        // Leaving read-only mode gives back what the clipboard and the graphic allow.
        UpdatePasteCommand();
        // Update comes back only if there are unsaved changes, and Resample only for a mip
        // texture.
        TEditorCommands enabled = FEnabledCommands.With(ecEditLoad).Setting(ecEditUpdate, FModified);
        if (AsMipMap(FMyGraphic.get())) enabled = enabled.With(ecEditResample);
        SetEnabledCommands(enabled);
        UpdateView();
    }
}

void TfEditorForm::SetModified(bool Value) {
    if (Value == FModified) return;
    // Update is available exactly while the item is modified.
    SetEnabledCommands(FEnabledCommands.Setting(ecEditUpdate, Value));
    // The panel is rewritten without the read-only suffix; UpdateView adds it back when it next
    // runs.
    StatusPanels[3]->setText(TMainDataModule::GetGraphicTypeName(FMyGraphic.get()) +
                             (Value ? " - Modified" : ""));
    FModified = Value;
}

void TfEditorForm::SetZoomRate(std::int32_t Rate) {
    if (Rate > 8 || Rate < 1) throw Exception("Illegal Zoom Rate chosen.");
    FZoom = Rate;
    // Zoom In turns off at 8 and Zoom Out at 1, so the menu cannot step past the range that the
    // check above refuses.
    SetEnabledCommands(FEnabledCommands.Setting(ecViewZoomIn, Rate < 8).Setting(ecViewZoomOut, Rate > 1));
    UpdateView();
}

bool TfEditorForm::Tiled() const {
    return ViewTiled->isChecked();
}

void TfEditorForm::UpdateView() {
    if (!FMyGraphic) return;
    TSubFlatGraphic& graphic = *FMyGraphic;
    std::int32_t width = 0;
    std::int32_t height = 0;
    TMipMapGraphic* mip = AsMipMap(&graphic);
    // When tiled, a mip texture uses its level-0 size; other graphics use their own size,
    // multiplied by the tile counts and the zoom. A flat 64 x 64 picture at zoom 2 with 3 x 3
    // tiles gives 384 x 384. The checked multiplications throw on overflow, and Guarded reports
    // it.
    if (Tiled() && mip) {
        width = CheckedMul(CheckedMul(TileHorizontalCount, FZoom), ShownWidth(graphic));
        height = CheckedMul(CheckedMul(TileVerticalCount, FZoom), ShownHeight(graphic));
    } else if (Tiled()) {
        width = CheckedMul(graphic.GetWidth(), CheckedMul(TileHorizontalCount, FZoom));
        height = CheckedMul(graphic.GetHeight(), CheckedMul(TileVerticalCount, FZoom));
    } else {
        width = CheckedMul(graphic.GetWidth(), FZoom);
        height = CheckedMul(graphic.GetHeight(), FZoom);
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    PaintBox->resize(width, height);
    // The holder is the box plus a four-pixel margin, so the scroll range covers the graphic and
    // the margin on the top-left.
    FHolder->resize(kBoxMargin + width, kBoxMargin + height);
    PaintBox->update();

    StatusPanels[0]->setText(QString::number(ShownWidth(graphic)));
    StatusPanels[1]->setText(QString::number(ShownHeight(graphic)));
    QString state = TMainDataModule::GetGraphicTypeName(&graphic);
    // The type panel is rebuilt from the current flags, so the suffixes never pile up.
    if (FModified) state += " - Modified";
    if (FReadOnly) state += " - Read only";
    StatusPanels[3]->setText(state);
    StatusPanels[2]->setText(QString::number(FZoom));
    if (FZoom >= 1 && FZoom <= 8) ZoomRateItems[static_cast<std::size_t>(FZoom - 1)]->setChecked(true);
    StatusBar->update();
}

TBitmap& TfEditorForm::ReturnLargestVisibleBitMap() {
    TSubFlatGraphic& graphic = GetMyGraphic();
    if (TMipMapGraphic* mip = AsMipMap(&graphic)) {
        // The levels are searched from level 0 down, so the first shown level is the largest one.
        for (int i = 0; i < 4; ++i)
            if (mip->GetSubMipVisible(i)) return mip->GetBitMaps(i);
        throw Exception("TfEditorForm.ReturnLargestVisibleBitMap error : no SubMip is shown, so there is no "
                        "bitmap to copy");
    }
    if (auto* picture = dynamic_cast<TFlatSizeGraphic*>(&graphic)) return picture->GetBitmap();
    throw Exception("TfEditorForm.ReturnLargestVisibleBitMap error : unknown format!?");
}

void TfEditorForm::CopyGraphicClick() {
    Clipboard().Assign(GetMyGraphic());
    // Paste is rechecked here because the clipboard now holds a graphic. The clipboard signal
    // handler rechecks only for the active editor.
    UpdatePasteCommand();
    ShowStatus("Graphic copied to clipboard in native format");
}

void TfEditorForm::CopyBitmapClick() {
    // The block is made before the clipboard is touched, so a failure leaves its content as it was.
    const TClipboardData block = ClipboardDataFromBitmap(ReturnLargestVisibleBitMap());
    TClipboard& clipboard = Clipboard();
    clipboard.Clear();
    clipboard.SetAsHandle(CF_BITMAP, block);
    UpdatePasteCommand();
    ShowStatus("Item copied to clipboard as bitmap");
}

void TfEditorForm::UpdatePasteCommand() {
    TClipboard& clipboard = Clipboard();
    // A clipboard format number of 0 is skipped before asking whether the clipboard has it; a
    // bitmap is always checked.
    const bool usable = (CF_MIPMAPGRAPHIC != 0 && clipboard.HasFormat(CF_MIPMAPGRAPHIC)) ||
                        (CF_FLATSIZEGRAPHIC != 0 && clipboard.HasFormat(CF_FLATSIZEGRAPHIC)) ||
                        clipboard.HasFormat(CF_BITMAP);
    SetEnabledCommands(FEnabledCommands.Setting(ecEditPaste, usable && !FReadOnly));
}

void TfEditorForm::FormActivate() {
    ReactivationHandler = this;
    UpdatePasteCommand();
    // Activating an editor makes it the one that follows clipboard and program activation, and
    // gives its command states to the shared tool bars.
    UpdateToolBarState();
}

bool TfEditorForm::ApplyGraphic(std::unique_ptr<TSubFlatGraphic>& G) {
    TSubFlatGraphic& current = GetMyGraphic();
    TSubFlatGraphic& incoming = *G;
    // A graphic of exactly the same type replaces the current one directly.
    if (typeid(incoming) == typeid(current)) {
        SetMyGraphic(std::move(G));
        return true;
    }
    // Different types go through a dialog. When the user refuses, G is given its graphic back, so
    // the caller still owns it.
    if (std::unique_ptr<TMipMapGraphic> texture = OwnedCast<TMipMapGraphic>(G)) {
        const bool applied = PasteMipMapIntoFlat(texture);
        if (!applied) G = std::move(texture);
        return applied;
    }
    if (std::unique_ptr<TFlatGraphic> picture = OwnedCast<TFlatGraphic>(G)) {
        const bool applied = PasteFlatIntoMipMap(picture);
        if (!applied) G = std::move(picture);
        return applied;
    }
    // Anything that is neither a mip texture nor a flat graphic here, such as a palette, is
    // refused.
    throw Exception(kPaletteRefused);
}

void TfEditorForm::EditPasteClick() {
    TClipboard& clipboard = Clipboard();
    const bool hasMipMap = CF_MIPMAPGRAPHIC != 0 && clipboard.HasFormat(CF_MIPMAPGRAPHIC);
    const bool hasFlat = CF_FLATSIZEGRAPHIC != 0 && clipboard.HasFormat(CF_FLATSIZEGRAPHIC);
    const bool hasBitmap = clipboard.HasFormat(CF_BITMAP);
    if (!hasMipMap && !hasFlat && !hasBitmap)
        throw Exception("TfEditorForm.EditPasteClick error : can't handle Clipboardformat.");
    // Called for its check alone: without a graphic it throws before anything is built.
    GetMyGraphic();
    std::unique_ptr<TSubFlatGraphic> g;
    // A mip texture on the clipboard takes priority, then a bitmap, then a flat-size graphic.
    // Anything but a mip texture is built as a flat-size graphic.
    if (hasMipMap)
        g = std::make_unique<TMipMapGraphic>();
    else
        g = std::make_unique<TFlatSizeGraphic>();
    g->SetPalette256(FPalette.Get());
    if (hasMipMap) {
        g->LoadFromClipboardFormat(CF_MIPMAPGRAPHIC, clipboard.GetAsHandle(CF_MIPMAPGRAPHIC),
                                   clipboard.GetPalette());
    } else if (hasBitmap) {
        std::unique_ptr<TBitmap> bitmap = BitmapFromClipboardData(clipboard.GetAsHandle(CF_BITMAP));
        // Without its own palette the bitmap cannot replace the editor's colours.
        bitmap->SetPalette({});
        auto& picture = static_cast<TFlatSizeGraphic&>(*g);
        picture.SetBitmap(*bitmap);
        if (DiscardBitmapOnPaste()) picture.FreeBitmapCache();
    } else {
        g->LoadFromClipboardFormat(CF_FLATSIZEGRAPHIC, clipboard.GetAsHandle(CF_FLATSIZEGRAPHIC),
                                   clipboard.GetPalette());
    }
    // The editor's palette is set again after loading, so the pasted graphic shows the editor's
    // colours whatever the load did.
    g->SetPalette256(FPalette.Get());
    // The item is marked modified only when the paste was applied, not when a dialog was
    // cancelled.
    if (ApplyGraphic(g)) SetModified(true);
}

void TfEditorForm::EditLoadClick() {
    GetMyGraphic();
    if (MainDataModule == nullptr) return;
    std::unique_ptr<TGraphic> loaded;
    QString itemName;
    bool wasLoaded = false;
    QString statusText;
    MainDataModule->DoFlatLoad(FPalette.Get(), loaded, itemName, wasLoaded, statusText, this);
    // A cancelled or failed load changes nothing and reports nothing.
    if (!wasLoaded || !loaded) return;
    std::unique_ptr<TSubFlatGraphic> g = OwnedCast<TSubFlatGraphic>(loaded);
    if (g == nullptr || dynamic_cast<TPaletteGraphic*>(g.get()) != nullptr) throw Exception(kPaletteRefused);
    // A picture loaded from a bitmap file keeps the bitmap for drawing; as after a paste, it is dropped so
    // that the editor shows the palette colours that Update stores.
    if (auto* picture = dynamic_cast<TFlatGraphic*>(g.get()); picture != nullptr && DiscardBitmapOnPaste())
        picture->FreeBitmapCache();
    // FChoiceRefused is cleared before ApplyGraphic so that only a refusal from this load is seen
    // below.
    FChoiceRefused = false;
    if (ApplyGraphic(g)) SetModified(true);
    UpdateView();
    // A refused choice has said why; the item took nothing from the file, so no load is reported.
    if (!FChoiceRefused) ShowStatus(statusText);
}

bool TfEditorForm::DoSaveAs() {
    if (MainDataModule == nullptr) return false;
    QString name = FItemName;
    bool saved = false;
    QString statusText;
    MainDataModule->DoFlatSaveAs(GetMyGraphic(), name, saved, statusText, this);
    // The status text is shown whether or not the save happened.
    ShowStatus(statusText);
    return saved;
}

void TfEditorForm::EditSaveAsClick() {
    DoSaveAs();
}

bool TfEditorForm::DoUpdate() {
    TFormBrowser* browser = OwnerBrowser();
    if (browser == nullptr) return false;
    // If the browser does not take the changes, the item stays modified.
    if (!browser->UpdateFromEditor(this)) return false;
    SetModified(false);
    return true;
}

void TfEditorForm::EditUpdateClick() {
    DoUpdate();
}

void TfEditorForm::EditResampleClick() {
    TMipMapGraphic* mip = AsMipMap(&GetMyGraphic());
    if (mip == nullptr) return;
    // levels count from 1 here, as in the menus and dialogs
    const QString question = "Are you sure you want to resample this MipMap, using submip" +
                             QString::number(mip->ResampleSource() + 1) + " as the source?";
    const QMessageBox::StandardButton answer =
        UserDialogs().Ask(this, ApplicationTitle(), question, QMessageBox::Question,
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok) return;
    mip->ResampleSubMips();
    SetModified(true);
    UpdateView();
}

void TfEditorForm::ViewZoomInClick() {
    // CheckedAdd and CheckedSub guard the arithmetic; SetZoomRate then refuses results outside 1
    // to 8.
    SetZoomRate(CheckedAdd(FZoom, std::int32_t{1}));
}

void TfEditorForm::ViewZoomOutClick() {
    SetZoomRate(CheckedSub(FZoom, std::int32_t{1}));
}

void TfEditorForm::ViewMenu_ZoomRate_Click(int Rate) {
    SetZoomRate(Rate);
}

void TfEditorForm::View_SelectSubMip_Click(int Tag) {
    // The item's check mark is inverted once per click; Qt toggled it already.
    QAction* item = SubMipItems[static_cast<std::size_t>(Tag)];
    // Without a mip texture the check mark changes but nothing else does.
    if (TMipMapGraphic* mip = AsMipMap(FMyGraphic.get())) mip->SetSubMipVisible(Tag, item->isChecked());
    UpdateView();
}

void TfEditorForm::ViewTiledClick() {
    // The tool bar button does not toggle the menu item, so its check mark is inverted here first.
    ViewTiled->setChecked(!ViewTiled->isChecked());
    ApplyTiled();
}

void TfEditorForm::ApplyTiled() {
    // The SubMips command is off while tiled, since tiling draws only the level-0 bitmap.
    SetEnabledCommands(FEnabledCommands.Setting(ecViewSubMips, !ViewTiled->isChecked()));
    UpdateView();
}

void TfEditorForm::ViewRefreshClick() {
    UpdateView();
}

void TfEditorForm::FileCloseClick() {
    // In the workspace the frame closes, and it asks this window first.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

bool TfEditorForm::FormCloseQuery() {
    if (!FModified) return true;
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // The window is brought to the front first, so the user sees which item the question is
        // about.
        if (window->mdiArea()) window->mdiArea()->setActiveSubWindow(window);
    } else {
        raise();
        activateWindow();
    }
    const bool withBrowser = OwnerBrowser() != nullptr;
    const QString question = withBrowser ? "Update changes to '" + FItemName + "' in " + FLibName + "?"
                                         : "Save changes to '" + FItemName + "'?";
    const QMessageBox::StandardButton answer =
        UserDialogs().Ask(this, ApplicationTitle(), question, QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::No) {
        // Answering No clears the modified flag and the window closes without keeping the changes.
        SetModified(false);
        return true;
    }
    // Cancel, or a closed message box, keeps the window open.
    if (answer != QMessageBox::Yes) return false;
    // A change is never dropped without a No: the window stays when nothing was updated or saved.
    try {
        return withBrowser ? DoUpdate() : DoSaveAs();
    } catch (const std::exception& error) {
        UserDialogs().ShowError(this, StdToQ(error.what()));
        return false;
    }
}

void TfEditorForm::closeEvent(QCloseEvent* Event) {
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    // The browser forgets this editor only once the close is certain.
    if (TFormBrowser* browser = OwnerBrowser()) browser->RemoveEditor(this);
    Event->accept();
}

void TfEditorForm::showEvent(QShowEvent* Event) {
    TMdiChildForm::showEvent(Event);
    // UpdateView runs after the base class has handled the show, so sizes and the status bar are
    // set on the first display.
    Guarded([this] { UpdateView(); });
}

bool TfEditorForm::PasteFlatIntoMipMap(std::unique_ptr<TFlatGraphic>& Picture) {
    FChoiceRefused = false;
    auto* texture = AsMipMap(&GetMyGraphic());
    if (texture == nullptr) return false;
    const std::int32_t pictureWidth = Picture->GetWidth();
    const std::int32_t pictureHeight = Picture->GetHeight();
    TFormPasteFlatIntoMipMap dialog(this);
    // The dialog is given the picture's smaller side.
    dialog.SetPictureSize(pictureWidth < pictureHeight ? pictureWidth : pictureHeight);
    const int level = MatchingLevel(pictureWidth, pictureHeight, texture->GetFlat(0).GetWidth(),
                                    texture->GetFlat(0).GetHeight());
    // MatchingLevel gives 0 when no level fits the texture. Then the dialog keeps its own default
    // level, and choice 2 below is refused.
    if (level != 0) dialog.SetPasteIntoLevel(level);
    if (UserDialogs().Exec(dialog) != QDialog::Accepted) return false;
    switch (dialog.SelectedAction) {
    // Choice 1 replaces the texture with the picture, so the editor becomes a flat editor.
    case 1: SetMyGraphic(std::move(Picture)); return true;
    case 2: {
        if (level == 0) return false;
        // Choice 2 puts the picture into the matching level, counted from 1 in the dialog and from
        // 0 by SetFlat.
        texture->SetFlat(level - 1, Picture);
        UpdateView();
        return true;
    }
    case 3: {
        if (const QString refusal = CreateMipMapRefusal(pictureWidth, pictureHeight, dialog.SelectedLevel);
            !refusal.isEmpty()) {
            UserDialogs().ShowMessage(this, refusal);
            // Marking the choice as refused stops EditLoadClick from reporting the load after the
            // message.
            FChoiceRefused = true;
            return false;
        }
        try {
            const std::int32_t L = dialog.SelectedLevel;
            // The new texture is the picture scaled back up to level 1. For example, a 32 x 32
            // picture chosen as level 3 gives factor 4 and a 128 x 128 texture.
            const std::int32_t factor = std::int32_t{1} << (L - 1);
            auto created = std::make_unique<TMipMapGraphic>();
            created->SetHeight(CheckedMul(pictureHeight, factor));
            created->SetWidth(CheckedMul(pictureWidth, factor));
            created->SetPalette256(FPalette.Get());
            created->SetFlat(L - 1, Picture);
            SetMyGraphic(std::move(created));
        } catch (const std::exception&) {
            // This choice fails quietly: the editor keeps its texture.
            return false;
        }
        return true;
    }
    default: return false;
    }
}

bool TfEditorForm::PasteMipMapIntoFlat(std::unique_ptr<TMipMapGraphic>& MipMap) {
    auto* picture = dynamic_cast<TFlatGraphic*>(&GetMyGraphic());
    if (picture == nullptr) return false;
    TFormMipMapIntoFlat dialog(this);
    if (UserDialogs().Exec(dialog) != QDialog::Accepted) return false;
    switch (dialog.SelectedAction) {
    // Choice 1 replaces the flat with the whole mip texture.
    case 1: SetMyGraphic(std::move(MipMap)); return true;
    case 2:
        // Choice 2 copies the chosen level's bitmap, counted from 1, into the current picture,
        // then drops the texture.
        picture->SetBitmap(MipMap->GetBitMaps(dialog.SelectedLevel - 1));
        UpdateView();
        MipMap.reset();
        return true;
    default: return false;
    }
}
