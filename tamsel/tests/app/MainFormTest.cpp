/*
 * Tests for the main window of the texture tool and for two helpers it uses, LowerCaseExtension
 * and TileRects, written with GoogleTest and Qt Test. The MainFormTest fixture sets up the
 * settings objects over a temporary directory, writes a 768-byte palette there, creates the data
 * module and swaps in a memory clipboard. Each test creates a TScriptedDialogs before calling
 * MakeForm, so errors raised while the window starts are recorded and file requests are answered
 * from its queues. Tests then trigger the form's QActions or send it events, and check its MDI
 * area, menu bar, tool bars and hint bar. TearDown destroys the window before the clipboard, data
 * module and settings it depends on.
 */
#include "app/Main.h"

#include "app/BrowserForm.h"
#include "app/BrowserGrid.h"
#include "app/EditorForm.h"
#include "app/ItemNames.h"
#include "app/MainDataModuleUnit.h"
#include "app/MdiChildForm.h"
#include "app/PropertiesUnit.h"
#include "app/QtClipboard.h"
#include "library/LibWadFileUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "platform/Clipboard.h"
#include "platform/Graphic.h"
#include "platform/Streams.h"
#include "tests/GraphicTestSupport.h"
#include "tests/LibFileBuilders.h"
#include "tests/NamedPipe.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace libfile_test;

// A child window of our own with menus for the merge groups, which may refuse to close.
class TStubChild final : public TMdiChildForm {
public:
    // Each title becomes a QMenu parented to the child, so the menus are deleted with the child.
    // Group0's titles go to the first list and Group1's to the second.
    TStubChild(const QStringList& Group0, const QStringList& Group1) {
        for (const QString& title : Group0)
            FGroups[0] << new QMenu(title, this);
        for (const QString& title : Group1)
            FGroups[1] << new QMenu(title, this);
    }
    // Any index other than 0 or 1 gets an empty list, so the main window's merge finds no menus
    // for unknown groups.
    QList<QMenu*> MenusOfGroup(int Group) const override {
        return Group >= 0 && Group < 2 ? FGroups[Group] : QList<QMenu*>();
    }
    // While true, closeEvent ignores every close request and the child stays open.
    // ExitStopsWhenAChildRefusesToClose relies on this and clears it to let the exit go through.
    bool Refuse = false;

protected:
    // Accepting or ignoring the event decides whether QMdiSubWindow::close and the main window's
    // exit can remove this child.
    void closeEvent(QCloseEvent* Event) override {
        if (Refuse)
            Event->ignore();
        else
            Event->accept();
    }

private:
    // MenusMergeByGroupWithTheActiveChild shows how the groups are used. A group 0 "&File" takes
    // the first place on the menu bar in place of the main window's File menu. Group 1 menus go
    // between File and Window.
    QList<QMenu*> FGroups[2];
};

// Opening with WriteOnly truncates any existing file. A failed open records a fatal failure and
// returns from this helper only, not from the calling test. The QFile closes when it goes out of
// scope.
void WriteFile(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << Path.toStdString();
    file.write(Bytes);
}

// Copies the builder's byte container into a QByteArray of the same length for WriteFile.
QByteArray Bytes(const TBytes& Data) {
    return QByteArray(reinterpret_cast<const char*>(Data.data()), static_cast<qsizetype>(Data.size()));
}

// A raw palette whose entry i is (i, 255 - i, i / 2).
QByteArray RawPalette() {
    // 256 entries of 3 bytes make 768 bytes. Entry 1 is (1, 254, 0), which
    // PaletteFileWhoseNameIsNoUtf8Loads reads back as peGreen 254.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.append(static_cast<char>(i));
        bytes.append(static_cast<char>(255 - i));
        bytes.append(static_cast<char>(i / 2));
    }
    return bytes;
}

