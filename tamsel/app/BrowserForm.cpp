/*
 * Shows the entries of a library file as a grid of thumbnails, each with its name below, and
 * offers file and edit commands on them. SetLibFile takes ownership of a library, and
 * FillListsFromWadFile reads the library's entry list and loads one graphic per entry, optionally
 * adopting a palette item first. UpdateGridLayout then sizes the grid from the thumbnail settings,
 * and DrawCell paints each cell: mip textures come straight from their first level, and other
 * graphics come through thumbnails cached in the grid. The enabled actions are kept as a command
 * bit set, which SetEnabledCommands filters against what the library cannot do before passing
 * toolbar flags to the main window. UpdateCommandState rebuilds that set from the clipboard and
 * the selection; every user-triggered handler runs inside Guarded, which turns an exception into
 * an error dialog.
 */
#include "app/BrowserForm.h"

#include "app/BrowserGrid.h"
#include "app/EditorForm.h"
#include "app/GuessConsolePicSizeForm.h"
#include "app/ItemNames.h"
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
#include "platform/Streams.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The largest thumbnail box drawn, in pixels each way: a larger setting is drawn at this size. One thumbnail
// then stays within 4 MB, and a cell's sums stay far inside int.
constexpr std::int32_t kMaxThumbnailSide = 1024;

// A side of the thumbnail box from its setting; below 0 there is no box, and a cell shows the name alone.
std::int32_t ThumbnailSide(std::int32_t Setting) {
    // For example, a setting of 2000 gives 1024, and a setting of -5 gives 0.
    return std::clamp(Setting, 0, kMaxThumbnailSide);
}

