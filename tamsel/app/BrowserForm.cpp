#include "app/BrowserForm.h"

#include "app/BrowserGrid.h"
#include "app/EditorForm.h"
#include "app/GuessConsolePicSizeForm.h"
#include "app/Main.h"
#include "app/MainDataModuleUnit.h"
#include "app/PropertiesUnit.h"
#include "app/QtClipboard.h"
#include "app/UserDialogs.h"
#include "library/DefaultGraphic.h"
#include "library/FlatGraphicUnit.h"
#include "library/LibFileUnit.h"
#include "library/ListUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"
#include "platform/Picture.h"
#include "platform/Streams.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

const char* const kGeneralFault =
    "An exception occured in this procedure.\n\rIt is recommended that you save your work under another name, "
    "and restart Tamsel.";

std::string ToId(const QString& Name) {
    return Name.toLatin1().toStdString();
}

QString FromId(const std::string& Id) {
    return QString::fromLatin1(Id.data(), static_cast<qsizetype>(Id.size()));
}

// The file-name part of a path; both separators are accepted.
QString FileNamePart(const QString& Path) {
    const qsizetype cut = std::max(Path.lastIndexOf('/'), Path.lastIndexOf('\\'));
    return Path.mid(cut + 1);
}

// Shows the hourglass while it lives, the default cursor again however the scope is left.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

QColor ToQColor(TColor c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// An 8-bit bitmap scaled to W x H with nearest pixels, as an indexed image sharing one colour table per call.
QImage ScaledIndexed(const TBitmap& Bitmap, int W, int H) {
    QImage image(W, H, QImage::Format_Indexed8);
    QList<QRgb> table(256);
    const TColorTable& colors = Bitmap.ColorTable();
    for (int i = 0; i < 256; ++i) table[i] = qRgb(colors[static_cast<std::size_t>(i)].rgbRed,
                                                  colors[static_cast<std::size_t>(i)].rgbGreen,
                                                  colors[static_cast<std::size_t>(i)].rgbBlue);
    image.setColorTable(table);
    const int sw = Bitmap.Width();
    const int sh = Bitmap.Height();
    std::vector<int> columns(static_cast<std::size_t>(W));
    for (int x = 0; x < W; ++x) columns[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * sw / W);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* in = Bitmap.ScanLine(static_cast<std::int32_t>(std::int64_t{y} * sh / H));
        uchar* out = image.scanLine(y);
        for (int x = 0; x < W; ++x) out[x] = in[columns[static_cast<std::size_t>(x)]];
    }
    return image;
}

QImage ScaledTrueColor(const TBitmap& Bitmap, int W, int H) {
    QImage image(W, H, QImage::Format_RGB32);
    const int sw = Bitmap.Width();
    const int sh = Bitmap.Height();
    for (int y = 0; y < H; ++y) {
        const TColor* in = Bitmap.ColorLine(static_cast<std::int32_t>(std::int64_t{y} * sh / H));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const TColor c = in[std::int64_t{x} * sw / W];
            out[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
    return image;
}

// Turns what a graphic draws into one image for the thumbnail cache. A graphic drawn as one 8-bit bitmap
// (a picture, a mip texture showing its first level, a placeholder) becomes an indexed image of the drawn
// size, a quarter of a true-colour one; anything else is painted onto a transparent image.
class TThumbnailCanvas final : public TCanvas {
public:
    TThumbnailCanvas(int W, int H) : FW(W), FH(H) {}

    void FillRect(const TRect& Rect) override {
        Painter().fillRect(QRect(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top),
                           ToQColor(BrushColor()));
    }
    void StretchDraw(const TRect& Rect, const TBitmap& Bitmap) override {
        const int w = Rect.Right - Rect.Left;
        const int h = Rect.Bottom - Rect.Top;
        if (w <= 0 || h <= 0 || Bitmap.Empty()) return;
        QImage part = Bitmap.PixelFormat() == TPixelFormat::pf8bit ? ScaledIndexed(Bitmap, w, h)
                                                                     : ScaledTrueColor(Bitmap, w, h);
        if (!FPainter && FSingle.isNull()) {
            FSingle = std::move(part);
            FSingle.setOffset(QPoint(Rect.Left, Rect.Top));
            return;
        }
        Painter().drawImage(QPoint(Rect.Left, Rect.Top), part);
    }

    QImage Take() {
        if (FPainter) {
            FPainter.reset();
            return std::move(FImage);
        }
        return std::move(FSingle);
    }

private:
    QPainter& Painter() {
        if (!FPainter) {
            FImage = QImage(FW, FH, QImage::Format_ARGB32_Premultiplied);
            FImage.fill(Qt::transparent);
            FPainter = std::make_unique<QPainter>(&FImage);
            if (!FSingle.isNull()) {
                FPainter->drawImage(FSingle.offset(), FSingle);
                FSingle = QImage();
            }
        }
        return *FPainter;
    }

    int FW;
    int FH;
    QImage FSingle;
    QImage FImage;
    std::unique_ptr<QPainter> FPainter;
};

// The thumbnail of a graphic drawn into a W x H box. Pictures and mip textures are drawn from a copy, so
// that the bitmap the graphic would build for drawing is not kept beside the thumbnail.
QImage RenderThumbnail(TSubFlatGraphic& Graphic, int W, int H) {
    TThumbnailCanvas canvas(W, H);
    const TRect box{0, 0, W, H};
    if (dynamic_cast<TFlatGraphic*>(&Graphic) || dynamic_cast<TMipMapGraphic*>(&Graphic)) {
        std::unique_ptr<TGraphic> copy = Graphic.Create();
        copy->Assign(&Graphic);
        copy->Draw(canvas, box);
    } else {
        Graphic.Draw(canvas, box);
    }
    return canvas.Take();
}

// Draws a cached thumbnail. An indexed one is expanded here row by row into a true-colour scratch image,
// which the painter copies as it is: the painter's own conversion of an indexed image costs several times more.
void DrawThumbnail(QPainter& Painter, const QPoint& At, const QImage& Thumbnail) {
    if (Thumbnail.format() != QImage::Format_Indexed8) {
        Painter.drawImage(At, Thumbnail);
        return;
    }
    static QImage scratch;
    const int w = Thumbnail.width();
    const int h = Thumbnail.height();
    if (scratch.width() < w || scratch.height() < h)
        scratch = QImage(std::max(w, scratch.width()), std::max(h, scratch.height()), QImage::Format_RGB32);
    const QList<QRgb> table = Thumbnail.colorTable();
    const QRgb* colors = table.constData();
    for (int y = 0; y < h; ++y) {
        const uchar* in = Thumbnail.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(scratch.scanLine(y));
        for (int x = 0; x < w; ++x) out[x] = colors[in[x]];
    }
    Painter.drawImage(At, scratch, QRect(0, 0, w, h));
}

// The thumbnail of a mip texture that shows only its first level is that level's own pixels, scaled into
// the place the texture's Draw gives it and coloured through the palette as it is painted: no copy of it is
// kept, so a library of thousands of textures is shown in little more memory than it takes. False for any
// other graphic, which is drawn through a cached thumbnail.
bool DrawTextureLevel0(QPainter& Painter, TSubFlatGraphic& Graphic, const TRect& Box) {
    auto* mip = dynamic_cast<TMipMapGraphic*>(&Graphic);
    if (!mip || !mip->GetSubMipVisible(0)) return false;
    for (int i = 1; i < 4; ++i)
        if (mip->GetSubMipVisible(i)) return false;
    TFlatGraphic& level = mip->GetFlat(0);
    const TMemoryStream* data = level.PixelData();
    const int sw = level.GetWidth();
    const int sh = level.GetHeight();
    if (!data || sw <= 0 || sh <= 0 ||
        data->Bytes().size() < static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh))
        return false;
    // the layout of TMipMapGraphic::Draw for its first level
    const double sx = static_cast<double>(Box.Right - Box.Left) / mip->GetWidth();
    const double sy = static_cast<double>(Box.Bottom - Box.Top) / mip->GetHeight();
    const int w = static_cast<int>(std::nearbyint(sw * sx));
    const int h = static_cast<int>(std::nearbyint(sh * sy));
    const int x = Box.Left + static_cast<int>(std::nearbyint(mip->Spacing * sx));
    const int y = Box.Top + static_cast<int>(std::nearbyint(mip->Spacing * sy));
    if (w <= 0 || h <= 0) return true;
    std::array<QRgb, 256> colors{};
    const auto& entries = mip->GetPalette256()->Entries();
    for (std::size_t i = 0; i < 256; ++i) colors[i] = qRgb(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
    static QImage scratch;
    if (scratch.width() < w || scratch.height() < h)
        scratch = QImage(std::max(w, scratch.width()), std::max(h, scratch.height()), QImage::Format_RGB32);
    static std::vector<int> columns;
    columns.resize(static_cast<std::size_t>(w));
    for (int c = 0; c < w; ++c) columns[static_cast<std::size_t>(c)] = static_cast<int>(std::int64_t{c} * sw / w);
    const std::uint8_t* pixels = data->Bytes().data();
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* in = pixels + static_cast<std::size_t>(std::int64_t{row} * sh / h) * static_cast<std::size_t>(sw);
        auto* out = reinterpret_cast<QRgb*>(scratch.scanLine(row));
        for (int c = 0; c < w; ++c) out[c] = colors[in[columns[static_cast<std::size_t>(c)]]];
    }
    Painter.drawImage(QPoint(x, y), scratch, QRect(0, 0, w, h));
    return true;
}

std::unique_ptr<TSubFlatGraphic> CopyOf(TSubFlatGraphic& Graphic) {
    std::unique_ptr<TGraphic> created = Graphic.Create();
    auto* sub = dynamic_cast<TSubFlatGraphic*>(created.get());
    if (!sub) throw Exception("Cannot assign a " + std::string(Graphic.ClassName()) + " to a " +
                              std::string(created->ClassName()));
    std::unique_ptr<TSubFlatGraphic> copy(sub);
    static_cast<void>(created.release());
    copy->Assign(&Graphic);
    return copy;
}

// The entry type a graphic is stored as, or etUnknown.
std::int32_t EntryTypeOf(const TGraphic* G, bool PaletteToo) {
    if (dynamic_cast<const TMipMapGraphic*>(G)) return etMipMap;
    if (dynamic_cast<const TFlatSizeGraphic*>(G)) return etFlatSizeGraphic;
    if (dynamic_cast<const TFlatGraphic*>(G)) return etConsolePicture;
    if (PaletteToo && dynamic_cast<const TPaletteGraphic*>(G)) return etPalette;
    return etUnknown;
}

QPointer<TFormBrowser> ActivationHandler;

} // namespace

