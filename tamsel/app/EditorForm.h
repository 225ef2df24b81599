#pragma once

#include "app/MdiChildForm.h"
#include "library/PaletteUnit.h"

#include <QWidget>

#include <QList>
#include <QPointer>
#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

class QAction;
class QActionGroup;
class QCloseEvent;
class QPainter;
class QShowEvent;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QScrollArea;
class QStatusBar;
class TBitmap;
class TFlatGraphic;
class TFormBrowser;
class TMipMapGraphic;
class TSubFlatGraphic;

// The editor's commands; each stands for its menu items and, for eight of them, a button of the main window's
// editor tool bar.
enum TEditorCommand : int {
    ecFileMenu,
    ecFileClose,
    ecEditMenu,
    ecCopyMenu,
    ecCopyGraphic,
    ecCopyBitmap,
    ecEditPaste,
    ecEditLoad,
    ecEditSaveAs,
    ecEditUpdate,
    ecEditResample,
    ecEditProperties,
    ecViewMenu,
    ecViewSubMips,
    ecViewTiled,
    ecViewZoomIn,
    ecViewZoomOut,
    ecViewZoomRate,
    ecViewRefresh,
    ecViewProperties,
    ecCommandCount
};

// A set of editor commands.
class TEditorCommands {
public:
    TEditorCommands() = default;
    TEditorCommands(std::initializer_list<TEditorCommand> Commands) {
        for (TEditorCommand c : Commands)
            FBits.set(c);
    }
    static TEditorCommands All() {
        TEditorCommands s;
        s.FBits.set();
        return s;
    }
    bool Has(TEditorCommand c) const { return FBits.test(c); }
    TEditorCommands With(TEditorCommand c) const {
        TEditorCommands s = *this;
        s.FBits.set(c);
        return s;
    }
    TEditorCommands Without(TEditorCommand c) const {
        TEditorCommands s = *this;
        s.FBits.reset(c);
        return s;
    }
    TEditorCommands Setting(TEditorCommand c, bool on) const { return on ? With(c) : Without(c); }
    friend bool operator==(const TEditorCommands&, const TEditorCommands&) = default;

private:
    std::bitset<ecCommandCount> FBits;
};

// The editor's eight flags for the main window's editor tool bar, in the bar's order: copy as graphic,
// paste, load, save as, zoom in, zoom out, tiled, resample.
std::array<bool, 8> EditorToolBarFlags(const TEditorCommands& Enabled);

class TfEditorForm;

// The surface the graphic is drawn on, sized by the view update; it paints only the exposed part.
class TEditorPaintBox : public QWidget {
    Q_OBJECT

public:
    explicit TEditorPaintBox(TfEditorForm& Editor, QWidget* Parent);
    // Paints the part Clip of the box (box coordinates) with Painter.
    void PaintRegion(QPainter& Painter, const QRect& Clip);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    TfEditorForm& FEditor;
};

// The editor window: an MDI child that shows one item of a library (a picture, a console picture or a mip
// texture) zoomed or tiled, copies it to the clipboard, replaces it by pasting or loading, and hands it back
// to the browser that opened it. It owns the copy of the graphic it shows (read-only or not) and holds one
// reference to its palette. GUI thread only.
class TfEditorForm : public TMdiChildForm {
    Q_OBJECT

public:
    // Owner is the browser the item belongs to, or none. The owner puts the window into the main window's
    // workspace (QMdiArea::addSubWindow); without a main window and a Parent it shows itself as a window of
    // its own. It is freed when it closes.
    explicit TfEditorForm(TFormBrowser* Owner, QWidget* Parent = nullptr);
    ~TfEditorForm() override;

    QList<QMenu*> MenusOfGroup(int Group) const override;