// Only the red, green and blue parts are taken from the TColor, so the resulting QColor is always
// opaque.
QColor ToQColor(TColor c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// An 8-bit bitmap scaled to W x H with nearest pixels, as an indexed image sharing one colour table per call.
QImage ScaledIndexed(const TBitmap& Bitmap, int W, int H) {
    // A null image, from a failed allocation or a zero side, is returned as it is, and callers
    // drop it.
    QImage image(W, H, QImage::Format_Indexed8);
    if (image.isNull()) return image;
    // The bitmap's 256 colours become an opaque QRgb table, because an indexed QImage needs its
    // own table.
    QList<QRgb> table(256);
    const TColorTable& colors = Bitmap.ColorTable();
    for (int i = 0; i < 256; ++i)
        table[i] =
            qRgb(colors[static_cast<std::size_t>(i)].rgbRed, colors[static_cast<std::size_t>(i)].rgbGreen,
                 colors[static_cast<std::size_t>(i)].rgbBlue);
    image.setColorTable(table);
    const int sw = Bitmap.Width();
    const int sh = Bitmap.Height();
    // The source column for each output column is worked out once and reused for every row. The
    // product is taken in 64 bits so it cannot overflow. With sw 64 and W 100, column 99 maps to
    // 63, which never passes the last source column.
    std::vector<int> columns(static_cast<std::size_t>(W));
    for (int x = 0; x < W; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * sw / W);
    for (int y = 0; y < H; ++y) {
        // Each output row reads one whole source row. When H is larger than sh, rows repeat, which
        // gives a nearest-pixel enlargement.
        const std::uint8_t* in = Bitmap.ScanLine(static_cast<std::int32_t>(std::int64_t{y} * sh / H));
        uchar* out = image.scanLine(y);
        for (int x = 0; x < W; ++x)
            out[x] = in[columns[static_cast<std::size_t>(x)]];
    }
    return image;
}

// The counterpart for bitmaps that are not 8-bit: it reads each source row's TColor line and
// converts every pixel to an opaque QRgb.
QImage ScaledTrueColor(const TBitmap& Bitmap, int W, int H) {
    QImage image(W, H, QImage::Format_RGB32);
    if (image.isNull()) return image;
    const int sw = Bitmap.Width();
    const int sh = Bitmap.Height();
    for (int y = 0; y < H; ++y) {
        const TColor* in = Bitmap.ColorLine(static_cast<std::int32_t>(std::int64_t{y} * sh / H));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < W; ++x) {
            // The column is computed per pixel here with the same 64-bit x * sw / W mapping that
            // ScaledIndexed keeps in a table.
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
    // W and H are the whole box. The full-size painted image is only allocated when a fill or a
    // second bitmap arrives.
    TThumbnailCanvas(int W, int H) : FW(W), FH(H) {}

    // A fill always needs the painted image, so Painter() is forced here, which first moves any
    // single bitmap kept so far into that image.
    void FillRect(const TRect& Rect) override {
        if (QPainter* painter = Painter())
            painter->fillRect(QRect(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top),
                              ToQColor(BrushColor()));
    }
    void StretchDraw(const TRect& Rect, const TBitmap& Bitmap) override {
        const int w = Rect.Right - Rect.Left;
        const int h = Rect.Bottom - Rect.Top;
        // An empty rectangle or an empty bitmap draws nothing and leaves the canvas unchanged.
        if (w <= 0 || h <= 0 || Bitmap.Empty()) return;
        QImage part = Bitmap.PixelFormat() == TPixelFormat::pf8bit ? ScaledIndexed(Bitmap, w, h)
                                                                   : ScaledTrueColor(Bitmap, w, h);
        if (part.isNull()) return;
        // The first bitmap drawn, with no fill before it, is kept whole at its own size, and its
        // place is stored as the image offset. If nothing else follows, that bitmap is the result,
        // which is how an 8-bit graphic stays indexed.
        if (!FPainter && FSingle.isNull()) {
            FSingle = std::move(part);
            FSingle.setOffset(QPoint(Rect.Left, Rect.Top));
            return;
        }
        // Any later bitmap is painted onto the full image. Painter() has already copied the kept
        // single image there at its offset.
        if (QPainter* painter = Painter()) painter->drawImage(QPoint(Rect.Left, Rect.Top), part);
    }

    // The painter is ended before FImage is moved out, so the painted image is complete. Without
    // painting, the single bitmap is returned, which is null when nothing was drawn. Its offset
    // tells DrawCell where it sits inside the box.
    QImage Take() {
        if (FPainter) {
            FPainter.reset();
            return std::move(FImage);
        }
        return std::move(FSingle);
    }

private:
    // Null when the image cannot be allocated.
    QPainter* Painter() {
        if (!FPainter) {
            // Premultiplied ARGB filled with transparency, so any part the graphic leaves undrawn
            // shows the cell background.
            FImage = QImage(FW, FH, QImage::Format_ARGB32_Premultiplied);
            if (FImage.isNull()) return nullptr;
            FImage.fill(Qt::transparent);
            FPainter = std::make_unique<QPainter>(&FImage);
            if (!FSingle.isNull()) {
                FPainter->drawImage(FSingle.offset(), FSingle);
                FSingle = QImage();
            }
        }
        return FPainter.get();
    }

    // The box size, used only when the painted image is allocated.
    int FW;
    int FH;
    // The first bitmap drawn while nothing else has been. It becomes null once it is copied into
    // FImage.
    QImage FSingle;
    QImage FImage;
    // Set once painting has begun. FImage must outlive it, which is why Take resets it before
    // moving FImage out.
    std::unique_ptr<QPainter> FPainter;
};

// The thumbnail of a graphic drawn into a W x H box. Pictures and mip textures are drawn from a copy, so
// that the bitmap the graphic would build for drawing is not kept beside the thumbnail.
QImage RenderThumbnail(TSubFlatGraphic& Graphic, int W, int H) {
    // The canvas covers the whole box, and the graphic's Draw lays itself out inside it.
    TThumbnailCanvas canvas(W, H);
    const TRect box{0, 0, W, H};
    // The copy is made by Create then Assign, and is destroyed when this function returns,
    // together with whatever it built for drawing.
    if (dynamic_cast<TFlatGraphic*>(&Graphic) || dynamic_cast<TMipMapGraphic*>(&Graphic)) {
        std::unique_ptr<TGraphic> copy = Graphic.Create();
        copy->Assign(&Graphic);
        copy->Draw(canvas, box);
    } else {
        Graphic.Draw(canvas, box);
    }
    // Called only after every draw, because Take ends the painter.
    return canvas.Take();
}

// Grows Scratch, a true-colour image, to at least W x H; false when it cannot be allocated.
bool GrowScratch(QImage& Scratch, int W, int H) {
    // The scratch image only grows, side by side. For example, a 100x50 scratch asked for 80x120
    // becomes 100x120. A failed allocation leaves it null, so the next call tries again.
    if (Scratch.width() < W || Scratch.height() < H)
        Scratch = QImage(std::max(W, Scratch.width()), std::max(H, Scratch.height()), QImage::Format_RGB32);
    return !Scratch.isNull();
}

// Draws a cached thumbnail. An indexed one is expanded here row by row into a true-colour scratch image,
// which the painter copies as it is: the painter's own conversion of an indexed image costs several times
// more.
void DrawThumbnail(QPainter& Painter, const QPoint& At, const QImage& Thumbnail) {
    if (Thumbnail.format() != QImage::Format_Indexed8) {
        Painter.drawImage(At, Thumbnail);
        return;
    }
    // One scratch image is kept across calls and reused for every cell. Only its top-left w x h
    // part is written and drawn, so pixels left over from a larger thumbnail never show.
    static QImage scratch;
    const int w = Thumbnail.width();
    const int h = Thumbnail.height();
    if (!GrowScratch(scratch, w, h)) return;
    // Cached indexed thumbnails come from ScaledIndexed, which always sets 256 colours, so every
    // byte value indexes inside the table.
    const QList<QRgb> table = Thumbnail.colorTable();
    const QRgb* colors = table.constData();
    for (int y = 0; y < h; ++y) {
        const uchar* in = Thumbnail.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(scratch.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = colors[in[x]];
    }
    // The source rectangle limits drawing to the part written in this call.
    Painter.drawImage(At, scratch, QRect(0, 0, w, h));
}

// The thumbnail of a mip texture that shows only its first level is that level's own pixels, scaled into
// the place the texture's Draw gives it and coloured through the palette as it is painted: no copy of it is
// kept, so a library of thousands of textures is shown in little more memory than it takes. False for any
// other graphic, which is drawn through a cached thumbnail.
bool DrawTextureLevel0(QPainter& Painter, TSubFlatGraphic& Graphic, const TRect& Box) {
    // Only a texture whose level 0 is visible and whose levels 1 to 3 are hidden is drawn here.
    // Any other visibility is left to the cached-thumbnail path.
    auto* mip = dynamic_cast<TMipMapGraphic*>(&Graphic);
    if (!mip || !mip->GetSubMipVisible(0)) return false;
    for (int i = 1; i < 4; ++i)
        if (mip->GetSubMipVisible(i)) return false;
    TFlatGraphic& level = mip->GetFlat(0);
    const TMemoryStream* data = level.PixelData();
    const int sw = level.GetWidth();
    const int sh = level.GetHeight();
    // The pixel data must hold sw * sh bytes, one per pixel. Otherwise the function returns false,
    // and the graphic is drawn through a thumbnail instead.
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
    // Returning true here means the texture is handled with nothing to paint, so DrawCell does not
    // render a thumbnail for it.
    if (w <= 0 || h <= 0) return true;
    // The colours are read from the texture's current palette on every paint, so a palette change
    // shows without any cache to forget.
    std::array<QRgb, 256> colors{};
    const auto& entries = mip->GetPalette256()->Entries();
    for (std::size_t i = 0; i < 256; ++i)
        colors[i] = qRgb(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
    // This scratch image and column table are separate from DrawThumbnail's and are reused across
    // calls in the same way.
    static QImage scratch;
    // A failed allocation still reports the texture as handled: the cell shows no picture rather
    // than a cached copy.
    if (!GrowScratch(scratch, w, h)) return true;
    static std::vector<int> columns;
    columns.resize(static_cast<std::size_t>(w));
    for (int c = 0; c < w; ++c)
        columns[static_cast<std::size_t>(c)] = static_cast<int>(std::int64_t{c} * sw / w);
    const std::uint8_t* pixels = data->Bytes().data();
    for (int row = 0; row < h; ++row) {
        // The source row index stays below sh and each column below sw, so the earlier size check
        // keeps every read inside the data.
        const std::uint8_t* in =
            pixels + static_cast<std::size_t>(std::int64_t{row} * sh / h) * static_cast<std::size_t>(sw);
        auto* out = reinterpret_cast<QRgb*>(scratch.scanLine(row));
        for (int c = 0; c < w; ++c)
            out[c] = colors[in[columns[static_cast<std::size_t>(c)]]];
    }
    Painter.drawImage(QPoint(x, y), scratch, QRect(0, 0, w, h));
    return true;
}

// The browser activated last, read by the application-state handler. The QPointer becomes null
// when that browser is destroyed, and the destructor also clears it.
QPointer<TFormBrowser> ActivationHandler;

// These wrappers forward to the main form only while MainForm exists, and otherwise do nothing.
void MainShowStatus(const QString& Text) {
    if (MainForm) MainForm->ShowStatus(Text);
}

void MainUpdateToolBars(QWidget* Form, const std::array<bool, 6>& Flags) {
    // The main form takes a vector, so the six flags are copied in their order.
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

// The width and height the user gives a console picture of Size bytes; the dialog's values however it closed.
QSize AskConsolePictureSize(QWidget* Owner, std::int32_t Size, const QString& Name) {
    // The dialog is modal. The byte size and name are set before it runs, so it can suggest a size
    // from them.
    TfGuessSizeOfGraphic dialog(Owner);
    dialog.SetCByteSize(Size);
    dialog.SetCName(Name);
    UserDialogs().Exec(dialog);
    return QSize(dialog.CWidth, dialog.CHeight);
}

QAction* MakeAction(QObject* Owner, const char* Caption, const char* Hint, const QKeySequence& Key = {}) {
    // The hint serves as both status tip and tooltip. A shortcut is scoped to the owner and its
    // children, so the same key in several open browsers goes to the one holding the focus.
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

// Each capability ORs in its own fixed bit set. Because the sets overlap, a bit is on when any
// capability that includes it is present. For example, lfcSaveAs and lfcSaveToFile together give
// 0x1C, since 0x14 lies within 0x1C.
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
    // The six flags follow the order the main form's UpdateToolBars receives them in: save, new,
    // cut, copy, paste, view.
    const auto on = [Enabled](TBrowserCommand c) { return (Enabled & BrowserCommand(c)) != 0; };
    return {on(bcFileSave), on(bcEditNew),   on(bcEditCut),
            on(bcEditCopy), on(bcEditPaste), on(bcEditViewDetailed)};
}

// The scale is the smallest of rw/W, rh/H and MaxZoom, and never below 0. For a 64x64 graphic in a
// 200x100 box with MaxZoom 2, the factors are 3.125, 1.5625 and 2. That gives 1.5625, so the
// result is 100x100, and centring moves Left by 50 and Top by 0. W and H must be positive, which
// DrawCell checks.
void FitRect(TRect& R, std::int32_t W, std::int32_t H, bool Center, std::int32_t MaxZoom) {
    const std::int32_t rw = R.Right - R.Left;
    const std::int32_t rh = R.Bottom - R.Top;
    double scale = static_cast<double>(rw) / W;
    if (static_cast<double>(rh) / H < scale) scale = static_cast<double>(rh) / H;
    if (MaxZoom < scale) scale = MaxZoom;
    // a zoom factor below 0 from the settings draws nothing rather than a negative size
    if (scale < 0) scale = 0;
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
    // hidden until a library is attached, the grid still holds its place above the status bar
    QSizePolicy keepPlace = DrawGrid1->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    DrawGrid1->setSizePolicy(keepPlace);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setToolTip("Information bar");
    StatusBar->setStatusTip(
        "Displays number of items, modified status and information about the focused item");
    // There are three status panels: the entry count, the modified flag, and the focused item's
    // type and size. Only the last one stretches. UpdateGridLayout, SetModified and
    // UpdateCommandState replace the starting texts.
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

    // The grid's callbacks all lead back to this form. Mouse and key events recompute the command
    // state, so the menus follow the selection.
    DrawGrid1->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& cell) { DrawCell(p, c, r, cell); };
    DrawGrid1->OnResize = [this] { UpdateGridLayout(); };
    DrawGrid1->OnSelectCell = [this](int c, int r) { return CanSelectCell(c, r); };
    DrawGrid1->OnMouseDown = [this] { Guarded([this] { UpdateCommandState(); }); };
    DrawGrid1->OnMouseUp = [this] { Guarded([this] { UpdateCommandState(); }); };
    DrawGrid1->OnKeyUp = [this] { Guarded([this] { UpdateCommandState(); }); };
    // Double-click and Enter open the detailed view only while that command is enabled.
    const auto view = [this] {
        if (FEnabledCommands & BrowserCommand(bcEditViewDetailed))
            Guarded([this] { EditViewDetailedClick(); });
    };
    DrawGrid1->OnDblClick = view;
    DrawGrid1->OnEnter = view;
    // A drag starts only while copy is enabled. On drag-over and drop, the source browser is found
    // as the parent of the source grid, which this constructor makes each browser's grid.
    DrawGrid1->OnCanStartDrag = [this] { return (FEnabledCommands & BrowserCommand(bcEditCopy)) != 0; };
    DrawGrid1->OnDragOver = [this](TBrowserGrid& Source) {
        return CanAcceptDropFrom(qobject_cast<TFormBrowser*>(Source.parentWidget()));
    };
    DrawGrid1->OnDragDrop = [this](TBrowserGrid& Source) {
        auto* source = qobject_cast<TFormBrowser*>(Source.parentWidget());
        if (source && CanAcceptDropFrom(source)) Guarded([this, source] { DropFrom(*source); });
    };
    DrawGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens at the click, mapped from viewport coordinates to the screen.
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DrawGrid1->mapToGlobal(pos)); });

    // creation, in the window's order
    FNamed = false;
    FFileName = "Unnamed.wad";
    setWindowTitle(FFileName);
    // The settings are copied from BrowserProperties when it exists; otherwise the member defaults
    // stay.
    if (BrowserProperties) {
        DisplayGraphicWidth = BrowserProperties->DisplayGraphicWidth;
        DisplayGraphicHeight = BrowserProperties->DisplayGraphicHeight;
        DisplayMaxZoomFactor = BrowserProperties->DisplayMaxZoomFactor;
        BackGroundColor = BrowserProperties->BackGroundColor;
        UseWadPalette = BrowserProperties->UseWadPalette;
    }
    DrawGrid1->SetColor(ColorToQColor(BackGroundColor));
    const QFontMetrics metrics(DrawGrid1->font());
    // The width of a fixed sample text in the grid font sets the narrowest a cell can be.
    // FLabelHeight is one text line.
    FLabelWidth = metrics.horizontalAdvance("MMMMMMMiiiiiiiql");
    FLabelHeight = metrics.height();
    FEnabledCommands = kAllBrowserCommands;
    FUnavailableCommands = kInitialUnavailableCommands;
    // FEnabledCommands starts with every bit set, so this first call switches off every action
    // whose bit is unavailable or in the mask, since those bits all differ from it.
    SetEnabledCommands(FEnabledCommands & ~TBrowserCommands{0x81C0});
    FModified = true;
    // SetModified does its work whatever the old value, and here it turns Save off and empties the
    // modified panel.
    SetModified(false);
    // This captures "Unnamed.wad", which ClearLibFile puts back.
    InitialCaption = windowTitle();
    DrawGrid1->SetSelection({});
    // The grid stays disabled and hidden, with no selection, until SetLibFile attaches a library.
    DrawGrid1->setEnabled(false);
    DrawGrid1->setVisible(false);
}

TFormBrowser::~TFormBrowser() {
    // The palette reference is dropped before the graphics that point at it are freed.
    FPalette = {};
    ClearLibFile();
    FEntryInfos.reset();
    FGraphics.reset();
    if (ActivationHandler == this) ActivationHandler = nullptr;
    // the editors belong to this browser; their frames, when the MDI area holds them, go with them
    const QList<QPointer<TfEditorForm>> editors = std::exchange(FEditors, {});
    for (const QPointer<TfEditorForm>& editor : editors) {
        if (!editor) continue;
        QWidget* frame = qobject_cast<QMdiSubWindow*>(editor->parentWidget());
        // Deleting the frame also deletes the editor inside it as its child. An editor without a
        // frame is deleted directly.
        delete (frame ? frame : editor.data());
    }
    ShowStatus("Browser window closed");
}

// The main menus and the popup menu have separate QAction objects that share handlers. ActionsOf
// pairs them, so enabling a command enables both.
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
    EditPaste =
        MakeAction(this, "&Paste", "Paste from the clipboard as new item (Ctrl+V)", QKeySequence("Ctrl+V"));
    EditDelete = MakeAction(this, "&Delete", "Delete the focused item");
    EditViewDetailed =
        MakeAction(this, "&View Detailed", "View the selected graphic (allow for additional operations)",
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
    pu_EditViewDetailed =
        MakeAction(this, "&View Detailed", "View the selected graphic (allow for additional operations)");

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

    // Each handler runs inside Guarded, so an exception from a command shows an error dialog
    // instead of leaving the Qt slot.
    const auto bind = [this](QAction* Action, void (TFormBrowser::*Handler)()) {
        connect(Action, &QAction::triggered, this,
                [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); });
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
    // New wad, Open and Exit act on the whole program, so they go to the main form.
    connect(NewWad, &QAction::triggered, this, [this] { Guarded([] { MainNewWad(); }); });
    connect(FileOpen, &QAction::triggered, this, [this] { Guarded([] { MainFileOpen(); }); });
    connect(FileExit, &QAction::triggered, this, [this] { Guarded([] { MainFileExit(); }); });
}

QList<QMenu*> TFormBrowser::MenusOfGroup(int Group) const {
    // Group 0 is the file menu and group 1 the edit menu. Any other group has no menus.
    if (Group == 0) return {FileMenu};
    if (Group == 1) return {EditEntryMenu};
    return {};
}

template <class F> void TFormBrowser::Guarded(F&& Body) {
    // Only std::exception is caught, and its text is shown with this form as owner. Other
    // exceptions propagate.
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
    // Commands with a popup twin return both actions. bcAcceptDrop is a bit only, with no action.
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
    // Bits in FUnavailableCommands are always removed, whatever is asked. Only commands whose bit
    // changes have their actions touched. The loop visits every value from bcFileMenu to
    // bcAcceptDrop.
    const TBrowserCommands next = Set & ~FUnavailableCommands;
    const TBrowserCommands changed = next ^ FEnabledCommands;
    for (int bit = bcFileMenu; bit <= bcAcceptDrop; ++bit) {
        const auto command = static_cast<TBrowserCommand>(bit);
        if (!(changed & BrowserCommand(command))) continue;
        const bool on = (next & BrowserCommand(command)) != 0;
        for (QAction* action : ActionsOf(command))
            action->setEnabled(on);
    }
    FEnabledCommands = next;
    // The toolbar is refreshed on every call, even when nothing changed.
    UpdateToolBar();
}

void TFormBrowser::UpdateToolBar() {
    MainUpdateToolBars(this, BrowserToolBarFlags(FEnabledCommands));
}

void TFormBrowser::ShowStatus(const QString& Text) {
    MainShowStatus(Text);
}

QString TFormBrowser::PanelText(int Index) const {
    // Index 0 is the count panel, 1 the modified flag, and 2 the focused item's information.
    return StatusPanels.at(static_cast<std::size_t>(Index))->text();
}

void TFormBrowser::SetModified(bool Value) {
    if (Value) {
        // Save is enabled exactly while there are unsaved changes, unless the library makes it
        // unavailable.
        SetEnabledCommands(FEnabledCommands | BrowserCommand(bcFileSave));
        StatusPanels[1]->setText("Modified");
    } else {
        SetEnabledCommands(FEnabledCommands & ~BrowserCommand(bcFileSave));
        StatusPanels[1]->setText(QString());
    }
    FModified = Value;
}

void TFormBrowser::SetPalette(TMy256Palette* Value) {
    // Palette items keep their own palette, and every other graphic is pointed at the new one.
    FPalette = TPaletteRef(Value);
    // A palette item's palette is what it holds, not colours it is drawn with: it keeps its own.
    if (FGraphics)
        for (std::size_t i = 0; i < FGraphics->Count(); ++i)
            if (TSubFlatGraphic* graphic = (*FGraphics)[i]; !dynamic_cast<TPaletteGraphic*>(graphic))
                graphic->SetPalette256(FPalette.Get());
    // Cached thumbnails hold colours from the old palette, so all of them are forgotten and the
    // grid repaints. Textures drawn from level 0 read the palette on each paint anyway.
    DrawGrid1->ForgetThumbnails();
    DrawGrid1->viewport()->update();
}

void TFormBrowser::SetFileName(const QString& Path) {
    // Setting the same path does nothing. Otherwise the caption is the part after the last slash
    // or backslash, and it is passed on to every open editor.
    if (Path == FFileName) return;
    const QString caption = FileNamePart(Path);
    setWindowTitle(caption);
    FFileName = Path;
    for (const QPointer<TfEditorForm>& editor : FEditors)
        if (editor) editor->SetLibName(caption);
    FNamed = true;
}

void TFormBrowser::ClearLists() {
    // The cache is keyed by graphic address, so it is cleared before the graphics are freed.
    // Otherwise new graphics at the same addresses could match stale thumbnails. The lists
    // themselves stay; only their items are freed.
    DrawGrid1->ForgetThumbnails();
    if (FEntryInfos) FEntryInfos->FreeItems();
    if (FGraphics) FGraphics->FreeItems();
}

void TFormBrowser::ClearLibFile() {
    ClearLists();
    FLibFile.reset();
    // The title returns to InitialCaption, which the constructor captured.
    setWindowTitle(InitialCaption);
}

void TFormBrowser::SetLibFile(std::unique_ptr<TLibFile>& Value) {
    // A browser takes one library only, and a second call throws. A null Value returns quietly.
    if (FLibFile) throw Exception("TFormBrowser.SetLibFile called, value already assigned");
    if (!Value) return;
    ClearLibFile();
    // On success the library is moved in and Value is left null. If the library is not browsable,
    // it stays in FLibFile while the window closes.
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
        // If loading fails, the library is handed back through Value before the exception is
        // rethrown, so the caller still owns it.
        Value = std::move(FLibFile);
        throw;
    }
    // Commands the library's capabilities allow are removed from the unavailable set. Then all
    // initially unavailable commands are requested, and SetEnabledCommands keeps only those now
    // available.
    FUnavailableCommands = kInitialUnavailableCommands & ~CommandsOfCapabilities(caps);
    SetEnabledCommands(FEnabledCommands | kInitialUnavailableCommands);
    DrawGrid1->setEnabled(true);
    DrawGrid1->setVisible(true);
    UpdateGridLayout();
    UpdateCommandState();
    SetModified(false);
}