namespace {

void MainShowStatus(const QString& Text) {
    if (MainForm) MainForm->ShowStatus(Text);
}

void MainUpdateToolBars(QWidget* Form, const std::array<bool, 6>& Flags) {
    if (MainForm) MainForm->UpdateToolBars(Form, std::vector<bool>(Flags.begin(), Flags.end()));
}

void MainNewWad() {
    if (MainForm) MainForm->NewWadClick();
}

void MainFileOpen() {
    if (MainForm) MainForm->FileOpenClick();
}

void MainFileExit() {
    if (MainForm) MainForm->FileExitClick();
}

TMainDataModule& DataModule() {
    if (!MainDataModule) throw Exception("TFormBrowser error : no data module");
    return *MainDataModule;
}

bool DiscardBitmapOnPaste() {
    return !MainFormProperties || MainFormProperties->DiscardBitmapOnPaste;
}

std::unique_ptr<TSubFlatGraphic> AsSubFlat(std::unique_ptr<TGraphic> Graphic) {
    if (!Graphic) return nullptr;
    auto* sub = dynamic_cast<TSubFlatGraphic*>(Graphic.get());
    if (!sub) throw Exception("TFormBrowser.AddEntry error : Can't add entry of type " +
                              std::string(Graphic->ClassName()));
    static_cast<void>(Graphic.release());
    return std::unique_ptr<TSubFlatGraphic>(sub);
}

// The width and height the user gives a console picture of Size bytes; the dialog's values however it closed.
QSize AskConsolePictureSize(QWidget* Owner, std::int32_t Size, const QString& Name) {
    TfGuessSizeOfGraphic dialog(Owner);
    dialog.SetCByteSize(Size);
    dialog.SetCName(Name);
    UserDialogs().Exec(dialog);
    return QSize(dialog.CWidth, dialog.CHeight);
}

QAction* MakeAction(QObject* Owner, const char* Caption, const char* Hint, const QKeySequence& Key = {}) {
    auto* action = new QAction(QString::fromUtf8(Caption), Owner);
    action->setStatusTip(QString::fromUtf8(Hint));
    action->setToolTip(QString::fromUtf8(Hint));
    if (!Key.isEmpty()) {
        action->setShortcut(Key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    return action;
}

} // namespace

TBrowserCommands CommandsOfCapabilities(std::uint16_t Capabilities) {
    TBrowserCommands set = 0;
    if (Capabilities & lfcSaveAs) set |= 0x14;
    if (Capabilities & lfcSaveToFile) set |= 0x1C;
    if (Capabilities & lfcRemove) set |= 0x2040;
    if (Capabilities & lfcAdd) set |= 0x14B00;
    if (Capabilities & lfcReplace) set |= 0x400;
    if (Capabilities & lfcRename) set |= 0x8000;
    return set;
}

std::array<bool, 6> BrowserToolBarFlags(TBrowserCommands Enabled) {
    const auto on = [Enabled](TBrowserCommand c) { return (Enabled & BrowserCommand(c)) != 0; };
    return {on(bcFileSave), on(bcEditNew), on(bcEditCut), on(bcEditCopy), on(bcEditPaste), on(bcEditViewDetailed)};
}

void FitRect(TRect& R, std::int32_t W, std::int32_t H, bool Center, std::int32_t MaxZoom) {
    const std::int32_t rw = R.Right - R.Left;
    const std::int32_t rh = R.Bottom - R.Top;
    double scale = static_cast<double>(rw) / W;
    if (static_cast<double>(rh) / H < scale) scale = static_cast<double>(rh) / H;
    if (MaxZoom < scale) scale = MaxZoom;
    const auto nw = static_cast<std::int32_t>(std::nearbyint(scale * W));
    const auto nh = static_cast<std::int32_t>(std::nearbyint(scale * H));
    if (Center) {
        R.Left += (rw - nw) / 2;
        R.Top += (rh - nh) / 2;
    }
    R.Right = R.Left + nw;
    R.Bottom = R.Top + nh;
}

TFormBrowser::TFormBrowser(QWidget* Parent) : TMdiChildForm(Parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    // coming back from another program re-checks the clipboard in the browser activated last
    static bool watchingApplication = false;
    if (!watchingApplication) {
        watchingApplication = true;
        connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState State) {
            if (State == Qt::ApplicationActive && ActivationHandler)
                ActivationHandler->Guarded([] { ActivationHandler->FormActivate(); });
        });
    }
    setMinimumSize(250, 240);
    resize(396, 298);

    DrawGrid1 = new TBrowserGrid(this);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setToolTip("Information bar");
    StatusBar->setStatusTip("Displays number of items, modified status and information about the focused item");
    const std::array<const char*, 3> stored{"Count", "Modified", "SelectInfo"};
    const std::array<int, 3> widths{50, 75, 50};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* panel = new QLabel(stored[i], StatusBar);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setMinimumWidth(widths[i]);
        if (i == 0) panel->setAlignment(Qt::AlignCenter);
        StatusBar->addWidget(panel, i == 2 ? 1 : 0);
        StatusPanels[i] = panel;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(DrawGrid1, 1);
    layout->addWidget(StatusBar);
    BuildMenus();

