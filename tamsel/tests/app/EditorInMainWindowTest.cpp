/*
 * Tests an editor window inside the main window. The fixture writes a palette of distinct colours
 * and a two-item wad into a fresh directory, shows the main form and opens the library, leaving
 * its browser as the active MDI child. Each test opens editors through OpenEditor, which selects a
 * grid cell and runs the browser's detailed-view command. It then checks the toolbar, menus,
 * status text and MDI frames, or saves the library and reads it back with TQuickWadFile.
 */
#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "app/BrowserForm.h"
#include "app/BrowserGrid.h"
#include "app/Main.h"
#include "app/MainDataModuleUnit.h"
#include "library/LibWadFileUnit.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace editor_test;

namespace {

// The whole window layer for one test: settings, data module, a shown main window and a library opened
// in it from a file of a fresh directory.
class EditorInMainWindow : public EditorFixture {
protected:
    EditorInMainWindow() {
        // 256 entries of three bytes each, 768 in all, so every palette index has a colour of its
        // own.
        const TBytes palette = [] {
            TBytes bytes;
            for (int i = 0; i < 256; ++i) {
                const std::array<std::uint8_t, 3> c = DistinctColour(i);
                bytes.insert(bytes.end(), c.begin(), c.end());
            }
            return bytes;
        }();
        const std::string palettePath = Dir.File("palette.lmp");
        WriteFileBytes(palettePath, std::string(palette.begin(), palette.end()));
        // The palette path goes into the main settings before the main form is created.
        Settings.Main().GlobalPalettePath = QByteArray::fromStdString(palettePath);
        // The global data module points at the fixture's own module and is cleared in the
        // destructor, so it never outlives FModule.
        MainDataModule = &FModule;
        Form = std::make_unique<TMainForm>();
        // a workspace that holds the children at their designed sizes
        Form->resize(800, 600);
        Form->show();
        // The form must be the active window for the key clicks of the tests to reach its menu
        // shortcuts.
        QApplication::setActiveWindow(Form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        LibraryPath = Dir.File("lib.wad");
        // brick comes first and pic second, so OpenEditor(0) opens the mip texture and
        // OpenEditor(1) the picture.
        const TBytes wad = libfile_test::BuildWad(
            {{"brick", 'D', MipRecord(32, 32, 1, "brick")}, {"pic", 'B', PictureRecord(40, 24, 2)}});
        WriteFileBytes(LibraryPath, std::string(wad.begin(), wad.end()));
        Form->OpenLibraryPath(QString::fromStdString(LibraryPath));
        Browser = qobject_cast<TFormBrowser*>(Form->ActiveChild());
        EXPECT_NE(Browser, nullptr);
    }
    ~EditorInMainWindow() override {
        // FModule, declared last, is destroyed first among the members, so the form has to go
        // here, in the body, before it.
        Form.reset();
        // Frees the widgets that deleteLater queued while the form closed, while the data module
        // still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainDataModule = nullptr;
    }

    // Opens item Index of the browser in an editor, as a double click does.
    TfEditorForm* OpenEditor(int Index) {
        // Index maps to column Index % cols and row Index / cols; with 4 columns, index 5 is cell
        // (1, 1).
        const int cols = Browser->Grid()->ColCount();
        EXPECT_TRUE(Browser->Grid()->SelectCell(Index % cols, Index / cols));
        // Refreshes the browser's commands for the new selection before the command runs.
        Browser->UpdateCommandState();
        Browser->EditViewDetailedClick();
        // Null when the active child is not an editor.
        return qobject_cast<TfEditorForm*>(Form->ActiveChild());
    }

    // The texts of the main form's menu bar, used to check which menus the active editor merged
    // in.
    QStringList MenuTitles() const {
        QStringList titles;
        for (QAction* action : Form->menuBar()->actions())
            titles << action->text();
        return titles;
    }

    TTempDir Dir;
    std::string LibraryPath;
    std::unique_ptr<TMainForm> Form;
    TFormBrowser* Browser = nullptr;

private:
    TMainDataModule FModule;
};

TEST_F(EditorInMainWindow, ToolBarAndMenusFollowTheActiveEditor) {
    TfEditorForm* mip = OpenEditor(0);
    ASSERT_NE(mip, nullptr);
    // An editor's title is its browser's title followed by the item name.
    EXPECT_EQ(mip->windowTitle(), Browser->windowTitle() + ", brick");
    EXPECT_EQ(MenuTitles(), (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));
    EXPECT_FALSE(Form->EditorFormToolBar->isHidden());
    EXPECT_TRUE(Form->FormBrowserToolBar->isHidden());
    EXPECT_TRUE(Form->ef_sb_EditResample->isVisible());
    EXPECT_FALSE(Form->ef_sb_EditPaste->isEnabled());
    EXPECT_TRUE(Form->ef_sb_ViewZoomIn->isEnabled());
    // The minimum size is set on the editor's MDI frame, not on the editor.
    EXPECT_TRUE(mip->parentWidget()->minimumSize() == QSize(190, 180));

    // One zoom-in step from the starting zoom gives 3.
    Form->ef_sb_ViewZoomIn->trigger();
    EXPECT_EQ(mip->Zoom(), 3);
    // The keys reach the editor's items through the merged menu bar.
    QTest::keyClick(Form.get(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(mip->Zoom(), 5);
    // The zoom items are indexed from zoom 1, so zoom 5 checks item 4.
    EXPECT_TRUE(mip->ZoomRateItems[4]->isChecked());
    QTest::keyClick(Form.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(mip->Zoom(), 6);
    // Ctrl+Shift+2 hides sub-mip level 1; both its menu check mark and the graphic's visibility
    // flag go off.
    QTest::keyClick(Form.get(), Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(mip->SubMipItems[1]->isChecked());
    EXPECT_FALSE(dynamic_cast<TMipMapGraphic&>(mip->GetMyGraphic()).GetSubMipVisible(1));
    mip->SubMipItems[1]->trigger();
    // Item 7 sets zoom 8, where zoom-in is disabled and zoom-out stays enabled.
    mip->ZoomRateItems[7]->trigger();
    EXPECT_FALSE(Form->ef_sb_ViewZoomIn->isEnabled());
    EXPECT_TRUE(Form->ef_sb_ViewZoomOut->isEnabled());
    Form->ef_sb_ViewTiled->trigger();
    EXPECT_TRUE(mip->ViewTiled->isChecked()) << "the button inverts the check mark as the menu item does";
    // While tiled, the first sub-mip item is disabled.
    EXPECT_FALSE(mip->SubMipItems[0]->isEnabled());
    Form->ef_sb_ViewTiled->trigger();
    EXPECT_FALSE(mip->ViewTiled->isChecked());

    mip->CopyGraphicClick();
    EXPECT_TRUE(Form->ef_sb_EditPaste->isEnabled()) << "the clipboard watch runs after a copy";
    EXPECT_EQ(Form->HintText(), "Graphic copied to clipboard in native format");

    // A picture editor hides the Resample button. Paste stays enabled because the clipboard still
    // holds the copied texture.
    TfEditorForm* picture = OpenEditor(1);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture, mip);
    EXPECT_FALSE(Form->ef_sb_EditResample->isVisible());
    EXPECT_TRUE(Form->ef_sb_EditPaste->isEnabled());
    // Activating the mip editor again brings back its command state: Resample shown, zoom-in
    // disabled at zoom 8.
    Form->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(mip->parentWidget()));
    EXPECT_EQ(Form->ActiveChild(), mip);
    EXPECT_TRUE(Form->ef_sb_EditResample->isVisible());
    EXPECT_FALSE(Form->ef_sb_ViewZoomIn->isEnabled());

    // The editor's New wad item adds one more MDI child.
    const auto browsers = Form->MdiArea()->subWindowList().size();
    mip->NewWad->trigger();
    EXPECT_EQ(Form->MdiArea()->subWindowList().size(), browsers + 1) << "File|New wad opens a new library";
}

// Update hands the edited item to the browser; the library saved and read again holds it byte for byte.
TEST_F(EditorInMainWindow, UpdateSaveAndReloadGiveTheEditedItem) {
    TfEditorForm* editor = OpenEditor(0);
    ASSERT_NE(editor, nullptr);
    // A 32x32 texture with seed 7 replaces the loaded one, which had seed 1, so the update can be
    // told apart.
    std::unique_ptr<TMipMapGraphic> other = MipMap(32, 32, 7);
    other->SetTextureName("brick");
    Clip.Assign(*other);
    editor->FormActivate();
    editor->EditPasteClick();
    editor->SubMipItems[1]->trigger();
    ASSERT_TRUE(editor->Modified());
    EXPECT_EQ(editor->StatusPanels[3]->text(), "MipMap texture - Modified");
    // Update clears the editor's modified mark and status suffix, disables itself and marks the
    // browser modified.
    editor->EditUpdateClick();
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->StatusPanels[3]->text(), "MipMap texture");
    EXPECT_FALSE(editor->EnabledCommands().Has(ecEditUpdate));
    EXPECT_TRUE(Browser->Modified());
    Browser->FileSaveClick();
    EXPECT_FALSE(Browser->Modified());

    TQuickWadFile reloaded;
    reloaded.LoadFromFile(LibraryPath);
    // The saved record equals the seed-7 texture, so hiding level 1 leaves the stored bytes
    // unchanged.
    EXPECT_EQ(libfile_test::DataOf(reloaded, "brick"), graphic_test::Saved(editor->GetMyGraphic()));
    EXPECT_EQ(libfile_test::DataOf(reloaded, "brick"), MipRecord(32, 32, 7, "brick"));
    EXPECT_EQ(libfile_test::DataOf(reloaded, "pic"), PictureRecord(40, 24, 2))
        << "the other item is untouched";
}

TEST_F(EditorInMainWindow, CloseQuestionWithTheBrowser) {
    TfEditorForm* editor = OpenEditor(0);
    ASSERT_NE(editor, nullptr);
    QPointer<TfEditorForm> watch = editor;
    editor->SetModified(true);
    const QString question = "Update changes to 'brick' in " + Browser->windowTitle() + "?";

    // Answers are taken in order, one for each question. Cancel keeps the editor open and asks
    // once.
    Dialogs.Answers.push_back(QMessageBox::Cancel);
    editor->FileClose->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(watch.isNull());
    EXPECT_EQ(Dialogs.Questions, QStringList{question});

    // Yes, but the browser no longer takes the update: the change is kept and so is the window.
    ASSERT_TRUE(Browser->RemoveEditor(editor));
    Dialogs.Answers.push_back(QMessageBox::Yes);
    editor->FileClose->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(watch.isNull());
    EXPECT_TRUE(editor->Modified());
    EXPECT_FALSE(Browser->Modified());
    Browser->EditViewDetailedClick(); // a second editor on the item, as the list no longer holds the first
    TfEditorForm* second = qobject_cast<TfEditorForm*>(Form->ActiveChild());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, editor);
    // Closing the second editor goes through the browser, which drops it from its list.
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Browser->Editors().isEmpty()) << "a closing editor leaves its browser's list";