void TFormBrowser::LoadItemGraphic(const TLibFileEntryInfo& Entry,
                                   std::unique_ptr<TSubFlatGraphic>& Graphic) {
    const TLibFileCapabilities caps = FLibFile->Capabilities();
    // The library either lends a stream, which is not freed here, or exports the entry into a
    // local memory stream. Either way, reading starts at position 0, because a lent stream may
    // have been read before.
    if (caps & lfcGetStream) {
        TMemoryStream* stream = FLibFile->GetStream(Entry.Id);
        if (!stream) throw Exception("TFormBrowser.LoadItemGraphic error : no stream for " + Entry.Id);
        stream->SetPosition(0);
        try {
            Graphic->LoadFromStream(*stream);
        } catch (const std::exception&) {
            // A graphic that fails to load is replaced by a TBrokenGraphic, so one bad entry shows
            // as a placeholder instead of stopping the whole list. Errors from getting or
            // exporting the stream still propagate.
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
}

void TFormBrowser::FillListsFromWadFile() {
    if (!FLibFile) throw Exception("TFormBrowser.FillListsFromWadFile error : No lib file assigned");
    // Old items are freed first, and a fresh graphics list is made. A null entry list returns with
    // the graphics list empty.
    ClearLists();
    FGraphics = std::make_unique<TMyList<TSubFlatGraphic>>();
    try {
        const TLibFileCapabilities caps = FLibFile->Capabilities();
        if (!(caps & lfcGetStream) && !(caps & lfcExport))
            throw Exception("Error : The supplied library file does not support exporting.");
        FEntryInfos = FLibFile->GetEntryInfoList();
        if (!FEntryInfos) return;
        // With UseWadPalette at 0, no palette item is used. At 1, the first whole palette item is
        // taken without asking. Any other value asks for each palette item in turn until one is
        // accepted.
        if (UseWadPalette != 0) {
            for (std::size_t i = 0; i < FEntryInfos->Count(); ++i) {
                const TLibFileEntryInfo& entry = *(*FEntryInfos)[i];
                if (entry.EntryType != etPalette) continue;
                std::unique_ptr<TSubFlatGraphic> item = std::make_unique<TPaletteGraphic>();
                LoadItemGraphic(entry, item);
                // One that does not hold a whole palette became a placeholder, whose colours are none of the
                // file's: it is not offered.
                if (!dynamic_cast<TPaletteGraphic*>(item.get())) continue;
                if (UseWadPalette != 1 &&
                    UserDialogs().Ask(this, ApplicationTitle(),
                                      "The file contains a palette item. Would you like to use this for the "
                                      "color information?",
                                      QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::Yes) != QMessageBox::Yes)
                    continue;
                // This palette item is loaded only to take its palette. The main loop below loads
                // the entry again as its own graphic.
                FPalette = TPaletteRef(item->GetPalette256());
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
                // The size is asked for every console picture, one dialog per entry, and it is set
                // before loading, which reads the pixels into it.
                const QSize size = AskConsolePictureSize(this, entry.Size, NameText(entry.Id));
                graphic = std::make_unique<TFlatGraphic>();
                graphic->SetWidth(size.width());
                graphic->SetHeight(size.height());
                break;
            }
            case etFlatSizeGraphic: graphic = std::make_unique<TFlatSizeGraphic>(); break;
            case etMipMap: {
                auto mip = std::make_unique<TMipMapGraphic>();
                // Showing only the first level lets DrawCell draw the texture straight from its
                // pixels.
                mip->ShowFirstSubMipOnly();
                graphic = std::move(mip);
                break;
            }
            case etPalette: graphic = std::make_unique<TPaletteGraphic>(); break;
            default: graphic = std::make_unique<TUnknownGraphic>(); break;
            }
            // The palette is given before loading, so the loaded graphic draws with it.
            graphic->SetPalette256(FPalette.Get());
            LoadItemGraphic(entry, graphic);
            FGraphics->Add(std::move(graphic));
            // the hint bar repaints at once, so at most one text a frame, and always the last one
            if (i + 1 == count || sinceShown.elapsed() >= 16) {
                // For example, with entries loading every 5 ms, about one text in four is shown,
                // and the final count always is.
                ShowStatus("Build item " + QString::number(i + 1));
                sinceShown.restart();
            }
        }
    } catch (...) {
        // Any failure frees what was loaded and rethrows, and SetLibFile then returns the library
        // to its caller.
        ClearLists();
        throw;
    }
}

void TFormBrowser::UpdateGridLayout() {
    // A cell is the thumbnail box, widened to the label width, plus the label height, plus 2
    // pixels on each side. For settings 64x64 with a label 100 wide and 15 high, the box becomes
    // 100x79 and the cell 104x83.
    TRect r{0, 0, ThumbnailSide(DisplayGraphicWidth), ThumbnailSide(DisplayGraphicHeight)};
    if (r.Right - r.Left < FLabelWidth) r.Right = r.Left + FLabelWidth;
    r.Bottom += FLabelHeight;
    const int cellWidth = r.Right - r.Left + 4;
    const int cellHeight = r.Bottom - r.Top + 4;
    DrawGrid1->SetDefaultColWidth(cellWidth);
    DrawGrid1->SetDefaultRowHeight(cellHeight);
    // The column count is as many whole cells as fit in the viewport. For example, 420 / 104 gives
    // 4.
    DrawGrid1->SetColCount(DrawGrid1->viewport()->width() / cellWidth);
    if (FEntryInfos) {
        const int count = static_cast<int>(FEntryInfos->Count());
        StatusPanels[0]->setText(QString::number(count));
        // With fewer entries than columns, the columns shrink to the entry count in one row.
        // Otherwise rows are rounded up: 10 entries in 4 columns give 3 rows.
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
    // Cells past the last entry, in the final partial row, are filled with the background.
    const int index = CellIndex(Col, Row);
    if (index < 0 || static_cast<std::size_t>(index) >= FEntryInfos->Count() ||
        static_cast<std::size_t>(index) >= FGraphics->Count()) {
        Painter.fillRect(Cell, DrawGrid1->Color());
        return;
    }
    TSubFlatGraphic& graphic = *(*FGraphics)[static_cast<std::size_t>(index)];
    // The cell less its 2-pixel margin and the label strip is the box that FitRect centres the
    // graphic in.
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
            // A cached thumbnail is reused only when its "box" text matches the fitted size, such
            // as "96x96". A zoom or cell-size change therefore renders it again.
            if ((!thumbnail || thumbnail->text("box") != QString("%1x%2").arg(tw).arg(th)) && tw > 0 &&
                th > 0) {
                QImage image = RenderThumbnail(graphic, tw, th);
                thumbnail = nullptr;
                // one that cannot be allocated is not kept, and the cell shows the name alone
                if (!image.isNull()) {
                    image.setText("box", QString("%1x%2").arg(tw).arg(th));
                    DrawGrid1->StoreThumbnail(&graphic, image);
                    thumbnail = DrawGrid1->Thumbnail(&graphic);
                }
            }
            // The offset places a single-bitmap thumbnail where the graphic's Draw put it inside
            // the box.
            if (thumbnail && !thumbnail->isNull())
                DrawThumbnail(Painter, QPoint(r.Left, r.Top) + thumbnail->offset(), *thumbnail);
        }
    }
    const QString name = NameText((*FEntryInfos)[static_cast<std::size_t>(index)]->Id);
    const QFontMetrics metrics(Painter.font());
    // The name is centred in the whole cell, with its baseline one ascent below the top of the
    // label strip.
    const int x = Cell.left() + (Cell.width() - metrics.horizontalAdvance(name)) / 2;
    Painter.drawText(QPoint(x, nameTop + metrics.ascent()), name);
}