    DrawGrid1->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& cell) { DrawCell(p, c, r, cell); };
    DrawGrid1->OnResize = [this] { UpdateGridLayout(); };
    DrawGrid1->OnSelectCell = [this](int c, int r) { return CanSelectCell(c, r); };
    DrawGrid1->OnMouseDown = [this] { Guarded([this] { UpdateCommandState(); }); };
    DrawGrid1->OnMouseUp = [this] { Guarded([this] { UpdateCommandState(); }); };
    DrawGrid1->OnKeyUp = [this] { Guarded([this] { UpdateCommandState(); }); };
    const auto view = [this] {
        if (FEnabledCommands & BrowserCommand(bcEditViewDetailed)) Guarded([this] { EditViewDetailedClick(); });
    };
    DrawGrid1->OnDblClick = view;
    DrawGrid1->OnEnter = view;
    DrawGrid1->OnCanStartDrag = [this] { return (FEnabledCommands & BrowserCommand(bcEditCopy)) != 0; };
    DrawGrid1->OnDragOver = [this](TBrowserGrid& Source) {
        return CanAcceptDropFrom(qobject_cast<TFormBrowser*>(Source.parentWidget()));
    };
    DrawGrid1->OnDragDrop = [this](TBrowserGrid& Source) {
        auto* source = qobject_cast<TFormBrowser*>(Source.parentWidget());
        if (source && CanAcceptDropFrom(source)) Guarded([this, source] { DropFrom(*source); });
    };
    DrawGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DrawGrid1->mapToGlobal(pos)); });

    // creation, in the window's order
    FNamed = false;
    FFileName = "Unnamed.wad";
    setWindowTitle(FFileName);
    if (BrowserProperties) {
        DisplayGraphicWidth = BrowserProperties->DisplayGraphicWidth;
        DisplayGraphicHeight = BrowserProperties->DisplayGraphicHeight;
        DisplayMaxZoomFactor = BrowserProperties->DisplayMaxZoomFactor;
        BackGroundColor = BrowserProperties->BackGroundColor;
        UseWadPalette = BrowserProperties->UseWadPalette;
    }
    DrawGrid1->SetColor(ColorToQColor(BackGroundColor));
    const QFontMetrics metrics(DrawGrid1->font());
    FLabelWidth = metrics.horizontalAdvance("MMMMMMMiiiiiiiql");
    FLabelHeight = metrics.height();
    FEnabledCommands = kAllBrowserCommands;
    FUnavailableCommands = kInitialUnavailableCommands;
    SetEnabledCommands(FEnabledCommands & ~TBrowserCommands{0x81C0});
    FModified = true;
    SetModified(false);
    InitialCaption = windowTitle();
    DrawGrid1->SetSelection({});
    DrawGrid1->setEnabled(false);
    DrawGrid1->setVisible(false);
}

TFormBrowser::~TFormBrowser() {
    TMy256Palette::Release(std::exchange(FPalette, nullptr));
    ClearLibFile();
    FEntryInfos.reset();
    FGraphics.reset();
    if (ActivationHandler == this) ActivationHandler = nullptr;
    // the editors belong to this browser; their frames, when the MDI area holds them, go with them
    const QList<QPointer<TfEditorForm>> editors = std::exchange(FEditors, {});
    for (const QPointer<TfEditorForm>& editor : editors) {
        if (!editor) continue;
        if (auto* frame = qobject_cast<QMdiSubWindow*>(editor->parentWidget()))
            delete frame;
        else
            delete editor.data();
    }
    ShowStatus("Browser window closed");
}