    // Yes with the update taken: the item is replaced and the window goes.
    QPointer<TfEditorForm> third = OpenEditor(0);
    ASSERT_FALSE(third.isNull());
    third->SetModified(true);
    Dialogs.Answers.push_back(QMessageBox::Yes);
    third->FileClose->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer turns null once the deferred delete has freed the editor.
    EXPECT_TRUE(third.isNull());
    EXPECT_TRUE(Browser->Modified());
    // The frame of the closed editor is removed along with it.
    EXPECT_EQ(Form->MdiArea()->subWindowList().size(), 2)
        << "the browser and the first editor, no empty frame";
    editor->SetModified(false);
}

// The frames of the children open at the windows' designed sizes, not at what their contents hint.
TEST_F(EditorInMainWindow, ChildrenOpenAtTheirDesignedSizes) {
    ASSERT_NE(Browser, nullptr);
    auto* browserFrame = qobject_cast<QMdiSubWindow*>(Browser->parentWidget());
    ASSERT_NE(browserFrame, nullptr);
    // The browser's frame size is fixed by its design and does not follow its contents.
    EXPECT_EQ(browserFrame->size(), QSize(396, 298));
    TfEditorForm* editor = OpenEditor(0);
    ASSERT_NE(editor, nullptr);
    auto* editorFrame = qobject_cast<QMdiSubWindow*>(editor->parentWidget());
    ASSERT_NE(editorFrame, nullptr);
    EXPECT_EQ(editorFrame->size(), QSize(438, 313));
}

// Opening an item whose editor is open brings that editor back: shown again when it was minimized, active and
// in front of the library, maximized when the library is; also when another window was active meanwhile.
TEST_F(EditorInMainWindow, OpeningAnItemAgainBringsItsEditorBack) {
    TfEditorForm* editor = OpenEditor(0);
    ASSERT_NE(editor, nullptr);
    auto* editorFrame = qobject_cast<QMdiSubWindow*>(editor->parentWidget());
    auto* browserFrame = qobject_cast<QMdiSubWindow*>(Browser->parentWidget());
    // A separate top-level window takes the activation in the rounds marked elsewhere.
    QWidget away;
    away.show();
    // Four rounds cover each mix of another window being active and the library being maximized.
    for (const bool elsewhere : {false, true}) {
        for (const bool maximized : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (elsewhere ? "another window active, " : "")
                         << (maximized ? "the library maximized" : "the library as it was"));
            // Each round starts with the editor minimized and the browser active, with its grid
            // focused.
            editorFrame->showMinimized();
            Form->MdiArea()->setActiveSubWindow(browserFrame);
            if (maximized) browserFrame->showMaximized();
            Browser->Grid()->setFocus(Qt::MouseFocusReason);
            if (elsewhere) {
                ASSERT_TRUE(MakeActive(away));
            }
            EXPECT_EQ(OpenEditor(0), editor);
            if (elsewhere) {
                // The main form is made active again before its MDI state is checked.
                ASSERT_TRUE(MakeActive(*Form));
            }
            EXPECT_EQ(Form->MdiArea()->activeSubWindow(), editorFrame);
            // The last frame in stacking order is the one in front.
            EXPECT_EQ(Form->MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), editorFrame);
            EXPECT_FALSE(editorFrame->isMinimized());
            EXPECT_EQ(editorFrame->isMaximized(), maximized);
            // Reopening reused the existing editor, so the browser still lists only one.
            EXPECT_EQ(Browser->Editors().size(), 1);
        }
    }
}

} // namespace