int TFormBrowser::CellIndex(int Col, int Row) const {
    // Cells are numbered row by row. With 4 columns, column 1 of row 2 is entry 9.
    return Col + Row * DrawGrid1->ColCount();
}

int TFormBrowser::FocusedIndex() const {
    const TGridRect& s = DrawGrid1->Selection();
    // A negative side means nothing is selected. The top-left cell counts as the focused one, and
    // a cell past the last entry gives -1.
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
    // FocusedIndex has already checked the index against the entry count.
    if (!FEntryInfos || index < 0) return nullptr;
    return (*FEntryInfos)[static_cast<std::size_t>(index)];
}

bool TFormBrowser::HasSingleFocus() const {
    const TGridRect& s = DrawGrid1->Selection();
    // True only for a single selected cell that holds an entry.
    return FocusedIndex() >= 0 && s.Left == s.Right && s.Top == s.Bottom;
}

bool TFormBrowser::CanCopyGraphic(const TGraphic* Graphic) {
    // Decided by dynamic type: only graphics of these three classes, or classes derived from them,
    // can be copied.
    return Graphic &&
           (dynamic_cast<const TFlatSizeGraphic*>(Graphic) || dynamic_cast<const TMipMapGraphic*>(Graphic) ||
            dynamic_cast<const TPaletteGraphic*>(Graphic));
}

