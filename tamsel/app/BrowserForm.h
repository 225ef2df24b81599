#pragma once

#include "app/MdiChildForm.h"
#include "library/PaletteUnit.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QStatusBar;
class TBrowserGrid;
class TGraphic;
class TLibFile;
class TLibFileEntryInfo;
class TSubFlatGraphic;
class TfEditorForm;
class TStream;
template <class T> class TMyList;
struct TRect;

// The browser's command set: bit n of the value is command n; bits 0 and 17 carry no command.
using TBrowserCommands = std::uint32_t;
enum TBrowserCommand : int {
    bcFileMenu = 1,
    bcFileSave,
    bcFileSaveAs,
    bcFileClose,
    bcEditEntryMenu,
    bcEditCut,
    bcEditCopy,
    bcEditPaste,
    bcEditNew,
    bcEditViewDetailed,
    bcEditImport,
    bcEditSaveAs,
    bcEditDelete,
    bcEditLoad,
    bcEditRename,
    bcAcceptDrop,
};
constexpr TBrowserCommands BrowserCommand(TBrowserCommand c) {
    return TBrowserCommands{1} << c;
}
constexpr TBrowserCommands kAllBrowserCommands = 0x3FFFF;
constexpr TBrowserCommands kInitialUnavailableCommands = 0x1EF5C;

// The commands a library of these capabilities makes available (taken out of the unavailable set).
TBrowserCommands CommandsOfCapabilities(std::uint16_t Capabilities);
// The six flags for the main window's browser tool bar: save, new item, cut, copy, paste, view detailed.
std::array<bool, 6> BrowserToolBarFlags(TBrowserCommands Enabled);

// Fits a graphic of W x H into R, scaled by at most MaxZoom (never enlarged more, shrunk as needed), rounded
// half to even, and centred in R when Center is set. W and H must not be 0.
void FitRect(TRect& R, std::int32_t W, std::int32_t H, bool Center, std::int32_t MaxZoom);

// The library browser: an MDI child that shows one library file (a WAD2 library or the textures of a BSP
// level) as a grid of thumbnails and runs the item commands on it. It owns the library object, one graphic
// per entry and one palette reference; the editor windows it opens are its children. GUI thread only.
class TFormBrowser : public TMdiChildForm {
    Q_OBJECT

public:
    explicit TFormBrowser(QWidget* Parent = nullptr);
    ~TFormBrowser() override;

    QList<QMenu*> MenusOfGroup(int Group) const override;

    // Holds one reference to Palette (none is allowed) and hands it to every graphic drawn through a palette;
    // a palette item keeps the palette it holds.
    void SetPalette(TMy256Palette* Value);
    TMy256Palette* Palette() const { return FPalette.Get(); }
    // Attaches and reads the library. Takes Value over, except when reading its entries fails: then Value
    // still holds it and the exception leaves. Throws "TFormBrowser.SetLibFile called, value already
    // assigned" for a second library.
    void SetLibFile(std::unique_ptr<TLibFile>& Value);
    void SetFileName(const QString& Path);
    void SetModified(bool Value);

    void SetEnabledCommands(TBrowserCommands Set);
    void UpdateCommandState();
    void UpdateGridLayout();
    void UpdateToolBar();
    void ShowStatus(const QString& Text);

    int CellIndex(int Col, int Row) const;
    int FocusedIndex() const;
    TSubFlatGraphic* FocusedGraphic() const;
    TLibFileEntryInfo* FocusedEntryInfo() const;
    bool HasSingleFocus() const;
    static bool CanCopyGraphic(const TGraphic* Graphic);
    int IndexOfEntry(const QString& Name) const;
    int IndexOfEditor(const QString& Name) const;
    bool ActivateEditor(const QString& Name);
    bool RemoveEditor(TfEditorForm* Editor);

    // Stores a new item. On success the browser owns Graphic (Graphic is then empty); on failure it is still
    // the caller's and the exception leaves.
    void AddEntry(std::unique_ptr<TSubFlatGraphic>& Graphic, QString Name);
    void RenameGraphic(const QString& OldName, const QString& NewName);
    // Replaces the item's graphic and data; takes Graphic on success as AddEntry does.
    void ReplaceGraphic(const QString& Name, std::unique_ptr<TSubFlatGraphic>& Graphic);
    // The editor's Update: false when Editor is not one of this browser's.
    bool UpdateFromEditor(TfEditorForm* Editor);

