#pragma once

#include "library/PaletteUnit.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QEvent;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QToolBar;
class TLibFile;
class TMdiChildForm;

// The extension of a file name, lower-cased: the text from the last "." on, dot included, when that dot
// comes after the last "/", "\" and ":"; otherwise empty.
QString LowerCaseExtension(const QString& FileName);

// Where the visible children go when they are tiled: Count windows, one above the other (Horizontal) or
// side by side, in an area of Width x Height; each gets an equal share, the last takes what is left over.
struct TTileRect {
    int X, Y, Width, Height;
};
std::vector<TTileRect> TileRects(int Count, int Width, int Height, bool Horizontal);

// The frame window of the texture tool: an MDI frame whose children are library browsers and editors. It
// owns the start-up palette handed to every new browser, opens and creates libraries, arranges the
// children, and carries the tool bars of the active child. Its one instance is MainForm. GUI thread only.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // Loads the start-up palette named by the settings; a failed load is shown through the error display
    // and the window opens without a palette.
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    // Puts Text in the hint bar and repaints it at once, though at most about once per frame (16 ms); a text
    // that follows sooner is painted with the next event loop pass, so the bar always ends on the last text.
    // Does nothing once the hint bar is gone.
    void ShowStatus(const QString& Text);
    // Mirrors a child's command state on its tool bar; acts only when Form is the active child. A browser
    // passes six flags (save, new item, cut, copy, paste, view detailed), an editor eight (copy as graphic,
    // paste, load, save as, zoom in, zoom out, tiled, resample).
    void UpdateToolBars(QWidget* Form, const std::vector<bool>& Flags);

    // File|Open: asks for a WAD2 or BSP file through the data module's open dialog and opens it in a new
    // browser.
    void FileOpenClick();
    // File|New wad: a new browser on an empty, unnamed WAD2 library.
    void NewWadClick();
    // File|Exit: closes the main window; every child is asked first.
    void FileExitClick();
    void TileHorizontallyClick();
    void TileVerticallyClick();
    void WindowCascadeClick();
    // Lines the minimised children up along the bottom of the workspace.
    void WindowArrangeClick();
    void HelpAboutClick();

    // Opens the file in a new browser, choosing the library class by the lower-cased extension. Throws
    // Exception "TMainForm.FileOpen error : unknown file extension." for any but ".wad" and ".bsp", and the
    // library's or browser's error when loading or setting up fails (nothing is left open then).
    void OpenLibraryPath(const QString& FileName);

    // The shared palette, or null when the palette file did not load at start.
    TMy256Palette* GetStartupPalette() const { return StartupPalette.Get(); }
    // The active child window (also while another program is active), or null.
    QWidget* ActiveChild() const;
    QMdiArea* MdiArea() const { return FMdiArea; }
    QStatusBar* HintBar() const;
    // The text the hint bar holds (painted or about to be).
    QString HintText() const;

    QToolBar* MainFormToolBar1 = nullptr;
    QToolBar* FormBrowserToolBar = nullptr;
    QToolBar* EditorFormToolBar = nullptr;
    QToolBar* MainFormToolbar2 = nullptr;

    QAction* sb_NewWadFile = nullptr;
    QAction* sb_FileOpen = nullptr;
    QAction* sb_TileHorizontally = nullptr;
    QAction* sb_TileVertical = nullptr;
    QAction* sb_WindowCascade = nullptr;

    QAction* fb_sb_FileSave = nullptr;
    QAction* fb_sb_EditNew = nullptr;
    QAction* fb_sb_EditCut = nullptr;
    QAction* fb_sb_EditCopy = nullptr;
    QAction* fb_sb_EditPaste = nullptr;
    QAction* fb_sb_EditViewDetailed = nullptr;

    QAction* ef_sb_CopyGraphic = nullptr;
    QAction* ef_sb_EditPaste = nullptr;
    QAction* ef_sb_EditLoad = nullptr;
    QAction* ef_sb_EditSaveAs = nullptr;
    QAction* ef_sb_ViewZoomIn = nullptr;
    QAction* ef_sb_ViewZoomOut = nullptr;
    QAction* ef_sb_ViewTiled = nullptr;
    QAction* ef_sb_EditResample = nullptr;

    QMenu* FileMenu = nullptr;
    QAction* NewWad = nullptr;
    QAction* FileOpen = nullptr;
    QAction* FileExit = nullptr;
    QMenu* WindowMenu = nullptr;
    QAction* TileHorizontally = nullptr;
    QAction* TileVertically = nullptr;
    QAction* WindowCascade = nullptr;
    QAction* WindowArrange = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* HelpAbout = nullptr;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    QMenu* createPopupMenu() override;

private:
    void CreateActions();
    void ConnectForwarding();
    void CreateToolBars();
    void CreateMenus();
    // The menu bar: the active child's group 0 menus (or File), its group 1 menus, then Window and Help.
    void RebuildMenuBar();
    void FillWindowList();
    void ChildActivated(QMdiSubWindow* Window);
    void Tile(bool Horizontal);
    // Runs an event handler; an exception that leaves it goes to the error display.
    void Guarded(const std::function<void()>& Handler);
    // A new browser window on Library, which it takes over; nothing stays open when setting it up fails.
    void OpenBrowser(std::unique_ptr<TLibFile> Library, const QString& FileName);
    template <class TChild> TChild* ActiveChildOf() const;
    void PaintHintBar();

    TPaletteRef StartupPalette;
    QMdiArea* FMdiArea = nullptr;
    QPointer<QStatusBar> FHintBar;
    QElapsedTimer FHintPainted;
    QList<QAction*> FWindowListActions;
};

// The main window while it lives.
extern TMainForm* MainForm;