int TFormBrowser::IndexOfEntry(const QString& Name) const {
    // A name that NameRefusal rejects is never found. Otherwise entries are compared by the bytes
    // NameBytes gives, and the first match wins.
    if (!FEntryInfos || !NameRefusal(Name).isEmpty()) return -1;
    const std::string id = NameBytes(Name);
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
    FEditors[index]->BringToFront();
    return true;
}

bool TFormBrowser::RemoveEditor(TfEditorForm* Editor) {
    // Only the first matching entry is removed.
    for (qsizetype i = 0; i < FEditors.size(); ++i)
        if (FEditors[i] == Editor) {
            FEditors.removeAt(i);
            return true;
        }
    return false;
}

bool TFormBrowser::CanSelectCell(int Col, int Row) {
    const int index = CellIndex(Col, Row);
    // Only a cell holding an entry may be selected. The command state is refreshed on each
    // request, whatever the answer.
    const bool can = FEntryInfos && index >= 0 && static_cast<std::size_t>(index) < FEntryInfos->Count();
    Guarded([this] { UpdateCommandState(); });
    return can;
}

void TFormBrowser::UpdateCommandState() {
    TClipboard& clipboard = Clipboard();
    // The native formats are checked only when their identifiers are non-zero. A bitmap on the
    // clipboard is enough to allow paste.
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
        // The panel shows the type with a size, for example "Name (64,64)". For a texture the size
        // is that of level 0, not of the whole texture. Unknown and unassigned graphics show
        // nothing.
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
        if (TLibFileEntryInfo* entry = FocusedEntryInfo())
            editorOpen = IndexOfEditor(NameText(entry->Id)) >= 0;
    }
    StatusPanels[2]->setText(info);
    // Without loaded lists, no item counts as focused or copyable.
    if (!FEntryInfos || !FGraphics) {
        canCopy = false;
        itemFocused = false;
    }
    if (itemFocused) {
        SetEnabledCommands(FEnabledCommands | 0xB400);
        // When an editor is already open for the focused item, some of the bits just enabled are
        // taken off again.
        if (editorOpen) SetEnabledCommands(FEnabledCommands & ~TBrowserCommands{0xA000});
    } else {
        SetEnabledCommands(FEnabledCommands & ~TBrowserCommands{0xB400});
    }
    SetEnabledCommands(canCopy ? FEnabledCommands | 0xC0 : FEnabledCommands & ~TBrowserCommands{0xC0});
    // No browser can paste a palette item, so cutting one would lose it: it is copied or dragged only.
    if (dynamic_cast<TPaletteGraphic*>(FocusedGraphic()))
        SetEnabledCommands(FEnabledCommands &
                           ~(BrowserCommand(bcEditViewDetailed) | BrowserCommand(bcEditCut)));
}