    // Handlers of the menu items and of the main window's browser tool bar. They throw; the error display is
    // the caller's (the menu items show it themselves).
    void FileSaveClick();
    void FileSaveAsClick();
    void FileCloseClick();
    void EditCutClick();
    void EditCopyClick();
    void EditPasteClick();
    void EditDeleteClick();
    void EditViewDetailedClick();
    void EditNewClick();
    void EditLoadClick();
    void EditSaveAsClick();
    void EditRenameClick();
    void FormActivate();
    // The close question; true when the window may close.
    bool FormCloseQuery();

    bool Named() const { return FNamed; }
    const QString& FileName() const { return FFileName; }
    bool Modified() const { return FModified; }
    TBrowserCommands EnabledCommands() const { return FEnabledCommands; }
    TBrowserCommands UnavailableCommands() const { return FUnavailableCommands; }
    TLibFile* LibFile() const { return FLibFile.get(); }
    TMyList<TLibFileEntryInfo>* EntryInfos() const { return FEntryInfos.get(); }
    TMyList<TSubFlatGraphic>* Graphics() const { return FGraphics.get(); }
    const QList<QPointer<TfEditorForm>>& Editors() const { return FEditors; }
    TBrowserGrid* Grid() const { return DrawGrid1; }
    // Text of status panel 0, 1 or 2.
    QString PanelText(int Index) const;
    int LabelWidth() const { return FLabelWidth; }
    int LabelHeight() const { return FLabelHeight; }

    // Components, named as the user sees them.
    QStatusBar* StatusBar = nullptr;
    std::array<QLabel*, 3> StatusPanels{};
    QMenu* FileMenu = nullptr;
    QMenu* EditEntryMenu = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* NewWad = nullptr;
    QAction* FileOpen = nullptr;
    QAction* FileSave = nullptr;
    QAction* FileSaveAs = nullptr;
    QAction* FileClose = nullptr;
    QAction* FileExit = nullptr;
    QAction* EditCut = nullptr;
    QAction* EditCopy = nullptr;
    QAction* EditPaste = nullptr;
    QAction* EditDelete = nullptr;
    QAction* EditViewDetailed = nullptr;
    QAction* EditNew = nullptr;
    QAction* EditLoad = nullptr;
    QAction* EditSaveAs = nullptr;
    QAction* EditImport = nullptr;
    QAction* EditRename = nullptr;
    QAction* pu_EditCut = nullptr;
    QAction* pu_EditCopy = nullptr;
    QAction* pu_EditPaste = nullptr;
    QAction* pu_EditViewDetailed = nullptr;
    TBrowserGrid* DrawGrid1 = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    friend class TBrowserGrid;

    void BuildMenus();
    void ClearLists();
    void ClearLibFile();
    void FillListsFromWadFile();
    void LoadItemGraphic(const TLibFileEntryInfo& Entry, std::unique_ptr<TSubFlatGraphic>& Graphic);
    void DrawCell(class QPainter& Painter, int Col, int Row, const QRect& Cell);
    bool CanSelectCell(int Col, int Row);
    void DropFrom(TFormBrowser& Source);
    bool CanAcceptDropFrom(const TFormBrowser* Source) const;
    void FrameStateChanged(Qt::WindowStates Old, Qt::WindowStates New);
    QList<QAction*> ActionsOf(TBrowserCommand Command) const;
    // Runs a menu handler, showing its failure in the error display.
    template <class F> void Guarded(F&& Body);
    // The file-name part of a path (both separators accepted).
    static QString FileNamePart(const QString& Path);

    bool FNamed = false;
    std::int32_t DisplayGraphicWidth = 128;
    std::int32_t DisplayGraphicHeight = 128;
    std::int32_t DisplayMaxZoomFactor = 3;
    std::int32_t BackGroundColor = static_cast<std::int32_t>(0x80000005u);
    std::int32_t UseWadPalette = 2;
    QString InitialCaption;
    QString FFileName;
    bool FModified = false;
    std::unique_ptr<TLibFile> FLibFile;
    TBrowserCommands FEnabledCommands = 0;
    TBrowserCommands FUnavailableCommands = 0;
    std::unique_ptr<TMyList<TLibFileEntryInfo>> FEntryInfos;
    std::unique_ptr<TMyList<TSubFlatGraphic>> FGraphics;
    QList<QPointer<TfEditorForm>> FEditors;
    TPaletteRef FPalette;
    std::int32_t FLabelHeight = 0;
    std::int32_t FLabelWidth = 0;
};