    // Holds one reference to Palette (none is allowed) and gives it to the graphic.
    void SetPalette(TMy256Palette* Palette);
    TMy256Palette* Palette() const { return FPalette.Get(); }
    void SetLibName(const QString& Caption);
    void SetItemName(const QString& Name);
    const QString& ItemName() const { return FItemName; }
    const QString& LibName() const { return FLibName; }
    // Takes Graphic over. Throws Exception when the editor is read-only and has a graphic already; Graphic
    // is then freed.
    void SetMyGraphic(std::unique_ptr<TSubFlatGraphic> Graphic);
    // Throws Exception "TfEditorForm.GetMyGraphic called, no internal graphic" before SetMyGraphic.
    TSubFlatGraphic& GetMyGraphic() const;
    bool HasGraphic() const { return FMyGraphic != nullptr; }
    void SetReadOnly(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetModified(bool Value);
    bool Modified() const { return FModified; }
    // Throws Exception "Illegal Zoom Rate chosen." outside 1 to 8.
    void SetZoomRate(std::int32_t Rate);
    std::int32_t Zoom() const { return FZoom; }
    void UpdateView();
    // The bitmap that Copy as bitmap puts on the clipboard; it belongs to the graphic.
    TBitmap& ReturnLargestVisibleBitMap();

    TEditorCommands EnabledCommands() const { return FEnabledCommands; }
    TEditorCommands HiddenCommands() const { return FHiddenCommands; }
    bool Tiled() const;
    // The browser that opened the editor while it lives, or none.
    TFormBrowser* OwnerBrowser() const;

    // The paste steps between pictures and mip textures. True when the editor changed; the graphic has been
    // taken over then (Picture or MipMap is empty). False leaves it with the caller. A new texture that the
    // picture's size cannot make is refused with a message that names the sizes it needs.
    bool PasteFlatIntoMipMap(std::unique_ptr<TFlatGraphic>& Picture);
    bool PasteMipMapIntoFlat(std::unique_ptr<TMipMapGraphic>& MipMap);

    // The close question; true when the window may close.
    bool FormCloseQuery();

    // Handlers of the menu items, also called by the main window's editor tool bar. They throw Exception; the
    // error display is the caller's (the menu items show it themselves).
    void CopyGraphicClick();
    void CopyBitmapClick();
    void EditPasteClick();
    void EditLoadClick();
    void EditSaveAsClick();
    void EditUpdateClick();
    void EditResampleClick();
    void ViewZoomInClick();
    void ViewZoomOutClick();
    void ViewTiledClick();
    void ViewRefreshClick();
    void FileCloseClick();
    // Clipboard watch: Paste enabled exactly when the clipboard holds something the editor takes.
    void UpdatePasteCommand();
    void UpdateToolBarState();
    // Runs when the window becomes the active child (and when the program comes back to the front).
    void FormActivate();

    // Menu items, named as the user sees them in the menus.
    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* CopyMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* ViewZoomRate = nullptr;
    QMenu* ViewSubMips = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* NewWad = nullptr;
    QAction* FileOpen = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveAs2 = nullptr;
    QAction* FileClose = nullptr;
    QAction* FileExit = nullptr;
    QAction* CopyGraphic = nullptr;
    QAction* CopyBitmap = nullptr;
    QAction* EditPaste = nullptr;
    QAction* EditResample = nullptr;
    QAction* Delete1 = nullptr;
    QAction* EditUpdate = nullptr;
    QAction* EditSaveAs = nullptr;
    QAction* EditLoad = nullptr;
    QAction* Import1 = nullptr;
    QAction* EditProperties = nullptr;
    QAction* ViewTiled = nullptr;
    QAction* ViewZoomIn = nullptr;
    QAction* ViewZoomOut = nullptr;
    std::array<QAction*, 8> ZoomRateItems{};
    std::array<QAction*, 4> SubMipItems{}; // ViewOne to ViewFour
    QAction* ViewRefresh = nullptr;
    QAction* ViewProperties = nullptr;
    QAction* pu_CopyGraphic = nullptr;
    QAction* pu_CopyBitmap = nullptr;
    QAction* pu_EditPaste = nullptr;
    QStatusBar* StatusBar = nullptr;
    std::array<QLabel*, 4> StatusPanels{};
    QScrollArea* ScrollBox1 = nullptr;
    TEditorPaintBox* PaintBox = nullptr;

    // Settings copied at creation.
    std::int32_t BackColor = 0;
    std::int32_t TileVerticalCount = 0;
    std::int32_t TileHorizontalCount = 0;
    std::int32_t ZoomRate = 0;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    friend class TEditorPaintBox;
    void SetEnabledCommands(const TEditorCommands& Set);
    void SetHiddenCommands(const TEditorCommands& Set);
    QList<QObject*> ItemsOf(TEditorCommand Command) const;
    // Step 5 of Paste and Load: true when G was applied (G is then empty).
    bool ApplyGraphic(std::unique_ptr<TSubFlatGraphic>& G);
    void ApplyTiled();
    void ViewMenu_ZoomRate_Click(int Rate);
    void View_SelectSubMip_Click(int Tag);
    void BuildMenus();
    void ShowStatus(const QString& Text);
    template <class F> void Guarded(F&& Body);
    void SubWindowActivated(QMdiSubWindow* Window);
    bool DoUpdate();
    bool DoSaveAs();

    TFormBrowser* FOwner = nullptr;
    QPointer<QObject> FOwnerAlive; // the same object, to see that it still lives
    bool FHadBrowserOwner = false;
    TPaletteRef FPalette;
    std::unique_ptr<TSubFlatGraphic> FMyGraphic;
    std::int32_t FZoom = 0;
    bool FModified = false;
    bool FReadOnly = false;
    QString FItemName;
    QString FLibName;
    TEditorCommands FEnabledCommands;
    TEditorCommands FHiddenCommands;
    QActionGroup* FZoomGroup = nullptr;
    QWidget* FHolder = nullptr; // inside ScrollBox1, holds PaintBox at (4, 4)
    // The last picture-into-texture choice could not make its texture, and said why.
    bool FChoiceRefused = false;
};