// Both slash kinds count as separators. A path with neither returns whole, because mid(0) takes
// everything. For example, "C:\\wads/a.wad" gives "a.wad".
QString TFormBrowser::FileNamePart(const QString& Path) {
    const qsizetype cut = std::max(Path.lastIndexOf('/'), Path.lastIndexOf('\\'));
    return Path.mid(cut + 1);
}

void TFormBrowser::FormActivate() {
    // This browser is recorded so that coming back from another program refreshes it.
    ActivationHandler = this;
    UpdateCommandState();
    UpdateToolBar();
}

void TFormBrowser::closeEvent(QCloseEvent* Event) {
    // When the close query refuses, the event is ignored and the window stays open.
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    ShowStatus("Closing browser window");
    Event->accept();
}

void TFormBrowser::resizeEvent(QResizeEvent* Event) {
    TMdiChildForm::resizeEvent(Event);
    // A new size can change how many columns fit.
    UpdateGridLayout();
}

void TFormBrowser::showEvent(QShowEvent* Event) {
    TMdiChildForm::showEvent(Event);
    Guarded([this] { UpdateCommandState(); });
    // The frame is connected on every show; UniqueConnection keeps repeated shows from adding
    // duplicate connections.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        connect(frame, &QMdiSubWindow::windowStateChanged, this, &TFormBrowser::FrameStateChanged,
                Qt::UniqueConnection);
}

void TFormBrowser::FrameStateChanged(Qt::WindowStates Old, Qt::WindowStates New) {
    // Only a change from inactive to active counts, so other state changes of the frame do
    // nothing.
    if ((New & Qt::WindowActive) && !(Old & Qt::WindowActive)) Guarded([this] { FormActivate(); });
}

bool TFormBrowser::event(QEvent* Event) {
    // Only a browser outside an MDI frame uses WindowActivate. Framed ones are activated through
    // FrameStateChanged, so an activation is not handled twice. The event still goes on to the
    // base class.
    if (Event->type() == QEvent::WindowActivate && !qobject_cast<QMdiSubWindow*>(parentWidget()))
        Guarded([this] { FormActivate(); });
    return TMdiChildForm::event(Event);
}