void TFormBrowser::BuildMenus() {
    FileMenu = new QMenu("&File", this);
    EditEntryMenu = new QMenu(" &Edit", this);
    PopupMenu1 = new QMenu(this);

    NewWad = MakeAction(this, "&New wad", "Create a new wad file");
    FileOpen = MakeAction(this, "&Open...", "Open an existing file");
    FileSave = MakeAction(this, "&Save", "Save this file", QKeySequence("Ctrl+S"));
    FileSaveAs = MakeAction(this, "Save &As...", "Save this file using another name");
    FileClose = MakeAction(this, "&Close", "Close this browser window");
    FileExit = MakeAction(this, "E&xit", "Exit Tamsel");
    EditCut = MakeAction(this, "Cu&t", "Cut this item to the clipboard in native format (Ctrl+X)",
                         QKeySequence("Ctrl+X"));
    EditCopy = MakeAction(this, "&Copy", "Copy the focused item to the clipboard in native format (Ctrl+C)",
                          QKeySequence("Ctrl+C"));
    EditPaste = MakeAction(this, "&Paste", "Paste from the clipboard as new item (Ctrl+V)", QKeySequence("Ctrl+V"));
    EditDelete = MakeAction(this, "&Delete", "Delete the focused item");
    EditViewDetailed = MakeAction(this, "&View Detailed",
                                  "View the selected graphic (allow for additional operations)",
                                  QKeySequence("Ctrl+O"));
    EditNew = MakeAction(this, "&New item...", "Creates a new item (Ctrl+N)", QKeySequence("Ctrl+N"));
    EditLoad = MakeAction(this, "&Load...", "Load a graphic from a file as a new item");
    EditSaveAs = MakeAction(this, "Save &As...", "Save the focused item to a file");
    EditImport = MakeAction(this, "&Import...", "Not supported.");
    EditImport->setEnabled(false);
    EditImport->setVisible(false);
    EditRename = MakeAction(this, "&Rename", "Rename the focused item");
    pu_EditCut = MakeAction(this, "Cu&t", "Cut the graphic to the clipboard in native format");
    pu_EditCopy = MakeAction(this, "&Copy", "Copy the graphic to the clipboard in native format");
    pu_EditPaste = MakeAction(this, "&Paste", "Paste graphic from the clipboard");
    pu_EditViewDetailed = MakeAction(this, "&View Detailed",
                                     "View the selected graphic (allow for additional operations)");

    FileMenu->addActions({NewWad, FileOpen});
    FileMenu->addSeparator();
    FileMenu->addActions({FileSave, FileSaveAs, FileClose});
    FileMenu->addSeparator();
    FileMenu->addAction(FileExit);
    EditEntryMenu->addActions({EditCut, EditCopy, EditPaste, EditDelete, EditViewDetailed});
    EditEntryMenu->addSeparator();
    EditEntryMenu->addActions({EditNew, EditLoad, EditSaveAs, EditImport, EditRename});
    PopupMenu1->addActions({pu_EditCut, pu_EditCopy, pu_EditPaste});
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(pu_EditViewDetailed);
    // the shortcuts work while the browser has the focus, merged into the main menu bar or not
    addActions({FileSave, EditCut, EditCopy, EditPaste, EditViewDetailed, EditNew});

    const auto bind = [this](QAction* Action, void (TFormBrowser::*Handler)()) {
        connect(Action, &QAction::triggered, this, [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
    };
    bind(FileSave, &TFormBrowser::FileSaveClick);
    bind(FileSaveAs, &TFormBrowser::FileSaveAsClick);
    bind(FileClose, &TFormBrowser::FileCloseClick);
    bind(EditCut, &TFormBrowser::EditCutClick);
    bind(pu_EditCut, &TFormBrowser::EditCutClick);
    bind(EditCopy, &TFormBrowser::EditCopyClick);
    bind(pu_EditCopy, &TFormBrowser::EditCopyClick);
    bind(EditPaste, &TFormBrowser::EditPasteClick);
    bind(pu_EditPaste, &TFormBrowser::EditPasteClick);
    bind(EditDelete, &TFormBrowser::EditDeleteClick);
    bind(EditViewDetailed, &TFormBrowser::EditViewDetailedClick);
    bind(pu_EditViewDetailed, &TFormBrowser::EditViewDetailedClick);
    bind(EditNew, &TFormBrowser::EditNewClick);
    bind(EditLoad, &TFormBrowser::EditLoadClick);
    bind(EditSaveAs, &TFormBrowser::EditSaveAsClick);
    bind(EditRename, &TFormBrowser::EditRenameClick);
    connect(NewWad, &QAction::triggered, this, [this] { Guarded([] { MainNewWad(); }); });
    connect(FileOpen, &QAction::triggered, this, [this] { Guarded([] { MainFileOpen(); }); });
    connect(FileExit, &QAction::triggered, this, [this] { Guarded([] { MainFileExit(); }); });
}

QList<QMenu*> TFormBrowser::MenusOfGroup(int Group) const {
    if (Group == 0) return {FileMenu};
    if (Group == 1) return {EditEntryMenu};
    return {};
}

template <class F> void TFormBrowser::Guarded(F&& Body) {
    try {
        Body();
    } catch (const std::exception& e) {
        UserDialogs().ShowError(this, QString::fromLocal8Bit(e.what()));
    }
}

QList<QAction*> TFormBrowser::ActionsOf(TBrowserCommand Command) const {
    switch (Command) {
    case bcFileMenu: return {FileMenu->menuAction()};
    case bcFileSave: return {FileSave};
    case bcFileSaveAs: return {FileSaveAs};
    case bcFileClose: return {FileClose};
    case bcEditEntryMenu: return {EditEntryMenu->menuAction()};
    case bcEditCut: return {EditCut, pu_EditCut};
    case bcEditCopy: return {EditCopy, pu_EditCopy};
    case bcEditPaste: return {EditPaste, pu_EditPaste};
    case bcEditNew: return {EditNew};
    case bcEditViewDetailed: return {EditViewDetailed, pu_EditViewDetailed};
    case bcEditImport: return {EditImport};
    case bcEditSaveAs: return {EditSaveAs};
    case bcEditDelete: return {EditDelete};
    case bcEditLoad: return {EditLoad};
    case bcEditRename: return {EditRename};
    case bcAcceptDrop: return {};
    }
    return {};
}

void TFormBrowser::SetEnabledCommands(TBrowserCommands Set) {
    const TBrowserCommands next = Set & ~FUnavailableCommands;
    const TBrowserCommands changed = next ^ FEnabledCommands;
    for (int bit = bcFileMenu; bit <= bcAcceptDrop; ++bit) {
        const auto command = static_cast<TBrowserCommand>(bit);
        if (!(changed & BrowserCommand(command))) continue;
        const bool on = (next & BrowserCommand(command)) != 0;
        for (QAction* action : ActionsOf(command)) action->setEnabled(on);
    }
    FEnabledCommands = next;
    UpdateToolBar();
}

void TFormBrowser::UpdateToolBar() {
    MainUpdateToolBars(this, BrowserToolBarFlags(FEnabledCommands));
}

void TFormBrowser::ShowStatus(const QString& Text) {
    MainShowStatus(Text);
}

QString TFormBrowser::PanelText(int Index) const {
    return StatusPanels.at(static_cast<std::size_t>(Index))->text();
}

void TFormBrowser::SetModified(bool Value) {
    if (Value) {
        SetEnabledCommands(FEnabledCommands | BrowserCommand(bcFileSave));
        StatusPanels[1]->setText("Modified");
    } else {
        SetEnabledCommands(FEnabledCommands & ~BrowserCommand(bcFileSave));
        StatusPanels[1]->setText(QString());
    }
    FModified = Value;
}

void TFormBrowser::SetPalette(TMy256Palette* Value) {
    TMy256Palette::Release(std::exchange(FPalette, nullptr));
    FPalette = Value;
    if (FPalette) TMy256Palette::AddRef(FPalette);
    if (FGraphics)
        for (std::size_t i = 0; i < FGraphics->Count(); ++i) (*FGraphics)[i]->SetPalette256(FPalette);
    DrawGrid1->ForgetThumbnails();
    DrawGrid1->viewport()->update();
}

void TFormBrowser::SetFileName(const QString& Path) {
    if (Path == FFileName) return;
    const QString caption = FileNamePart(Path);
    setWindowTitle(caption);
    FFileName = Path;
    for (const QPointer<TfEditorForm>& editor : FEditors)
        if (editor) editor->SetLibName(caption);
    FNamed = true;
}

void TFormBrowser::ClearLists() {
    DrawGrid1->ForgetThumbnails();
    if (FEntryInfos) FEntryInfos->FreeItems();
    if (FGraphics) FGraphics->FreeItems();
}

void TFormBrowser::ClearLibFile() {
    ClearLists();
    FLibFile.reset();
    setWindowTitle(InitialCaption);
}

void TFormBrowser::SetLibFile(std::unique_ptr<TLibFile>& Value) {
    if (FLibFile) throw Exception("TFormBrowser.SetLibFile called, value already assigned");
    if (!Value) return;
    ClearLibFile();
    FLibFile = std::move(Value);
    const TLibFileCapabilities caps = FLibFile->Capabilities();
    if (!IsBrowsable(caps)) {
        UserDialogs().ShowMessage(this, "The supplied library file does not contain directory information\n\r"
                                        "This is required for Tamsel to browse the contents");
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->close();
        else
            close();
        return;
    }
    try {
        FillListsFromWadFile();
    } catch (...) {
        Value = std::move(FLibFile);
        throw;
    }
    FUnavailableCommands = kInitialUnavailableCommands & ~CommandsOfCapabilities(caps);
    SetEnabledCommands(FEnabledCommands | kInitialUnavailableCommands);
    DrawGrid1->setEnabled(true);
    DrawGrid1->setVisible(true);
    UpdateGridLayout();
    UpdateCommandState();
    SetModified(false);
}

void TFormBrowser::LoadItemGraphic(const TLibFileEntryInfo& Entry, std::unique_ptr<TSubFlatGraphic>& Graphic) {
    const TLibFileCapabilities caps = FLibFile->Capabilities();
    try {
        if (caps & lfcGetStream) {
            TMemoryStream* stream = FLibFile->GetStream(Entry.Id);
            if (!stream) throw Exception("TFormBrowser.LoadItemGraphic error : no stream for " + Entry.Id);
            stream->SetPosition(0);
            try {
                Graphic->LoadFromStream(*stream);
            } catch (const std::exception&) {
                Graphic = std::make_unique<TBrokenGraphic>();
            }
        } else {
            TMemoryStream stream;
            FLibFile->ExportToStream(Entry.Id, stream);
            stream.SetPosition(0);
            try {
                Graphic->LoadFromStream(stream);
            } catch (const std::exception&) {
                Graphic = std::make_unique<TBrokenGraphic>();
            }
        }
    } catch (...) {
        throw;
    }
}

void TFormBrowser::FillListsFromWadFile() {
    if (!FLibFile) throw Exception("TFormBrowser.FillListsFromWadFile error : No lib file assigned");
    ClearLists();
    FGraphics = std::make_unique<TMyList<TSubFlatGraphic>>();
    try {
        const TLibFileCapabilities caps = FLibFile->Capabilities();
        if (!(caps & lfcGetStream) && !(caps & lfcExport))
            throw Exception("Error : The supplied library file does not support exporting.");
        FEntryInfos = FLibFile->GetEntryInfoList();
        if (!FEntryInfos) return;
        if (UseWadPalette != 0) {
            for (std::size_t i = 0; i < FEntryInfos->Count(); ++i) {
                const TLibFileEntryInfo& entry = *(*FEntryInfos)[i];
                if (entry.EntryType != etPalette) continue;
                if (UseWadPalette != 1 &&
                    UserDialogs().Ask(this, ApplicationTitle(),
                                      "The file contains a palette item. Would you like to use this for the "
                                      "color information?",
                                      QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::Yes) != QMessageBox::Yes)
                    continue;
                std::unique_ptr<TSubFlatGraphic> item = std::make_unique<TPaletteGraphic>();
                LoadItemGraphic(entry, item);
                TMy256Palette::Release(std::exchange(FPalette, nullptr));
                FPalette = item->GetPalette256();
                TMy256Palette::AddRef(FPalette);
                break;
            }
        }
        const std::size_t count = FEntryInfos->Count();
        QElapsedTimer sinceShown;
        sinceShown.start();
        for (std::size_t i = 0; i < count; ++i) {
            const TLibFileEntryInfo& entry = *(*FEntryInfos)[i];
            std::unique_ptr<TSubFlatGraphic> graphic;
            switch (entry.EntryType) {
            case etConsolePicture: {
                const QSize size = AskConsolePictureSize(this, entry.Size, FromId(entry.Id));
                graphic = std::make_unique<TFlatGraphic>();
                graphic->SetWidth(size.width());
                graphic->SetHeight(size.height());
                break;
            }
            case etFlatSizeGraphic: graphic = std::make_unique<TFlatSizeGraphic>(); break;
            case etMipMap: {
                auto mip = std::make_unique<TMipMapGraphic>();
                mip->ShowFirstSubMipOnly();
                graphic = std::move(mip);
                break;
            }
            case etPalette: graphic = std::make_unique<TPaletteGraphic>(); break;
            default: graphic = std::make_unique<TUnknownGraphic>(); break;
            }
            graphic->SetPalette256(FPalette);
            LoadItemGraphic(entry, graphic);
            FGraphics->Add(std::move(graphic));
            // the hint bar repaints at once, so at most one text a frame, and always the last one
            if (i + 1 == count || sinceShown.elapsed() >= 16) {
                ShowStatus("Build item " + QString::number(i + 1));
                sinceShown.restart();
            }
        }
    } catch (...) {
        ClearLists();
        throw;
    }
}

void TFormBrowser::UpdateGridLayout() {
    TRect r{0, 0, DisplayGraphicWidth, DisplayGraphicHeight};
    if (r.Right - r.Left < FLabelWidth) r.Right = r.Left + FLabelWidth;
    r.Bottom += FLabelHeight;
    const int cellWidth = r.Right - r.Left + 4;
    const int cellHeight = r.Bottom - r.Top + 4;
    DrawGrid1->SetDefaultColWidth(cellWidth);
    DrawGrid1->SetDefaultRowHeight(cellHeight);
    DrawGrid1->SetColCount(DrawGrid1->viewport()->width() / cellWidth);
    if (FEntryInfos) {
        const int count = static_cast<int>(FEntryInfos->Count());
        StatusPanels[0]->setText(QString::number(count));
        if (count < DrawGrid1->ColCount()) {
            DrawGrid1->SetColCount(count);
            DrawGrid1->SetRowCount(1);
        } else {
            const int cols = DrawGrid1->ColCount();
            DrawGrid1->SetRowCount(count / cols + (count % cols > 0 ? 1 : 0));
        }
    }
    DrawGrid1->viewport()->update();
}

void TFormBrowser::DrawCell(QPainter& Painter, int Col, int Row, const QRect& Cell) {
    if (!FEntryInfos || FEntryInfos->Count() == 0 || !FGraphics) return;
    const int index = CellIndex(Col, Row);
    if (index < 0 || static_cast<std::size_t>(index) >= FEntryInfos->Count() ||
        static_cast<std::size_t>(index) >= FGraphics->Count()) {
        Painter.fillRect(Cell, DrawGrid1->Color());
        return;
    }
    TSubFlatGraphic& graphic = *(*FGraphics)[static_cast<std::size_t>(index)];
    TRect r{Cell.left() + 2, Cell.top() + 2, Cell.left() + Cell.width() - 2, Cell.top() + Cell.height() - 2};
    r.Bottom -= FLabelHeight;
    const int nameTop = r.Bottom;
    const std::int32_t w = graphic.GetWidth();
    const std::int32_t h = graphic.GetHeight();
    // a graphic without area cannot be fitted; its cell shows the name alone
    if (w > 0 && h > 0) {
        FitRect(r, w, h, true, DisplayMaxZoomFactor);
        const int tw = r.Right - r.Left;
        const int th = r.Bottom - r.Top;
        if (!DrawTextureLevel0(Painter, graphic, r)) {
            const QImage* thumbnail = DrawGrid1->Thumbnail(&graphic);
            if ((!thumbnail || thumbnail->text("box") != QString("%1x%2").arg(tw).arg(th)) && tw > 0 && th > 0) {
                QImage image = RenderThumbnail(graphic, tw, th);
                image.setText("box", QString("%1x%2").arg(tw).arg(th));
                DrawGrid1->StoreThumbnail(&graphic, std::move(image));
                thumbnail = DrawGrid1->Thumbnail(&graphic);
            }
            if (thumbnail && !thumbnail->isNull())
                DrawThumbnail(Painter, QPoint(r.Left, r.Top) + thumbnail->offset(), *thumbnail);
        }
    }
    const QString name = FromId((*FEntryInfos)[static_cast<std::size_t>(index)]->Id);
    const QFontMetrics metrics(Painter.font());
    const int x = Cell.left() + (Cell.width() - metrics.horizontalAdvance(name)) / 2;
    Painter.drawText(QPoint(x, nameTop + metrics.ascent()), name);
}

int TFormBrowser::CellIndex(int Col, int Row) const {
    return Col + Row * DrawGrid1->ColCount();
}

int TFormBrowser::FocusedIndex() const {
    const TGridRect& s = DrawGrid1->Selection();
    if (s.Left < 0 || s.Top < 0 || s.Right < 0 || s.Bottom < 0) return -1;
    const int index = CellIndex(s.Left, s.Top);
    if (!FEntryInfos || static_cast<std::size_t>(index) >= FEntryInfos->Count()) return -1;
    return index;
}

TSubFlatGraphic* TFormBrowser::FocusedGraphic() const {
    const int index = FocusedIndex();
    if (!FGraphics || index < 0 || static_cast<std::size_t>(index) >= FGraphics->Count()) return nullptr;
    return (*FGraphics)[static_cast<std::size_t>(index)];
}

TLibFileEntryInfo* TFormBrowser::FocusedEntryInfo() const {
    const int index = FocusedIndex();
    if (!FEntryInfos || index < 0) return nullptr;
    return (*FEntryInfos)[static_cast<std::size_t>(index)];
}

bool TFormBrowser::HasSingleFocus() const {
    const TGridRect& s = DrawGrid1->Selection();
    return FocusedIndex() >= 0 && s.Left == s.Right && s.Top == s.Bottom;
}

bool TFormBrowser::CanCopyGraphic(const TGraphic* Graphic) {
    return Graphic && (dynamic_cast<const TFlatSizeGraphic*>(Graphic) ||
                       dynamic_cast<const TMipMapGraphic*>(Graphic) || dynamic_cast<const TPaletteGraphic*>(Graphic));
}

int TFormBrowser::IndexOfEntry(const QString& Name) const {
    if (!FEntryInfos) return -1;
    const std::string id = ToId(Name);
    for (std::size_t i = 0; i < FEntryInfos->Count(); ++i)
        if ((*FEntryInfos)[i]->Id == id) return static_cast<int>(i);
    return -1;
}

int TFormBrowser::IndexOfEditor(const QString& Name) const {
    for (qsizetype i = 0; i < FEditors.size(); ++i)
        if (FEditors[i] && FEditors[i]->ItemName() == Name) return static_cast<int>(i);
    return -1;
}

bool TFormBrowser::ActivateEditor(const QString& Name) {
    const int index = IndexOfEditor(Name);
    if (index < 0) return false;
    TfEditorForm* editor = FEditors[index];
    if (auto* frame = qobject_cast<QMdiSubWindow*>(editor->parentWidget())) {
        frame->showNormal();
        if (frame->mdiArea()) frame->mdiArea()->setActiveSubWindow(frame);
    } else {
        editor->show();
        editor->raise();
        editor->activateWindow();
    }
    return true;
}

bool TFormBrowser::RemoveEditor(TfEditorForm* Editor) {
    for (qsizetype i = 0; i < FEditors.size(); ++i)
        if (FEditors[i] == Editor) {
            FEditors.removeAt(i);
            return true;
        }
    return false;
}

bool TFormBrowser::CanSelectCell(int Col, int Row) {
    const int index = CellIndex(Col, Row);
    const bool can = FEntryInfos && index >= 0 && static_cast<std::size_t>(index) < FEntryInfos->Count();
    Guarded([this] { UpdateCommandState(); });
    return can;
}

void TFormBrowser::UpdateCommandState() {
    TClipboard& clipboard = Clipboard();
    const bool paste = (CF_MIPMAPGRAPHIC && clipboard.HasFormat(CF_MIPMAPGRAPHIC)) ||
                       (CF_FLATSIZEGRAPHIC && clipboard.HasFormat(CF_FLATSIZEGRAPHIC)) ||
                       clipboard.HasFormat(CF_BITMAP);
    SetEnabledCommands(paste ? FEnabledCommands | BrowserCommand(bcEditPaste)
                             : FEnabledCommands & ~BrowserCommand(bcEditPaste));
    bool canCopy = false;
    bool itemFocused = false;
    bool editorOpen = false;
    QString info;
    if (HasSingleFocus()) {
        TSubFlatGraphic* g = FocusedGraphic();
        canCopy = CanCopyGraphic(g);
        itemFocused = true;
        const QString name = TMainDataModule::GetGraphicTypeName(g);
        if (g && name != "Unknown" && name != "Unassigned") {
            std::int32_t w = 0;
            std::int32_t h = 0;
            if (auto* mip = dynamic_cast<TMipMapGraphic*>(g)) {
                w = mip->GetFlat(0).GetWidth();
                h = mip->GetFlat(0).GetHeight();
            } else {
                w = g->GetWidth();
                h = g->GetHeight();
            }
            info = name + " (" + QString::number(w) + "," + QString::number(h) + ")";
        }
        if (TLibFileEntryInfo* entry = FocusedEntryInfo()) editorOpen = IndexOfEditor(FromId(entry->Id)) >= 0;
    }
    StatusPanels[2]->setText(info);
    if (!FEntryInfos || !FGraphics) {
        canCopy = false;
        itemFocused = false;
    }
    if (itemFocused) {
        SetEnabledCommands(FEnabledCommands | 0xB400);
        if (editorOpen) SetEnabledCommands(FEnabledCommands & ~TBrowserCommands{0xA000});
    } else {
        SetEnabledCommands(FEnabledCommands & ~TBrowserCommands{0xB400});
    }
    SetEnabledCommands(canCopy ? FEnabledCommands | 0xC0 : FEnabledCommands & ~TBrowserCommands{0xC0});
    if (dynamic_cast<TPaletteGraphic*>(FocusedGraphic()))
        SetEnabledCommands(FEnabledCommands & ~BrowserCommand(bcEditViewDetailed));
}

// ---- item commands ----

void TFormBrowser::AddEntry(std::unique_ptr<TSubFlatGraphic>& Graphic, QString Name) {
    if (Name.isEmpty()) Name = "Unnamed";
    if (FLibFile->Exists(ToId(Name))) {
        Name = "Unnamed";
        for (int n = 1; FLibFile->Exists(ToId(Name)); ++n) Name = "Unnamed" + QString::number(n);
    }
    const std::int32_t type = EntryTypeOf(Graphic.get(), true);
    if (type == etUnknown)
        throw Exception("TFormBrowser.AddEntry error : Can't add entry of type " +
                        std::string(Graphic->ClassName()));
    if (auto* mip = dynamic_cast<TMipMapGraphic*>(Graphic.get())) mip->ShowFirstSubMipOnly();
    if (auto* palette = dynamic_cast<TPaletteGraphic*>(Graphic.get())) {
        if (UserDialogs().Ask(this, ApplicationTitle(), "Do you wish to use the color information in this palette",
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes) == QMessageBox::Yes)
            SetPalette(palette->GetPalette256());
        palette->SetSaveFormat(1);
    }
    if (!FEntryInfos) FEntryInfos = std::make_unique<TMyList<TLibFileEntryInfo>>();
    if (!FGraphics) FGraphics = std::make_unique<TMyList<TSubFlatGraphic>>();
    std::string id = ToId(Name);
    bool added = false;
    bool infoListed = false;
    try {
        auto stream = std::make_unique<TMemoryStream>();
        Graphic->SaveToStream(*stream);
        stream->SetPosition(0);
        FLibFile->Add(id, type, stream);
        added = true;
        std::unique_ptr<TLibFileEntryInfo> info = FLibFile->GetEntryInfo(id);
        if (!info) throw Exception("TFormBrowser.AddEntry error : no info obtained from lib file.");
        FEntryInfos->Add(std::move(info));
        infoListed = true;
        FGraphics->Add(std::move(Graphic));
        SetModified(true);
    } catch (...) {
        if (infoListed) FEntryInfos->Delete(FEntryInfos->Count() - 1);
        if (added && (FLibFile->Capabilities() & lfcRemove)) {
            try {
                FLibFile->Remove(id);
            } catch (...) {
            }
        }
        throw Exception(std::string("TFormBrowser.AddEntry error : \n\r") + kGeneralFault);
    }
    DrawGrid1->viewport()->update();
    UpdateGridLayout();
}

void TFormBrowser::RenameGraphic(const QString& OldName, const QString& NewName) {
    if (OldName == NewName) return;
    const int index = IndexOfEntry(OldName);
    if (index < 0) throw Exception("TFormBrowser.RenameGraphic error : Could not find item to rename");
    if (IndexOfEntry(NewName) >= 0)
        throw Exception("TFormBrowser.RenameGraphic error : Rename would cause duplicate names");
    const auto at = static_cast<std::size_t>(index);
    const std::string oldId = ToId(OldName);
    std::string newId = ToId(NewName);
    FLibFile->Rename(oldId, newId);
    std::unique_ptr<TLibFileEntryInfo> oldInfo = FEntryInfos->Extract(at);
    auto* mip = dynamic_cast<TMipMapGraphic*>((*FGraphics)[at]);
    const std::array<std::uint8_t, 16> oldTextureName = mip ? mip->TextureName() : std::array<std::uint8_t, 16>{};
    bool infoListed = false;
    bool dataReplaced = false;
    try {
        std::unique_ptr<TLibFileEntryInfo> info = FLibFile->GetEntryInfo(newId);
        if (!info) throw Exception("TFormBrowser.RenameGraphic error : no info obtained from lib file.");
        const std::int32_t type = info->EntryType;
        FEntryInfos->Insert(at, std::move(info));
        infoListed = true;
        if (mip) {
            mip->SetTextureName(newId);
            if (FLibFile->Capabilities() & lfcReplace) {
                auto stream = std::make_unique<TMemoryStream>();
                mip->SaveToStream(*stream);
                stream->SetPosition(0);
                FLibFile->Replace(newId, type, stream);
                dataReplaced = true;
            } else {
                UserDialogs().ShowMessage(this, "Warning : Changes in naming may not be reflected in MipMap");
            }
        }
    } catch (...) {
        if (infoListed) FEntryInfos->Delete(at);
        FEntryInfos->Insert(at, std::move(oldInfo));
        try {
            if (mip) {
                const std::string oldName(reinterpret_cast<const char*>(oldTextureName.data()),
                                          std::find(oldTextureName.begin(), oldTextureName.end(), 0) -
                                              oldTextureName.begin());
                mip->SetTextureName(oldName);
                if (dataReplaced) {
                    auto stream = std::make_unique<TMemoryStream>();
                    mip->SaveToStream(*stream);
                    stream->SetPosition(0);
                    FLibFile->Replace(newId, (*FEntryInfos)[at]->EntryType, stream);
                }
            }
            std::string back = oldId;
            FLibFile->Rename(newId, back);
        } catch (...) {
        }
        throw Exception(std::string("TFormBrowser.RenameGraphic error : \n\r") + kGeneralFault);
    }
    DrawGrid1->viewport()->update();
    SetModified(true);
}

void TFormBrowser::ReplaceGraphic(const QString& Name, std::unique_ptr<TSubFlatGraphic>& Graphic) {
    if (auto* mip = dynamic_cast<TMipMapGraphic*>(Graphic.get())) mip->ShowFirstSubMipOnly();
    const int index = IndexOfEntry(Name);
    if (index < 0 || !FGraphics)
        throw Exception("TFormBrowser.ReplaceGraphic error : " + ToId(Name) + " not found.");
    const std::int32_t type = EntryTypeOf(Graphic.get(), false);
    if (type == etUnknown) throw Exception("TFormBrowser.ReplaceGraphic error : unknown type");
    const auto at = static_cast<std::size_t>(index);
    const std::string id = ToId(Name);
    std::unique_ptr<TSubFlatGraphic> oldGraphic;
    bool replaced = false;
    try {
        auto stream = std::make_unique<TMemoryStream>();
        Graphic->SaveToStream(*stream);
        stream->SetPosition(0);
        oldGraphic = FGraphics->Extract(at);
        FGraphics->Insert(at, std::move(Graphic));
        FLibFile->Replace(id, type, stream);
        replaced = true;
        std::unique_ptr<TLibFileEntryInfo> info = FLibFile->GetEntryInfo(id);
        if (!info) throw Exception("TFormBrowser.ReplaceGraphic error : no info obtained from lib file.");
        FEntryInfos->Delete(at);
        FEntryInfos->Insert(at, std::move(info));
    } catch (...) {
        try {
            if (replaced) {
                auto stream = std::make_unique<TMemoryStream>();
                oldGraphic->SaveToStream(*stream);
                stream->SetPosition(0);
                FLibFile->Replace(id, (*FEntryInfos)[at]->EntryType, stream);
            }
        } catch (...) {
        }
        if (oldGraphic) {
            Graphic = FGraphics->Extract(at);
            FGraphics->Insert(at, std::move(oldGraphic));
        }
        throw Exception(std::string("TFormBrowser.ReplaceGraphic error : \n\r") + kGeneralFault);
    }
    DrawGrid1->ForgetThumbnail(oldGraphic.get());
    oldGraphic.reset();
    DrawGrid1->viewport()->update();
    UpdateGridLayout();
    SetModified(true);
}

bool TFormBrowser::UpdateFromEditor(TfEditorForm* Editor) {
    bool listed = false;
    for (const QPointer<TfEditorForm>& e : FEditors) listed = listed || e == Editor;
    if (!listed) return false;
    std::unique_ptr<TSubFlatGraphic> copy = CopyOf(Editor->GetMyGraphic());
    ReplaceGraphic(Editor->ItemName(), copy);
    UpdateCommandState();
    return true;
}

void TFormBrowser::EditNewClick() {
    std::unique_ptr<TGraphic> created;
    QString id;
    QString status;
    DataModule().DoNewItem(FPalette, created, id, status, this);
    ShowStatus(status);
    if (!created) return;
    std::unique_ptr<TSubFlatGraphic> graphic = AsSubFlat(std::move(created));
    AddEntry(graphic, id);
}

void TFormBrowser::EditLoadClick() {
    std::unique_ptr<TGraphic> loaded;
    QString name;
    QString status;
    bool done = false;
    DataModule().DoFlatLoad(FPalette, loaded, name, done, status, this);
    if (!done || !loaded) return;
    std::unique_ptr<TSubFlatGraphic> graphic = AsSubFlat(std::move(loaded));
    AddEntry(graphic, name);
    SetModified(true);
    ShowStatus(status);
}

void TFormBrowser::EditPasteClick() {
    TClipboard& clipboard = Clipboard();
    const bool hasMip = CF_MIPMAPGRAPHIC && clipboard.HasFormat(CF_MIPMAPGRAPHIC);
    const bool hasFlat = CF_FLATSIZEGRAPHIC && clipboard.HasFormat(CF_FLATSIZEGRAPHIC);
    const bool hasBitmap = clipboard.HasFormat(CF_BITMAP);
    if (!hasMip && !hasFlat && !hasBitmap)
        throw Exception("TFormBrowser.PasteFromClipBoard error : can't handle Clipboardformat.");
    std::unique_ptr<TSubFlatGraphic> graphic;
    if (hasMip)
        graphic = std::make_unique<TMipMapGraphic>();
    else
        graphic = std::make_unique<TFlatSizeGraphic>();
    graphic->SetPalette256(FPalette);
    const auto fromFormat = [&clipboard, &graphic](TClipboardFormat format) {
        const TGraphicClass* cls = TPicture::ClipboardFormatClass(format);
        if (!cls) throw Exception("TFormBrowser.PasteFromClipBoard error : can't handle Clipboardformat.");
        std::unique_ptr<TGraphic> temporary = cls->New();
        temporary->LoadFromClipboardFormat(format, clipboard.GetAsHandle(format), clipboard.GetPalette());
        graphic->Assign(temporary.get());
    };
    if (hasMip) {
        fromFormat(CF_MIPMAPGRAPHIC);
    } else if (hasBitmap) {
        TBitmap bitmap = *BitmapFromClipboardData(clipboard.GetAsHandle(CF_BITMAP));
        bitmap.SetPalette({});
        auto& flat = static_cast<TFlatSizeGraphic&>(*graphic);
        flat.SetBitmap(bitmap);
        if (DiscardBitmapOnPaste()) flat.FreeBitmapCache();
    } else {
        fromFormat(CF_FLATSIZEGRAPHIC);
    }
    graphic->SetPalette256(FPalette);
    QString name = "Unnamed";
    if (auto* mip = dynamic_cast<TMipMapGraphic*>(graphic.get())) {
        const auto& n = mip->TextureName();
        name = QString::fromLatin1(reinterpret_cast<const char*>(n.data()),
                                   std::find(n.begin(), n.end(), 0) - n.begin());
    }
    AddEntry(graphic, name);
    UpdateCommandState();
    ShowStatus("Pasted item from the clipboard");
}

void TFormBrowser::EditCopyClick() {
    TSubFlatGraphic* graphic = FocusedGraphic();
    if (!graphic) return;
    Clipboard().Assign(*graphic);
    UpdateCommandState();
    ShowStatus("Copied item to the clipboard");
}

void TFormBrowser::EditCutClick() {
    EditCopyClick();
    EditDeleteClick();
    ShowStatus("Cutted item to the clipboard");
}

void TFormBrowser::EditDeleteClick() {
    const int index = FocusedIndex();
    TLibFileEntryInfo* info = FocusedEntryInfo();
    TSubFlatGraphic* graphic = FocusedGraphic();
    if (!info || !graphic) return;
    if (ActivateEditor(FromId(info->Id))) {
        UserDialogs().ShowMessage(this, "You cannot delete an entry that are open for editing. Please close first");
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    std::unique_ptr<TLibFileEntryInfo> ownedInfo;
    std::unique_ptr<TSubFlatGraphic> ownedGraphic;
    try {
        FLibFile->Remove(info->Id);
        ownedInfo = FEntryInfos->Extract(at);
        ownedGraphic = FGraphics->Extract(at);
    } catch (...) {
        throw Exception(std::string("TFormBrowser.EditDeleteClick error : \n\r") + kGeneralFault);
    }
    DrawGrid1->ForgetThumbnail(ownedGraphic.get());
    ownedInfo.reset();
    ownedGraphic.reset();
    DrawGrid1->SetSelection({});
    DrawGrid1->viewport()->update();
    UpdateGridLayout();
    UpdateCommandState();
    SetModified(true);
    ShowStatus("Deleted item");
}

void TFormBrowser::EditRenameClick() {
    TLibFileEntryInfo* info = FocusedEntryInfo();
    if (!info) return;
    const QString oldName = FromId(info->Id);
    QString answer = oldName;
    if (!UserDialogs().InputQuery(this, "Renaming item", "Enter new name for item", answer)) return;
    if (answer.isEmpty()) {
        UserDialogs().ShowMessage(this, "You must provide a name");
        return;
    }
    RenameGraphic(oldName, answer);
}

void TFormBrowser::EditViewDetailedClick() {
    const int index = FocusedIndex();
    if (index < 0) return;
    const QString name = FromId((*FEntryInfos)[static_cast<std::size_t>(index)]->Id);
    if (ActivateEditor(name)) return;
    TSubFlatGraphic* graphic = (*FGraphics)[static_cast<std::size_t>(index)];
    if (!dynamic_cast<TFlatGraphic*>(graphic) && !dynamic_cast<TMipMapGraphic*>(graphic)) return;
    QPointer<TfEditorForm> editor;
    try {
        auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        QMdiArea* area = frame ? frame->mdiArea() : nullptr;
        editor = new TfEditorForm(this, nullptr);
        FEditors.append(editor);
        editor->SetPalette(FPalette);
        editor->SetLibName(windowTitle());
        editor->SetItemName(name);
        std::unique_ptr<TSubFlatGraphic> copy = CopyOf(*graphic);
        const bool console = copy->ClassName() == "TFlatGraphic";
        editor->SetMyGraphic(std::move(copy));
        if (console) editor->SetReadOnly(true);
        if (area) editor->ShowInArea(*area, editor->size());
        editor->show();
    } catch (...) {
        // a failed opening is dropped without a word
        if (editor) {
            RemoveEditor(editor);
            if (auto* editorFrame = qobject_cast<QMdiSubWindow*>(editor->parentWidget()))
                delete editorFrame;
            else
                delete editor.data();
        }
    }
    UpdateCommandState();
}

void TFormBrowser::EditSaveAsClick() {
    TSubFlatGraphic* graphic = FocusedGraphic();
    if (!graphic) {
        UserDialogs().ShowMessage(this, "TFormBrowser.EditSaveAsClick : didn't find any subs");
        return;
    }
    TLibFileEntryInfo* info = FocusedEntryInfo();
    if (!info) {
        UserDialogs().ShowMessage(this, "TFormBrowser.EditSaveAsClick : didn't find any info");
        return;
    }
    if (ActivateEditor(FromId(info->Id))) {
        UserDialogs().ShowMessage(this, "You cannot save an entry that are open for editing. Please close first");
        return;
    }
    if (!dynamic_cast<TFlatGraphic*>(graphic) && !dynamic_cast<TMipMapGraphic*>(graphic) &&
        !dynamic_cast<TPaletteGraphic*>(graphic)) {
        UserDialogs().ShowMessage(this, "This type of entry can not be saved");
        return;
    }
    QString name = FromId(info->Id);
    QString status;
    bool saved = false;
    DataModule().DoFlatSaveAs(*graphic, name, saved, status, this);
    ShowStatus(status);
    if (saved) SetModified(true);
}

void TFormBrowser::FileSaveClick() {
    if (!FNamed) {
        FileSaveAsClick();
        return;
    }
    {
        TBusyCursor busy;
        const std::string path = QFile::encodeName(FFileName).toStdString();
        const TLibFileCapabilities caps = FLibFile->Capabilities();
        if (caps & lfcSaveToFile)
            FLibFile->SaveToFile(path);
        else if (caps & lfcSaveAs)
            FLibFile->SaveAs(path);
        else
            throw Exception("TFormBrowser.FileSaveClick error : The library file does not seems to support saving?!");
        ShowStatus("Saved " + FFileName);
    }
    SetModified(false);
}

void TFormBrowser::FileSaveAsClick() {
    TBusyCursor busy;
    QString path = FFileName;
    QString status;
    bool saved = false;
    DataModule().DoLibFileSaveAs(*FLibFile, path, saved, status, this);
    if (!saved) return;
    SetFileName(path);
    SetModified(false);
    ShowStatus("Saved " + FFileName);
}

void TFormBrowser::FileCloseClick() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

bool TFormBrowser::FormCloseQuery() {
    for (const QPointer<TfEditorForm>& editor : QList<QPointer<TfEditorForm>>(FEditors))
        if (editor && !editor->FormCloseQuery()) return false;
    if (!FModified) return true;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (frame->mdiArea()) frame->mdiArea()->setActiveSubWindow(frame);
    } else {
        raise();
    }
    const QMessageBox::StandardButton answer =
        UserDialogs().Ask(this, ApplicationTitle(), "Save changes to " + FileNamePart(FFileName) + "?",
                          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                          QMessageBox::Yes);
    if (answer == QMessageBox::No) {
        SetModified(false);
        return true;
    }
    if (answer != QMessageBox::Yes) return false;
    try {
        FileSaveClick();
    } catch (const std::exception& e) {
        UserDialogs().ShowError(this, QString::fromLocal8Bit(e.what()));
        return false;
    }
    // a cancelled Save As leaves the work unsaved, so the window stays
    return !FModified;
}

void TFormBrowser::FormActivate() {
    ActivationHandler = this;
    UpdateCommandState();
    UpdateToolBar();
}

bool TFormBrowser::CanAcceptDropFrom(const TFormBrowser* Source) const {
    return Source && Source != this && (FEnabledCommands & BrowserCommand(bcAcceptDrop)) != 0;
}

void TFormBrowser::DropFrom(TFormBrowser& Source) {
    if (!(FEnabledCommands & BrowserCommand(bcAcceptDrop))) return;
    TSubFlatGraphic* graphic = Source.FocusedGraphic();
    TLibFileEntryInfo* info = Source.FocusedEntryInfo();
    if (Source.FocusedIndex() < 0 || !graphic || !info) return;
    if (!dynamic_cast<TFlatGraphic*>(graphic) && !dynamic_cast<TMipMapGraphic*>(graphic) &&
        !dynamic_cast<TPaletteGraphic*>(graphic))
        return;
    std::unique_ptr<TSubFlatGraphic> copy = CopyOf(*graphic);
    AddEntry(copy, FromId(info->Id));
    UpdateCommandState();
    ShowStatus("Item dropped");
}

void TFormBrowser::closeEvent(QCloseEvent* Event) {
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    ShowStatus("Closing browser window");
    Event->accept();
}

void TFormBrowser::resizeEvent(QResizeEvent* Event) {
    TMdiChildForm::resizeEvent(Event);
    UpdateGridLayout();
}

void TFormBrowser::showEvent(QShowEvent* Event) {
    TMdiChildForm::showEvent(Event);
    Guarded([this] { UpdateCommandState(); });
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        connect(frame, &QMdiSubWindow::windowStateChanged, this, &TFormBrowser::FrameStateChanged,
                Qt::UniqueConnection);
}

void TFormBrowser::FrameStateChanged(Qt::WindowStates Old, Qt::WindowStates New) {
    if ((New & Qt::WindowActive) && !(Old & Qt::WindowActive)) Guarded([this] { FormActivate(); });
}

bool TFormBrowser::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate && !qobject_cast<QMdiSubWindow*>(parentWidget()))
        Guarded([this] { FormActivate(); });
    return TMdiChildForm::event(Event);
}