// Settings objects, data module and main window for one test, over a fresh directory; nothing is written.
class MainFormTest : public ::testing::Test {
protected:
    // The registry object is local, so SettingsRegistry points at it only while the three
    // properties objects are constructed. The pointer is cleared before the registry goes out of
    // scope. SettingsWriteEnabled is then turned off so nothing goes back to settings.ini.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        TRegIniFile registry(Dir.filePath("settings.ini"));
        SettingsRegistry = &registry;
        MainFormProperties = new TMainFormProperties();
        BrowserProperties = new TBrowserProperties();
        EditorProperties = new TEditorProperties();
        SettingsRegistry = nullptr;
        SettingsWriteEnabled = false;
        // Set before any browser exists. FileOpenOfUpperCaseWadGivesANamedBrowserWithThePalette
        // expects browsers to hold the startup palette.
        BrowserProperties->UseWadPalette = 0;
        PalettePath = Dir.filePath("palette.lmp");
        WriteFile(PalettePath, RawPalette());
        // GlobalPalettePath holds bytes, not a QString. encodeName turns the path into the local
        // 8-bit file-name encoding.
        MainFormProperties->GlobalPalettePath = QFile::encodeName(PalettePath);
        DataModule = std::make_unique<TMainDataModule>();
        (void)graphic_test::kFormatsRegistered;
        // SetClipboard returns the clipboard it replaced, which TearDown puts back.
        PreviousClipboard = SetClipboard(&Clip);
    }

    // The form goes first because it may still use the clipboard, the data module and the
    // properties. Then the old clipboard is restored and the data module freed. The properties are
    // deleted last, and their globals are reset to null so the next test's SetUp starts from
    // nothing.
    void TearDown() override {
        Form.reset();
        SetClipboard(PreviousClipboard);
        DataModule.reset();
        delete EditorProperties;
        delete BrowserProperties;
        delete MainFormProperties;
        EditorProperties = nullptr;
        BrowserProperties = nullptr;
        MainFormProperties = nullptr;
    }

    // Makes the main window, shown and active, as the user sees it.
    void MakeForm() {
        // Tests that build several windows (see ANewWindowIsTheActiveOneInFrontThatTakesThePaste)
        // reset Form before calling this again.
        Form = std::make_unique<TMainForm>();
        Form->show();
        QApplication::setActiveWindow(Form.get());
        // Activation is asynchronous, so the helper waits for it. Tests that send key clicks or
        // check focus need the window active. A failed wait only ends this helper; the test
        // records the fatal failure but keeps running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // Builds a WAD from the items, writes it into the temporary directory and returns the path for
    // File|Open or OpenLibraryPath.
    QString Wad(const QString& Name, const std::vector<TWadItem>& Items) {
        const QString path = Dir.filePath(Name);
        WriteFile(path, Bytes(BuildWad(Items)));
        return path;
    }

    // subWindowList without an argument lists frames in creation order. TStubChild windows are
    // skipped because the cast to TFormBrowser fails for them.
    std::vector<TFormBrowser*> Browsers() const {
        std::vector<TFormBrowser*> result;
        for (QMdiSubWindow* window : Form->MdiArea()->subWindowList())
            if (auto* browser = qobject_cast<TFormBrowser*>(window->widget())) result.push_back(browser);
        return result;
    }

    // The area takes ownership of Child through its new frame. Making the frame active is what
    // makes the main window merge the child's menus and set its tool bars.
    QMdiSubWindow* AddStub(TStubChild* Child) {
        QMdiSubWindow* window = Form->MdiArea()->addSubWindow(Child);
        window->show();
        Form->MdiArea()->setActiveSubWindow(window);
        return window;
    }

    // Each top-level menu is one action on the menu bar, so the texts come back in the order the
    // user sees them.
    QStringList MenuTitles() const {
        QStringList titles;
        for (QAction* action : Form->menuBar()->actions())
            titles << action->text();
        return titles;
    }

    // The frames of the children, newest last.
    QList<QMdiSubWindow*> Frames() const { return Form->MdiArea()->subWindowList(QMdiArea::CreationOrder); }

    // The Window menu's entries for the children, as the user sees them when it opens; a ticked one ends
    // in "*".
    QStringList WindowList() const {
        // Emitting aboutToShow by hand makes the menu rebuild its child entries without popping it
        // up. Only the checkable actions are kept, so the fixed Window commands and separators are
        // left out.
        emit Form->WindowMenu->aboutToShow();
        QStringList entries;
        for (QAction* action : Form->WindowMenu->actions())
            if (action->isCheckable()) entries << action->text() + (action->isChecked() ? "*" : "");
        return entries;
    }

    // Deleted with all its files when the fixture is destroyed.
    QTemporaryDir Dir;
    QString PalettePath;
    std::unique_ptr<TMainDataModule> DataModule;
    // Declared after DataModule, so even without TearDown the form would be destroyed before the
    // data module.
    std::unique_ptr<TMainForm> Form;
    // Must outlive Form, since SetClipboard keeps only a pointer to it.
    TMemoryClipboard Clip;
    TClipboard* PreviousClipboard = nullptr;
};

// Only the last path component counts, with either '/' or '\' as separator. A dot in a directory,
// as in "/data/maps.wad/level", gives no extension. A dot at the start of the name still counts:
// "/data/.wad" gives ".wad". A trailing dot gives ".". "a.b.Wad" gives ".wad" from the last dot.
TEST(MainFormExtension, IsTheLowerCasedTextFromTheLastDotOfTheNameItself) {
    const struct {
        const char* Name;
        const char* Extension;
    } cases[] = {
        {"TEXTURES.WAD", ".wad"},  {"/levels/e1m1.BSP", ".bsp"}, {"base.pak", ".pak"},
        {"/data/noextension", ""}, {"/data/maps.wad/level", ""}, {"C:\\maps.wad\\level", ""},
        {"C:level", ""},           {"a.b.Wad", ".wad"},          {"/data/.wad", ".wad"},
        {"trailingdot.", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LowerCaseExtension(QString::fromLatin1(c.Name)).toStdString(), c.Extension);
    }
}

// Each rectangle gets the extent divided by the count, and the last one gets whatever is left. For
// example, 3 horizontal tiles over 200 pixels are 200 / 3 = 66 high, so they sit at 0 and 66, and
// the last at 132 gets 200 - 132 = 68. Two vertical tiles over 301 pixels are 150 and 151 wide. A
// count of 0 gives no rectangles.
TEST(MainFormTile, SharesTheAreaAndGivesTheRestToTheLast) {
    const struct {
        int Count, Width, Height;
        bool Horizontal;
        std::vector<TTileRect> Expected;
    } cases[] = {
        {0, 300, 200, true, {}},
        {1, 300, 200, true, {{0, 0, 300, 200}}},
        {3, 300, 200, true, {{0, 0, 300, 66}, {0, 66, 300, 66}, {0, 132, 300, 68}}},
        {2, 301, 200, false, {{0, 0, 150, 200}, {150, 0, 151, 200}}},
        {4, 400, 100, false, {{0, 0, 100, 100}, {100, 0, 100, 100}, {200, 0, 100, 100}, {300, 0, 100, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Count << (c.Horizontal ? " horizontal" : " vertical"));
        const std::vector<TTileRect> rects = TileRects(c.Count, c.Width, c.Height, c.Horizontal);
        ASSERT_EQ(rects.size(), c.Expected.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].X, c.Expected[i].X) << i;
            EXPECT_EQ(rects[i].Y, c.Expected[i].Y) << i;
            EXPECT_EQ(rects[i].Width, c.Expected[i].Width) << i;
            EXPECT_EQ(rects[i].Height, c.Expected[i].Height) << i;
        }
    }
}

// Each dimension is clamped on its own. 379 x 500 becomes 380 x 500, and 600 x 239 becomes 600 x
// 240.
TEST_F(MainFormTest, CannotBeMadeSmallerThan380By240) {
    TScriptedDialogs dialogs;
    MakeForm();
    const struct {
        int Width, Height, ExpectedWidth, ExpectedHeight;
    } cases[] = {
        {100, 100, 380, 240}, {379, 500, 380, 500}, {600, 239, 600, 240},
        {380, 240, 380, 240}, {800, 600, 800, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        Form->resize(c.Width, c.Height);
        EXPECT_EQ(Form->size(), QSize(c.ExpectedWidth, c.ExpectedHeight));
    }
}

// Each case queues one chosen path and clears the errors from the previous case. An unknown
// extension is rejected before any hint is shown, so the hint stays "before". WAD and BSP failures
// happen after the "Opening ..." hint is set, and that hint remains. Every failure must leave no
// child window and no override cursor.
TEST_F(MainFormTest, FileOpenFailuresLeaveNoWindowAndSayWhy) {
    const QString notWad = Dir.filePath("broken.wad");
    WriteFile(notWad, QByteArray("PACK and more bytes than a header"));
    const QString unknown = "TMainForm.FileOpen error : unknown file extension.";
    // The pipe's name ends in ".wad", so it passes the extension check and is refused only when
    // the file itself is opened.
    const TNamedPipe pipe(Dir.filePath("pipe.wad").toStdString());
    ASSERT_TRUE(pipe.Made);
    const QString pipePath = QString::fromStdString(pipe.Path());
    const struct {
        QString Path;
        QString Error;
        QString Hint; // what the hint bar holds afterwards
    } cases[] = {
        {Dir.filePath("base.pak"), unknown, "before"},
        {Dir.filePath("noextension"), unknown, "before"},
        {Dir.filePath("maps.wad/level"), unknown, "before"},
        {notWad, "TQuickWadFile.Load error : Stream not wad2 file", "Opening wad file..."},
        {pipePath, "Cannot open file " + pipePath + " : not a regular file", "Opening wad file..."},
        {Dir.filePath("gone.bsp"),
         "TLibInternalDirFile.LoadFromFile error : File not found \n\r" + Dir.filePath("gone.bsp"),
         "Opening bsp file..."},
    };
    TScriptedDialogs dialogs;
    MakeForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        Form->ShowStatus("before");
        dialogs.FileNames.push_back(TScriptedDialogs::Choose(c.Path));
        dialogs.Errors.clear();
        Form->FileOpen->trigger();
        ASSERT_EQ(dialogs.Errors.size(), 1);
        EXPECT_EQ(dialogs.Errors[0].toStdString(), c.Error.toStdString());
        EXPECT_EQ(Form->HintText().toStdString(), c.Hint.toStdString());
        EXPECT_TRUE(Form->MdiArea()->subWindowList().isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// The upper-case ".WAD" is accepted because the extension is lower-cased before the type is
// chosen.
TEST_F(MainFormTest, FileOpenOfUpperCaseWadGivesANamedBrowserWithThePalette) {
    const QString path = Wad("TEXTURES.WAD", {{"brick", 'D', MipTexture("brick", 16, 16)},
                                              {"stone", 'D', MipTexture("stone", 32, 16)}});
    TScriptedDialogs dialogs;
    MakeForm();
    ASSERT_NE(Form->GetStartupPalette(), nullptr);
    dialogs.FileNames.push_back(TScriptedDialogs::Choose(path));
    Form->FileOpen->trigger();
    EXPECT_TRUE(dialogs.Errors.isEmpty()) << dialogs.Errors.join('\n').toStdString();
    ASSERT_EQ(dialogs.FileRequests.size(), 1u);
    // The filter is written as description|pattern pairs separated by '|'.
    EXPECT_EQ(dialogs.FileRequests[0].Filter.toStdString(),
              "WAD2 files (*.wad)|*.wad|BSP files (*.bsp)|*.bsp");
    const std::vector<TFormBrowser*> browsers = Browsers();
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_TRUE(browsers[0]->Named());
    EXPECT_EQ(browsers[0]->FileName(), path);
    EXPECT_EQ(browsers[0]->Palette(), Form->GetStartupPalette());
    ASSERT_NE(browsers[0]->EntryInfos(), nullptr);
    EXPECT_EQ(browsers[0]->EntryInfos()->Count(), 2u);
}

// The open dialog is shared between commands. DoFlatLoad leaves its title, its chosen filter index
// 2 and its default extension "mip" in place. File|Open then replaces only the filter. The second
// queued answer returns false, so the dialog counts as cancelled and nothing opens.
TEST_F(MainFormTest, FileOpenSetsOnlyTheFilterOfTheSharedOpenDialog) {
    const QString texture = Dir.filePath("brick.mip");
    WriteFile(texture, Bytes(MipTexture("brick", 16, 16)));
    TScriptedDialogs dialogs;
    MakeForm();
    // An item loaded from a file, with the second filter entry picked...
    dialogs.FileNames.push_back(TScriptedDialogs::Choose(texture, 2));
    std::unique_ptr<TGraphic> graphic;
    QString name, status;
    bool loaded = false;
    // The graphic, name, loaded flag and status are outputs filled by the load.
    DataModule->DoFlatLoad(Form->GetStartupPalette(), graphic, name, loaded, status, Form.get());
    ASSERT_TRUE(loaded);
    // ...leaves File|Open that use's title, filter entry and default extension.
    dialogs.FileNames.push_back([](const TFileNameRequest&, TFileNameAnswer&) { return false; });
    Form->FileOpen->trigger();
    ASSERT_EQ(dialogs.FileRequests.size(), 2u);
    const TFileNameRequest& open = dialogs.FileRequests[1];
    EXPECT_FALSE(open.Save);
    EXPECT_EQ(open.Title.toStdString(), "Load graphic");
    EXPECT_EQ(open.FilterIndex, 2);
    EXPECT_EQ(open.DefaultExt.toStdString(), "mip");
    EXPECT_EQ(open.Filter.toStdString(), "WAD2 files (*.wad)|*.wad|BSP files (*.bsp)|*.bsp");
    EXPECT_TRUE(Form->MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(dialogs.Errors.isEmpty());
}

// The menu command and the tool bar button are two ways to reach the same command, and each must
// create its own library object.
TEST_F(MainFormTest, NewWadTwiceGivesTwoEmptyUnnamedLibraries) {
    TScriptedDialogs dialogs;
    MakeForm();
    Form->NewWad->trigger();
    Form->sb_NewWadFile->trigger();
    const std::vector<TFormBrowser*> browsers = Browsers();
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_NE(browsers[0]->LibFile(), browsers[1]->LibFile());
    for (TFormBrowser* browser : browsers) {
        ASSERT_NE(browser->LibFile(), nullptr);
        EXPECT_FALSE(browser->Named());
        EXPECT_EQ(browser->FileName().toStdString(), "Unnamed.wad");
        ASSERT_NE(browser->EntryInfos(), nullptr);
        EXPECT_EQ(browser->EntryInfos()->Count(), 0u);
    }
    EXPECT_TRUE(dialogs.Errors.isEmpty());
}

TEST_F(MainFormTest, PaletteFileWhoseNameIsNoUtf8Loads) {
    // The name's bytes as the settings file holds them, Latin-1 from an older system.
    const QByteArray path = QFile::encodeName(Dir.path()) + "/qu\xE9k\xE9.lmp";
    {
        const QByteArray bytes = RawPalette();
        // fopen takes the raw bytes, so the file exists under exactly the name the settings hold.
        std::FILE* file = std::fopen(path.constData(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file), 768u);
        std::fclose(file);
    }
    MainFormProperties->GlobalPalettePath = path;
    TScriptedDialogs dialogs;
    MakeForm();
    EXPECT_TRUE(dialogs.Errors.isEmpty()) << dialogs.Errors.join('\n').toStdString();
    ASSERT_NE(Form->GetStartupPalette(), nullptr);
    // Entry 1 of RawPalette has green 255 - 1 = 254, which shows the palette was read from the
    // file.
    EXPECT_EQ(Form->GetStartupPalette()->Entries()[1].peGreen, 254);
}

// The only error comes while the window starts. Opening a WAD and creating a new one afterwards
// add no more errors, and both browsers have a null palette.
TEST_F(MainFormTest, WithoutPaletteFileOneErrorAtStartThenLibrariesOpenWithoutPalette) {
    const QString missing = Dir.filePath("no-palette.lmp");
    MainFormProperties->GlobalPalettePath = QFile::encodeName(missing);
    const QString path = Wad("walls.wad", {{"brick", 'D', MipTexture("brick", 16, 16)}});
    TScriptedDialogs dialogs;
    MakeForm();
    ASSERT_EQ(dialogs.Errors.size(), 1);
    EXPECT_EQ(dialogs.Errors[0].toStdString(),
              "TBaseStreamHandler.LoadFromFile error : " + missing.toStdString() + " not found.");
    EXPECT_EQ(Form->GetStartupPalette(), nullptr);
    dialogs.FileNames.push_back(TScriptedDialogs::Choose(path));
    Form->FileOpen->trigger();
    Form->NewWad->trigger();
    EXPECT_EQ(dialogs.Errors.size(), 1);
    const std::vector<TFormBrowser*> browsers = Browsers();
    ASSERT_EQ(browsers.size(), 2u);
    for (TFormBrowser* browser : browsers)
        EXPECT_EQ(browser->Palette(), nullptr);
}

// A named pipe as the palette file would keep the window from ever showing: it is refused at start.
TEST_F(MainFormTest, PalettePipeIsRefusedAtStartAndTheWindowOpens) {
    const TNamedPipe pipe(Dir.filePath("palette.pipe").toStdString());
    ASSERT_TRUE(pipe.Made);
    MainFormProperties->GlobalPalettePath = QByteArray::fromStdString(pipe.Path());
    TScriptedDialogs dialogs;
    MakeForm();
    // Lets any events queued while the window started run before the errors are counted.
    QApplication::processEvents();
    ASSERT_EQ(dialogs.Errors.size(), 1);
    EXPECT_EQ(dialogs.Errors[0].toStdString(), "Cannot open file " + pipe.Path() + " : not a regular file");
    EXPECT_EQ(Form->GetStartupPalette(), nullptr);
}

TEST_F(MainFormTest, BrowserThatFailsWhileBeingSetUpIsClosedAndTheLibraryFreedOnce) {
    // A console picture of 0 bytes has no size the size dialog can guess.
    const QString path =
        Wad("console.wad", {{"brick", 'D', MipTexture("brick", 16, 16)}, {"conchars", 'E', {}}});
    TScriptedDialogs dialogs;
    MakeForm();
    dialogs.FileNames.push_back(TScriptedDialogs::Choose(path));
    Form->FileOpen->trigger();
    ASSERT_EQ(dialogs.Errors.size(), 1);
    EXPECT_EQ(dialogs.Errors[0].toStdString(), "TfGuessSizeOfGraphic.SetCByteSize error : ByteSize wrong");
    // The failed browser's window is removed through the event loop, so events are processed
    // before the list is checked.
    QApplication::processEvents();
    EXPECT_TRUE(Form->MdiArea()->subWindowList().isEmpty());
}

// Only the main tool bars show while the workspace is empty. Opening a browser shows the browser
// bar, while the editor bar stays hidden.
TEST_F(MainFormTest, ChildToolBarsFollowTheActiveChildAndHideOverAnEmptyWorkspace) {
    TScriptedDialogs dialogs;
    MakeForm();
    EXPECT_TRUE(Form->FormBrowserToolBar->isHidden());
    EXPECT_TRUE(Form->EditorFormToolBar->isHidden());
    EXPECT_FALSE(Form->MainFormToolBar1->isHidden());
    EXPECT_FALSE(Form->MainFormToolbar2->isHidden());

    Form->NewWad->trigger();
    Form->NewWad->trigger();
    std::vector<TFormBrowser*> browsers = Browsers();
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_FALSE(Form->FormBrowserToolBar->isHidden());
    EXPECT_TRUE(Form->EditorFormToolBar->isHidden());

    // Flags count only from the active child.
    TFormBrowser* active = qobject_cast<TFormBrowser*>(Form->ActiveChild());
    ASSERT_NE(active, nullptr);
    TFormBrowser* other = browsers[0] == active ? browsers[1] : browsers[0];
    const std::vector<QAction*> buttons = {Form->fb_sb_FileSave,  Form->fb_sb_EditNew,
                                           Form->fb_sb_EditCut,   Form->fb_sb_EditCopy,
                                           Form->fb_sb_EditPaste, Form->fb_sb_EditViewDetailed};
    // The call for the other browser is ignored, so the enabled states follow the active browser's
    // pattern. Button i is enabled exactly when i is even.
    Form->UpdateToolBars(active, {true, false, true, false, true, false});
    Form->UpdateToolBars(other, {false, true, false, true, false, true});
    for (std::size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->isEnabled(), i % 2 == 0) << i;

    // A mouse move over the empty workspace hides nothing while a child is open...
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Form->MdiArea()->viewport(), &move);
    EXPECT_FALSE(Form->FormBrowserToolBar->isHidden());
    // ...closing the last child leaves its bar up until the mouse moves over the empty workspace.
    for (QMdiSubWindow* window : Form->MdiArea()->subWindowList())
        window->close();
    QApplication::processEvents();
    ASSERT_TRUE(Form->MdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(Form->FormBrowserToolBar->isHidden());
    QApplication::sendEvent(Form->MdiArea()->viewport(), &move);
    EXPECT_TRUE(Form->FormBrowserToolBar->isHidden());
    EXPECT_TRUE(Form->EditorFormToolBar->isHidden());
}

TEST_F(MainFormTest, BrowserToolBarForwardsToTheActiveBrowserOnly) {
    TScriptedDialogs dialogs;
    MakeForm();
    // No browser: the click does nothing.
    Form->fb_sb_EditNew->setEnabled(true);
    Form->fb_sb_EditNew->trigger();
    EXPECT_TRUE(Form->MdiArea()->subWindowList().isEmpty());

    Form->NewWad->trigger();
    ASSERT_EQ(Browsers().size(), 1u);
    // The active browser's New item runs the "Create Item" dialog; cancelling it creates nothing.
    dialogs.Dialogs.push_back([](QDialog&) { return int(QDialog::Rejected); });
    Form->fb_sb_EditNew->setEnabled(true);
    Form->fb_sb_EditNew->trigger();
    EXPECT_TRUE(dialogs.Dialogs.empty());
    EXPECT_EQ(Browsers()[0]->EntryInfos()->Count(), 0u);
}

TEST_F(MainFormTest, MenusMergeByGroupWithTheActiveChild) {
    TScriptedDialogs dialogs;
    MakeForm();
    EXPECT_EQ(MenuTitles(), QStringList({"&File", "&Window", "&Help"}));
    EXPECT_EQ(Form->menuBar()->actions()[0], Form->FileMenu->menuAction());

    // The leading space in " &Edit" is part of the title, and the merged bar must keep it as
    // given.
    auto* withBoth = new TStubChild({"&File"}, {" &Edit", "&View"});
    AddStub(withBoth);
    EXPECT_EQ(MenuTitles(), QStringList({"&File", " &Edit", "&View", "&Window", "&Help"}));
    EXPECT_EQ(Form->menuBar()->actions()[0], withBoth->MenusOfGroup(0)[0]->menuAction());

    // A child without a File menu keeps the main window's.
    auto* editOnly = new TStubChild({}, {"&Tools"});
    QMdiSubWindow* editOnlyWindow = AddStub(editOnly);
    EXPECT_EQ(MenuTitles(), QStringList({"&File", "&Tools", "&Window", "&Help"}));
    EXPECT_EQ(Form->menuBar()->actions()[0], Form->FileMenu->menuAction());

    // Closing the active child brings back the one used before, with its menus.
    editOnlyWindow->close();
    QApplication::processEvents();
    EXPECT_EQ(Form->ActiveChild(), withBoth);
    EXPECT_EQ(MenuTitles(), QStringList({"&File", " &Edit", "&View", "&Window", "&Help"}));

    // With no children left, the menu bar returns to the main window's own three menus.
    Form->MdiArea()->closeAllSubWindows();
    QApplication::processEvents();
    EXPECT_EQ(MenuTitles(), QStringList({"&File", "&Window", "&Help"}));
}

TEST_F(MainFormTest, WindowMenuListsTheOpenChildren) {
    TScriptedDialogs dialogs;
    MakeForm();
    AddStub(new TStubChild({}, {}))->setWindowTitle("first");
    AddStub(new TStubChild({}, {}))->setWindowTitle("second");
    emit Form->WindowMenu->aboutToShow();
    QStringList entries;
    for (QAction* action : Form->WindowMenu->actions())
        if (!action->isSeparator()) entries << action->text() + (action->isChecked() ? "*" : "");
    // The four window commands come first, then the children numbered from &1 in creation order.
    // The last child added is the active one and is ticked.
    EXPECT_EQ(entries, QStringList({"Tile &Horizontally", "Tile &Vertically", "&Cascade", "&Arrange All",
                                    "&1 first", "&2 second*"}));
    // Shown again, the list is rebuilt rather than appended to.
    emit Form->WindowMenu->aboutToShow();
    // Four commands, one separator and two children make 7 actions, even after a second rebuild.
    EXPECT_EQ(Form->WindowMenu->actions().size(), 4 + 1 + 2);
    // A 200-character title is cut in the middle: the menu stays far narrower than the screen.
    const QString longName = "/home/maker/" + QString(180, 'x') + "/last.wad";
    AddStub(new TStubChild({}, {}))->setWindowTitle(longName);
    emit Form->WindowMenu->aboutToShow();
    const QString shown = Form->WindowMenu->actions().last()->text();
    EXPECT_TRUE(shown.startsWith("&3 /home/maker/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/last.wad")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(Form->WindowMenu->sizeHint().width(),
              Form->WindowMenu->fontMetrics().horizontalAdvance(longName) / 2);
}

// The first exit stops at the refusing child, so the form stays visible with its one child. Once
// Refuse is cleared, the same command hides the form.
TEST_F(MainFormTest, ExitStopsWhenAChildRefusesToClose) {
    TScriptedDialogs dialogs;
    MakeForm();
    auto* keeps = new TStubChild({}, {});
    keeps->Refuse = true;
    AddStub(keeps);
    Form->FileExit->trigger();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->MdiArea()->subWindowList().size(), 1);
    keeps->Refuse = false;
    Form->FileExit->trigger();
    EXPECT_FALSE(Form->isVisible());
}

// The first exit asks one question. Yes starts a save, and the cancelled Save As keeps both the
// library and the program. On the second exit, No closes without saving.
TEST_F(MainFormTest, QuittingKeepsAModifiedLibraryWhoseSaveAsWasCancelled) {
    TScriptedDialogs dialogs;
    MakeForm();
    Form->NewWad->trigger();
    ASSERT_EQ(Browsers().size(), 1u);
    Browsers()[0]->SetModified(true);
    // Yes to saving, then the Save As dialog cancelled: the work stays, and so does the program.
    dialogs.Answers.push_back(QMessageBox::Yes);
    dialogs.FileNames.push_back([](const TFileNameRequest&, TFileNameAnswer&) { return false; });
    Form->FileExit->trigger();
    EXPECT_EQ(dialogs.Questions.size(), 1);
    EXPECT_TRUE(Form->isVisible());
    ASSERT_EQ(Browsers().size(), 1u);
    EXPECT_TRUE(Browsers()[0]->Modified());
    // No lets it go.
    dialogs.Answers.push_back(QMessageBox::No);
    Form->FileExit->trigger();
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(MainFormTest, TilingPlacesTheOpenChildrenAndLeavesMinimisedOnesAtTheBottom) {
    TScriptedDialogs dialogs;
    MakeForm();
    // Resized before the children are added, so the workspace measured below is final.
    Form->resize(800, 600);
    QList<QMdiSubWindow*> windows;
    for (int i = 0; i < 3; ++i)
        windows << AddStub(new TStubChild({}, {}));
    QMdiSubWindow* minimised = AddStub(new TStubChild({}, {}));
    minimised->showMinimized();
    windows[0]->showMaximized();
    const QSize area = Form->MdiArea()->viewport()->size();
    // The minimised frame's height is the icon row that tiling leaves free at the bottom.
    const int iconRow = minimised->height();

    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        if (horizontal)
            Form->TileHorizontally->trigger();
        else
            Form->sb_TileVertical->trigger();
        // The expected rectangles come from the same TileRects helper, over the workspace minus
        // the icon row. The maximised window must also be restored to normal before it is placed.
        const std::vector<TTileRect> rects = TileRects(3, area.width(), area.height() - iconRow, horizontal);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(windows[i]->isMaximized());
            EXPECT_EQ(windows[i]->geometry(), QRect(rects[i].X, rects[i].Y, rects[i].Width, rects[i].Height))
                << i;
        }
        EXPECT_TRUE(minimised->isMinimized());
    }
    minimised->move(300, 10);
    Form->WindowArrange->trigger();
    // QRect's bottom is inclusive, so an icon resting on the bottom edge has bottom y equal to the
    // area height minus 1.
    EXPECT_EQ(minimised->geometry().bottomLeft(), QPoint(0, area.height() - 1));
}

TEST_F(MainFormTest, HintBarShowsTheLongHintAndEndsOnTheLastStatusAtFrameRate) {
    TScriptedDialogs dialogs;
    MakeForm();
    // The long part of a button's hint reaches the hint bar when the mouse is over it.
    QWidget* openButton = Form->MainFormToolBar1->widgetForAction(Form->sb_FileOpen);
    ASSERT_NE(openButton, nullptr);
    EXPECT_EQ(openButton->toolTip().toStdString(), "Open wad file");
    QStatusTipEvent tip(Form->sb_FileOpen->statusTip());
    QApplication::sendEvent(openButton, &tip);
    EXPECT_EQ(Form->HintText().toStdString(), "Click to open a wad file");

    // Many texts in a row: each is the bar's text at once, but the bar is painted about once per frame.
    struct TPaintLog : QObject {
        QStringList Painted;
        TMainForm* Owner = nullptr;
        // Records the hint bar's text at every paint. Returning false lets the paint go ahead.
        bool eventFilter(QObject*, QEvent* Event) override {
            if (Event->type() == QEvent::Paint) Painted << Owner->HintText();
            return false;
        }
    } log;
    log.Owner = Form.get();
    // Paints already pending are flushed before the filter is installed, so only paints caused by
    // the loop are counted.
    QApplication::processEvents();
    Form->HintBar()->installEventFilter(&log);
    QElapsedTimer clock;
    clock.start();
    const int count = 2000;
    for (int i = 1; i <= count; ++i) {
        Form->ShowStatus(QStringLiteral("Build item %1").arg(i));
        // Each text must be readable at once, even when the bar is not repainted for it.
        ASSERT_EQ(Form->HintText(), QStringLiteral("Build item %1").arg(i));
    }
    const qint64 elapsed = clock.elapsed();
    // The limit allows one paint per 16 ms of elapsed time plus 2. For example, a 100 ms loop may
    // cause at most 8 paints.
    EXPECT_LE(log.Painted.size(), elapsed / 16 + 2)
        << "painted " << log.Painted.size() << " times in " << elapsed << " ms";
    // Waits up to 5 seconds for a deferred paint that shows the final text, so the last status is
    // never lost.
    EXPECT_TRUE(QTest::qWaitFor(
        [&log] { return !log.Painted.isEmpty() && log.Painted.last() == QStringLiteral("Build item 2000"); },
        5000));
    ASSERT_FALSE(log.Painted.isEmpty());
    EXPECT_EQ(log.Painted.last().toStdString(), "Build item 2000");
    Form->HintBar()->removeEventFilter(&log);
}

TEST_F(MainFormTest, AboutBoxNamesTheVersion) {
    TScriptedDialogs dialogs;
    MakeForm();
    Form->HelpAbout->trigger();
    ASSERT_EQ(dialogs.Messages.size(), 1);
    // Only the start of the message is checked, up to the two "\n\r" line breaks after the
    // version.
    EXPECT_TRUE(dialogs.Messages[0].startsWith("Tamsel Texture Tool, version 1.55 of 96.10.24\n\r\n\r"));
}

// Every command that makes or opens a window leaves the new one the user works in: active, in front of the
// others (maximized when they are), ticked in the Window menu, holding the focus, and the one Ctrl+V pastes
// into. So also when the main window was not the active one while the command ran.
TEST_F(MainFormTest, ANewWindowIsTheActiveOneInFrontThatTakesThePaste) {
    const QString walls = Wad("walls.wad", {{"brick", 'D', MipTexture("brick", 16, 16)}});
    const QString floors = Wad("floors.wad", {{"stone", 'D', MipTexture("stone", 16, 16)}});
    struct TWay {
        const char* Name;
        std::function<void(TMainForm&, TFormBrowser&)> Run;
    };
    // 8 ways, each run with and without another window active and with and without maximised
    // windows, make 32 runs. Each run has its own dialogs and form.
    const TWay ways[] = {
        {"File|New wad", [](TMainForm& Main, TFormBrowser&) { Main.NewWad->trigger(); }},
        {"tool bar New wad", [](TMainForm& Main, TFormBrowser&) { Main.sb_NewWadFile->trigger(); }},
        {"the library's File|New wad", [](TMainForm&, TFormBrowser& Old) { Old.NewWad->trigger(); }},
        {"File|Open", [](TMainForm& Main, TFormBrowser&) { Main.FileOpen->trigger(); }},
        {"tool bar Open", [](TMainForm& Main, TFormBrowser&) { Main.sb_FileOpen->trigger(); }},
        {"the library's File|Open", [](TMainForm&, TFormBrowser& Old) { Old.FileOpen->trigger(); }},
        {"Edit|View Detailed", [](TMainForm&, TFormBrowser& Old) { Old.EditViewDetailed->trigger(); }},
        {"tool bar View detail",
         [](TMainForm& Main, TFormBrowser&) { Main.fb_sb_EditViewDetailed->trigger(); }},
    };
    // A separate top-level window that takes activation away from the main window.
    QWidget away;
    away.show();
    TMipMapGraphic pasted;
    {
        // The stream lives only until the graphic has loaded from it.
        TMemoryStream stream(MipTexture("pasted", 16, 16));
        pasted.LoadFromStream(stream);
    }
    for (const TWay& way : ways) {
        for (const bool elsewhere : {false, true}) {
            for (const bool maximized : {false, true}) {
                SCOPED_TRACE(testing::Message() << way.Name << (elsewhere ? ", another window active" : "")
                                                << (maximized ? ", the others maximized" : ""));
                TScriptedDialogs dialogs;
                MakeForm();
                Form->OpenLibraryPath(walls);
                // The walls library is opened first and a new WAD after it, so Frames()[0] is the
                // walls window.
                Form->NewWad->trigger();
                ASSERT_EQ(Frames().size(), 2);
                // the user works in the library of walls: its brick selected, its grid holding the focus
                QMdiSubWindow* old = Frames()[0];
                auto* oldBrowser = qobject_cast<TFormBrowser*>(old->widget());
                Form->MdiArea()->setActiveSubWindow(old);
                if (maximized) old->showMaximized();
                // Selecting the brick and focusing the grid makes the old library the one a paste
                // would go into, unless the new window takes over.
                ASSERT_TRUE(oldBrowser->Grid()->SelectCell(0, 0));
                oldBrowser->Grid()->setFocus(Qt::MouseFocusReason);
                oldBrowser->UpdateCommandState();
                Clip.Assign(pasted);

                // Another window is the active one while the command runs (as the open dialog is, or the
                // other program when the click on the tool bar is the one that brings this one back).
                if (QString(way.Name).contains("Open"))
                    dialogs.FileNames.push_back(
                        [&away, &floors, elsewhere](const TFileNameRequest&, TFileNameAnswer& Answer) {
                            if (elsewhere) {
                                EXPECT_TRUE(MakeActive(away));
                            }
                            Answer.FileName = floors;
                            return true;
                        });
                else if (elsewhere) {
                    ASSERT_TRUE(MakeActive(away));
                }
                way.Run(*Form, *oldBrowser);
                if (elsewhere) {
                    // The main window is made active again after the command so the key click
                    // below reaches it.
                    ASSERT_TRUE(MakeActive(*Form));
                }
                QApplication::processEvents();
                EXPECT_TRUE(dialogs.Errors.isEmpty()) << dialogs.Errors.join('\n').toStdString();

                const QList<QMdiSubWindow*> frames = Frames();
                ASSERT_EQ(frames.size(), 3);
                QMdiSubWindow* made = frames.last();
                EXPECT_EQ(Form->MdiArea()->activeSubWindow(), made);
                EXPECT_EQ(Form->ActiveChild(), made->widget());
                EXPECT_EQ(Form->MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), made);
                EXPECT_TRUE(made->isAncestorOf(QApplication::focusWidget()));
                // The new frame is maximised exactly when the others were, and then it fills the
                // workspace.
                EXPECT_EQ(made->isMaximized(), maximized);
                if (maximized) {
                    EXPECT_EQ(made->geometry(), Form->MdiArea()->viewport()->rect());
                }
                // Exactly one entry is ticked, and it is the third child's, numbered &3.
                QStringList ticked = WindowList().filter(QRegularExpression("\\*$"));
                EXPECT_EQ(ticked, QStringList{"&3 " + made->windowTitle() + "*"});

                QTest::keyClick(Form.get(), Qt::Key_V, Qt::ControlModifier);
                // View Detailed may open an editor, which shows the paste as its texture name. A
                // library shows it as its last entry. An empty library that took no paste fails
                // the test.
                if (auto* editor = qobject_cast<TfEditorForm*>(made->widget())) {
                    EXPECT_TRUE(editor->Modified()) << "the editor took the paste";
                    EXPECT_EQ(NameText(dynamic_cast<TMipMapGraphic&>(editor->GetMyGraphic()).TextureName()),
                              "pasted");
                } else if (auto* browser = qobject_cast<TFormBrowser*>(made->widget());
                           browser && browser->EntryInfos() && browser->EntryInfos()->Count() > 0) {
                    const TMyList<TLibFileEntryInfo>& entries = *browser->EntryInfos();
                    EXPECT_EQ(entries[entries.Count() - 1]->Id, "pasted");
                } else {
                    ADD_FAILURE() << "the new library took no paste";
                }
                EXPECT_EQ(oldBrowser->EntryInfos()->Count(), 1u) << "nothing went into the old library";
                // The form is destroyed before this run's dialogs, so no dialog queue is left
                // without a window.
                Form.reset();
            }
        }
    }
}

// However many windows were opened before, and however small the main window, a new one lies inside the
// workspace, at its designed size where the workspace holds it.
TEST_F(MainFormTest, NewWindowsOpenInsideTheWorkspace) {
    TScriptedDialogs dialogs;
    // Two window sizes, one small and one large, each get 12 new windows in a row.
    for (const QSize size : {QSize(594, 346), QSize(1000, 700)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        MakeForm();
        Form->resize(size);
        const QRect workspace = Form->MdiArea()->viewport()->rect();
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            Form->sb_NewWadFile->trigger();
            const QRect frame = Frames().last()->geometry();
            EXPECT_TRUE(workspace.contains(frame))
                << frame.x() << ", " << frame.y() << " " << frame.width() << " x " << frame.height();
            // boundedTo takes the smaller of each dimension, so a frame is 396 x 298 unless the
            // workspace is narrower or lower.
            EXPECT_EQ(frame.size(), QSize(396, 298).boundedTo(workspace.size()));
        }
        Form.reset();
    }
}

} // namespace
