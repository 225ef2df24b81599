/*
 * Drives editor windows made by the fixture's NewEditor through their actions and click handlers,
 * and checks which commands are enabled or hidden, the status panels, zoom, tiled and per-level
 * drawing, clipboard copy and paste, file loading, resampling and the close question. Graphics
 * come from Picture and MipMap, whose pixels follow PatternPixel, so expected bytes are rebuilt
 * with PatternPixels rather than stored. Every dialog is scripted before the call that opens it,
 * by pushing onto Dialogs.Dialogs, FileNames or Answers, and errors surface as Exception whose
 * Message is compared word for word. The EditorFiles fixture also publishes a main data module for
 * each test and gives it a temporary directory.
 */
#include "EditorTestSupport.h"
#include "app/Main.h"
#include "app/MainDataModuleUnit.h"
#include "app/PasteFlatIntoMipMapForm.h"
#include "app/PasteMipMapIntoFlatForm.h"
#include "app/QtPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace editor_test;

namespace {

// Reads status panel Index; the tests use 0 for the width, 1 for the height, 2 for the zoom rate
// and 3 for the graphic's kind and state.
QString Panel(TfEditorForm& Editor, int Index) {
    return Editor.StatusPanels[static_cast<std::size_t>(Index)]->text();
}

// What the paint box shows in Clip, painted as on the screen.
QImage Painted(TfEditorForm& Editor, const QRect& Clip) {
    // The magenta fill stays wherever the paint box draws nothing, so an unpainted pixel cannot
    // match a palette colour by chance.
    QImage image(Clip.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    painter.setWindow(Clip); // box coordinates, one to one
    // PaintRegion gets the same clip, so only the exposed part is drawn and image pixel (0, 0) is
    // box pixel Clip.topLeft().
    Editor.PaintBox->PaintRegion(painter, Clip);
    return image;
}

// Turns the palette's TColor at Index into the opaque QRgb that QImage::pixel returns, so painted
// pixels compare directly with palette entries.
QRgb PaletteColour(TMy256Palette& Palette, std::uint8_t Index) {
    const TColor c = Palette.GetColor(Index);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Empty fixture subclass that groups the command tests under their own name.
class EditorCommands : public EditorFixture {};

// A new editor without a graphic: the commands that need a graphic or a clipboard picture are off,
// and the three mip texture commands are hidden as well as disabled.
TEST_F(EditorCommands, CreationDisablesFiveCommandsAndHidesTheMipTextureOnes) {
    TfEditorForm* editor = NewEditor();
    // EnabledCommands is the editor's own command set; the menu actions checked below must agree
    // with it.
    const TEditorCommands enabled = editor->EnabledCommands();
    for (TEditorCommand c : {ecEditPaste, ecEditSaveAs, ecEditUpdate, ecEditResample, ecViewSubMips})
        EXPECT_FALSE(enabled.Has(c)) << c;
    for (TEditorCommand c :
         {ecFileMenu, ecCopyGraphic, ecEditLoad, ecViewTiled, ecEditProperties, ecViewProperties})
        EXPECT_TRUE(enabled.Has(c)) << c;
    EXPECT_FALSE(editor->EditPaste->isEnabled());
    EXPECT_FALSE(editor->pu_EditPaste->isEnabled());
    EXPECT_FALSE(editor->EditSaveAs->isEnabled());
    // Disabled when the window was designed; their commands never change, so they stay disabled.
    EXPECT_FALSE(editor->EditProperties->isEnabled());
    EXPECT_FALSE(editor->ViewProperties->isEnabled());
    EXPECT_TRUE(editor->EditLoad->isEnabled());
    // Hidden and disabled are kept apart: EditUpdate is both here, while EditPaste is only
    // disabled.
    EXPECT_EQ(editor->HiddenCommands(), (TEditorCommands{ecEditResample, ecViewSubMips, ecEditUpdate}));
    EXPECT_FALSE(editor->EditUpdate->isVisible());
    EXPECT_FALSE(editor->ViewSubMips->menuAction()->isVisible());
    // The title is the item's name, the same 'item' that the close question quotes later in this
    // file.
    EXPECT_EQ(editor->windowTitle(), "item");
    // Menu group 0 holds only the File menu; group 1 holds Edit and View, in that order.
    EXPECT_EQ(editor->MenusOfGroup(0), QList<QMenu*>{editor->FileMenu});
    EXPECT_EQ(editor->MenusOfGroup(1), (QList<QMenu*>{editor->EditMenu, editor->ViewMenu}));
}

// Switching from a mip texture to a picture hides Resample and the level submenu again, while Save
// As stays on for both kinds.
TEST_F(EditorCommands, GraphicKindDecidesTheMipTextureCommands) {
    TfEditorForm* editor = NewEditor(MipMap(64, 64));
    EXPECT_TRUE(editor->EditResample->isVisible());
    EXPECT_TRUE(editor->EditResample->isEnabled());
    EXPECT_TRUE(editor->SubMipItems[2]->isEnabled());
    EXPECT_TRUE(editor->EditSaveAs->isEnabled());
    editor->SetMyGraphic(Picture(8, 8));
    EXPECT_FALSE(editor->EditResample->isVisible());
    EXPECT_FALSE(editor->EditResample->isEnabled());
    EXPECT_FALSE(editor->ViewSubMips->menuAction()->isVisible());
    EXPECT_TRUE(editor->EditSaveAs->isEnabled());
    // The inner try checks the exact message and rethrows, so EXPECT_THROW still sees the
    // Exception; an editor with no graphic throws instead of returning a reference.
    EXPECT_THROW(
        {
            try {
                TfEditorForm* empty = NewEditor();
                empty->GetMyGraphic();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "TfEditorForm.GetMyGraphic called, no internal graphic");
                throw;
            }
        },
        Exception);
}

// Each of the eight rate items sets the zoom to its number, shows it in panel 2, scales the paint
// box and checks only itself; rate 3 on a 40 x 24 picture gives a 120 x 72 box.
TEST_F(EditorCommands, ZoomStepsAndRateItems) {
    TfEditorForm* editor = NewEditor(Picture(40, 24));
    // The fixture's settings start the zoom at 2.
    EXPECT_EQ(editor->Zoom(), 2);
    for (int rate = 1; rate <= 8; ++rate) {
        SCOPED_TRACE(rate);
        QAction* item = editor->ZoomRateItems[static_cast<std::size_t>(rate - 1)];
        EXPECT_EQ(item->shortcut(), QKeySequence(QString("Ctrl+%1").arg(rate)));
        item->trigger();
        EXPECT_EQ(editor->Zoom(), rate);
        EXPECT_EQ(Panel(*editor, 2), QString::number(rate));
        EXPECT_EQ(editor->PaintBox->size(), QSize(40 * rate, 24 * rate));
        for (int other = 1; other <= 8; ++other)
            EXPECT_EQ(editor->ZoomRateItems[static_cast<std::size_t>(other - 1)]->isChecked(), other == rate);
        // Zoom In turns off at the top rate 8 and Zoom Out at the bottom rate 1.
        EXPECT_EQ(editor->ViewZoomIn->isEnabled(), rate < 8);
        EXPECT_EQ(editor->ViewZoomOut->isEnabled(), rate > 1);
    }
    // The loop ends at zoom 8; one step out and one step in walk 8 to 7 and back to 8.
    editor->ViewZoomOutClick();
    EXPECT_EQ(editor->Zoom(), 7);
    editor->ViewZoomInClick();
    EXPECT_EQ(editor->Zoom(), 8);
    // Calling the click handler directly skips the disabled action, so a step past 8 throws and
    // the zoom stays 8.
    EXPECT_THROW(editor->ViewZoomInClick(), Exception);
    EXPECT_EQ(editor->Zoom(), 8);
    // Level items use Shift+Ctrl with the level number, while zoom items use Ctrl with the rate.
    EXPECT_EQ(editor->SubMipItems[0]->shortcut(), QKeySequence("Shift+Ctrl+1"));
    EXPECT_EQ(editor->SubMipItems[3]->shortcut(), QKeySequence("Shift+Ctrl+4"));
}

// A stored zoom of 11 or 0 is applied unchanged: the box becomes 440 x 264 or empty, no rate item
// is checked, and both zoom commands stay enabled.
TEST_F(EditorCommands, StoredZoomOutsideTheRangeIsUsedUnchangedAtFirst) {
    for (std::int32_t stored : {11, 0}) {
        SCOPED_TRACE(stored);
        Settings.Editor().ZoomRate = stored;
        TfEditorForm* editor = NewEditor(Picture(40, 24));
        EXPECT_EQ(editor->PaintBox->size(), QSize(40 * stored, 24 * stored));
        EXPECT_EQ(Panel(*editor, 2), QString::number(stored));
        for (QAction* item : editor->ZoomRateItems)
            EXPECT_FALSE(item->isChecked());
        EXPECT_TRUE(editor->ViewZoomIn->isEnabled());
        EXPECT_TRUE(editor->ViewZoomOut->isEnabled());
        // The step away from the stored rate, in from 11 or out from 0, throws "Illegal Zoom Rate
        // chosen." and the zoom keeps the stored value.
        try {
            if (stored > 8)
                editor->ViewZoomInClick();
            else
                editor->ViewZoomOutClick();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Illegal Zoom Rate chosen.");
        }
        EXPECT_EQ(editor->Zoom(), stored);
    }
}

// Panels 0 and 1 give width and height, and panel 3 gives the kind with " - Modified" or " - Read
// only" appended.
TEST_F(EditorCommands, StatusPanels) {
    TfEditorForm* picture = NewEditor(Picture(40, 24));
    EXPECT_EQ(Panel(*picture, 0), "40");
    EXPECT_EQ(Panel(*picture, 1), "24");
    EXPECT_EQ(Panel(*picture, 3), "Flat graphic");
    // Marking the editor modified also turns Update on.
    picture->SetModified(true);
    EXPECT_EQ(Panel(*picture, 3), "Flat graphic - Modified");
    EXPECT_TRUE(picture->EnabledCommands().Has(ecEditUpdate));

    TfEditorForm* mip = NewEditor(MipMap(64, 32));
    EXPECT_EQ(Panel(*mip, 0), "64") << "the texture's size, not its layout's";
    EXPECT_EQ(Panel(*mip, 1), "32");
    EXPECT_EQ(Panel(*mip, 3), "MipMap texture");

    // Made with TFlatGraphic as the type, this graphic's kind reads "Console graphic".
    TfEditorForm* console = NewEditor(Picture<TFlatGraphic>(16, 8));
    console->SetReadOnly(true);
    EXPECT_EQ(Panel(*console, 3), "Console graphic - Read only");
    // A refresh rebuilds the panels and must keep the read-only suffix.
    console->ViewRefreshClick();
    EXPECT_EQ(Panel(*console, 3), "Console graphic - Read only");
}

// A read-only editor turns off every command that would change its graphic and refuses a new
// graphic, but still copies as graphic; a bitmap copy of this console graphic throws and leaves
// the clipboard as it was.
TEST_F(EditorCommands, ReadOnlyEditor) {
    // A bitmap goes on the clipboard first, so Paste is on before read-only is set.
    Clip.SetAsHandle(CF_BITMAP, ClipboardDataFromBitmap(Picture(4, 4)->GetBitmap()));
    TfEditorForm* editor = NewEditor(Picture<TFlatGraphic>(16, 8, 3));
    editor->UpdatePasteCommand();
    EXPECT_TRUE(editor->EditPaste->isEnabled());
    editor->SetReadOnly(true);
    for (QAction* item : {editor->EditPaste, editor->EditLoad, editor->EditUpdate, editor->EditResample})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    // FormActivate reads the clipboard again, and read-only must still win over the bitmap found
    // there.
    editor->FormActivate();
    EXPECT_FALSE(editor->EditPaste->isEnabled()) << "the clipboard watch keeps Paste off";
    try {
        editor->SetMyGraphic(Picture(8, 8));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TfEditorForm.SetMyGraphic called with assigned graphic and ReadOnly State");
    }
    EXPECT_EQ(editor->GetMyGraphic().GetWidth(), 16);
    editor->CopyGraphicClick();
    EXPECT_TRUE(Clip.HasFormat(CF_FLATGRAPHIC));
    // Kept to show that the failed bitmap copy below does not replace the graphic data.
    const TClipboardData before = Clip.GetAsHandle(CF_FLATGRAPHIC);
    try {
        editor->CopyBitmapClick();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TfEditorForm.ReturnLargestVisibleBitMap error : unknown format!?");
    }
    EXPECT_EQ(Clip.GetAsHandle(CF_FLATGRAPHIC), before);
    EXPECT_FALSE(Clip.HasFormat(CF_BITMAP));
    // Only "Flat Graphic" on the clipboard: nothing an editor can paste.
    TfEditorForm* other = NewEditor(Picture(8, 8));
    EXPECT_FALSE(other->EditPaste->isEnabled());
}

// The tiled view at zoom 2 repeats level 1 three by three; each tile is 64 x 2 = 128 screen
// pixels, so the box is 3 x 128 = 384 square.
TEST_F(EditorCommands, TiledViewOfAMipTexture) {
    Settings.Editor().TileHorizontalCount = 3;
    Settings.Editor().TileVerticalCount = 3;
    TfEditorForm* editor = NewEditor(MipMap(64, 64, 4));
    // Levels 1 and 3 are unchecked first, yet the tiled view below still draws level 1, so tiling
    // does not follow the check marks.
    editor->SubMipItems[0]->trigger();
    editor->SubMipItems[2]->trigger();
    editor->ViewTiledClick();
    EXPECT_TRUE(editor->ViewTiled->isChecked());
    EXPECT_EQ(editor->PaintBox->size(), QSize(384, 384));
    // While tiled, the level items are disabled.
    for (QAction* item : editor->SubMipItems)
        EXPECT_FALSE(item->isEnabled());
    const QImage image = Painted(*editor, QRect(0, 0, 384, 384));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{5, 40}, std::pair{63, 63}}) {
                const QRgb expected = PaletteColour(*Palette, PatternPixel(x, y, 0, 4));
                // Tile (r, c) starts at (c * 128, r * 128) and texture pixel (x, y) covers a 2 x 2
                // block there; tile row 1, column 2, pixel (5, 40) lands at (266, 208).
                EXPECT_EQ(image.pixel(c * 128 + 2 * x, r * 128 + 2 * y), expected) << r << c << x << y;
                // The opposite corner of each block must match too, so no scaling filter blends
                // neighbouring pixels.
                EXPECT_EQ(image.pixel(c * 128 + 2 * x + 1, r * 128 + 2 * y + 1), expected) << "no smoothing";
            }
    // Triggering the checked action turns tiling off and enables the level items again.
    editor->ViewTiled->trigger();
    EXPECT_FALSE(editor->ViewTiled->isChecked());
    for (QAction* item : editor->SubMipItems)
        EXPECT_TRUE(item->isEnabled());
}

// A tile count of zero or less in either direction gives an empty box, and painting fills the area
// with the editor's back colour.
TEST_F(EditorCommands, TileCountsOfZeroOrLessGiveAnEmptyTiledView) {
    for (auto [columns, rows] : {std::pair{0, 3}, std::pair{3, -2}}) {
        Settings.Editor().TileHorizontalCount = columns;
        Settings.Editor().TileVerticalCount = rows;
        TfEditorForm* editor = NewEditor(Picture(16, 16));
        editor->ViewTiledClick();
        EXPECT_TRUE(editor->PaintBox->size().isEmpty());
        // The clip is painted although the box is empty, so pixel (5, 5) can only come from the
        // background.
        const QImage image = Painted(*editor, QRect(0, 0, 40, 40));
        EXPECT_EQ(image.pixel(5, 5), ColorToQColor(editor->BackColor).rgb());
    }
}

// Unchecking a level hides it on the texture itself, shrinks the box, and makes Copy Bitmap take
// the largest level still shown.
TEST_F(EditorCommands, LevelCheckMarksDecideWhatIsDrawnAndCopied) {
    TfEditorForm* editor = NewEditor(MipMap(64, 64, 6));
    // The reference aliases the editor's graphic, so its visibility flags can be read after the
    // menu action.
    auto& mip = dynamic_cast<TMipMapGraphic&>(editor->GetMyGraphic());
    const QSize all = editor->PaintBox->size();
    editor->SubMipItems[0]->trigger();
    EXPECT_FALSE(editor->SubMipItems[0]->isChecked());
    EXPECT_FALSE(mip.GetSubMipVisible(0));
    EXPECT_NE(editor->PaintBox->size(), all);
    editor->CopyBitmapClick();
    const std::unique_ptr<TBitmap> copied = BitmapFromClipboardData(Clip.GetAsHandle(CF_BITMAP));
    EXPECT_EQ(copied->Width(), 32) << "level 2 is the largest one shown";
    // The copied bitmap's pixel is compared with the palette colour cut to its low 24 bits; level
    // index 1 in PatternPixel is the second level.
    EXPECT_EQ(copied->Pixel(3, 1), Palette->GetColor(PatternPixel(3, 1, 1, 6)) & 0xFFFFFF);

    // A new texture takes the window's check marks.
    editor->SetMyGraphic(MipMap(32, 32));
    EXPECT_FALSE(dynamic_cast<TMipMapGraphic&>(editor->GetMyGraphic()).GetSubMipVisible(0));

    // Unchecking levels 2 to 4 as well leaves none shown, so Copy Bitmap throws and the earlier
    // bitmap must stay on the clipboard.
    for (int tag = 1; tag < 4; ++tag)
        editor->SubMipItems[static_cast<std::size_t>(tag)]->trigger();
    const TClipboardData before = Clip.GetAsHandle(CF_BITMAP);
    try {
        editor->CopyBitmapClick();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("no SubMip is shown"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Clip.GetAsHandle(CF_BITMAP), before) << "the clipboard keeps what it had";
}

// At zoom 8 a 512 texture gives a box over 4000 pixels square; painting only a 300 x 200 clip deep
// inside it checks that PaintRegion maps box coordinates back to texture pixels.
TEST_F(EditorCommands, PaintsOnlyTheExposedPartAtZoom8) {
    Settings.Editor().ZoomRate = 8;
    TfEditorForm* editor = NewEditor(MipMap(512, 512, 2));
    // Unchecking levels 2 to 4 leaves level 1 alone in the box.
    editor->SubMipItems[1]->trigger();
    editor->SubMipItems[2]->trigger();
    editor->SubMipItems[3]->trigger();
    // Level 1 alone: one pixel of margin, then 512 texture pixels of 8 screen pixels each.
    EXPECT_EQ(editor->PaintBox->size(), QSize(514 * 8, 514 * 8));
    const QRect clip(2000, 3000, 300, 200);
    const QImage image = Painted(*editor, clip);
    for (auto [x, y] :
         {std::pair{2000, 3000}, std::pair{2007, 3007}, std::pair{2299, 3199}, std::pair{2150, 3111}}) {
        // Taking away the 8 screen pixels of the one-pixel margin and dividing by the zoom gives
        // the texture pixel; (2150, 3111) maps to (267, 387).
        const int tx = (x - 8) / 8;
        const int ty = (y - 8) / 8;
        EXPECT_EQ(image.pixel(x - clip.left(), y - clip.top()),
                  PaletteColour(*Palette, PatternPixel(tx, ty, 0, 2)))
            << x << "," << y;
    }
}

// Handed the palette it holds the last reference to (it has no graphic yet), an editor keeps it and hands it
// to the graphic it is given next; the sanitizer build sees a use after free otherwise.
TEST_F(EditorCommands, HandedItsOwnPaletteAgainKeepsIt) {
    // The editor has no graphic yet, so once the inner scope ends it holds the only reference to
    // the palette it was handed.
    TfEditorForm* editor = NewEditor();
    {
        TPaletteRef own = TPaletteRef::Create();
        own->SetDefaultEntries();
        editor->SetPalette(own.Get());
    }
    TMy256Palette* held = editor->Palette();
    // Handing the editor the very pointer it already holds is the case under test; it must still
    // return that pointer afterwards.
    editor->SetPalette(held);
    ASSERT_EQ(editor->Palette(), held);
    // Reading an entry set by SetDefaultEntries shows the palette memory is still alive after the
    // second SetPalette.
    EXPECT_EQ(held->Entries()[9].peBlue, 246);
    editor->SetMyGraphic(MipMap(16, 16));
    // The next graphic is given that same palette.
    EXPECT_EQ(editor->GetMyGraphic().GetPalette256(), held);
}

// Empty fixture subclass for paste tests; the clipboard is set through Clip and dialogs are
// scripted through Dialogs.
class EditorPaste : public EditorFixture {};

// While the editor is the active one, a change of the clipboard (a picture copied in another program) decides
// Paste at once.
TEST_F(EditorPaste, PasteFollowsTheClipboardWhileActive) {
    TfEditorForm* editor = NewEditor(MipMap(32, 32, 1));
    editor->FormActivate();
    EXPECT_FALSE(editor->EditPaste->isEnabled());
    // Clip.Assign puts the graphic on the clipboard, and setting the system clipboard text
    // afterwards raises the change that the active editor reacts to.
    Clip.Assign(*Picture(8, 8, 3));
    QGuiApplication::clipboard()->setText("copied elsewhere");
    EXPECT_TRUE(editor->EditPaste->isEnabled());
    // Clearing and signalling again turns Paste back off.
    Clip.Clear();
    QGuiApplication::clipboard()->setText("copied again");
    EXPECT_FALSE(editor->EditPaste->isEnabled());
}

// With nothing pasteable Paste throws and changes nothing; with two formats the mip texture wins;
// a picture into a picture editor needs no dialog.
TEST_F(EditorPaste, ClipboardFormats) {
    TfEditorForm* editor = NewEditor(MipMap(32, 32, 1));
    try {
        editor->EditPasteClick();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TfEditorForm.EditPasteClick error : can't handle Clipboardformat.");
    }
    EXPECT_FALSE(editor->Modified());

    // A mip texture and a bitmap at once: the mip texture is pasted, without a dialog.
    std::unique_ptr<TMipMapGraphic> other = MipMap(16, 16, 7);
    // The copied texture shares the editor's palette, so its indices compare unchanged.
    other->SetPalette256(Palette);
    Clip.Assign(*other);
    Clip.SetAsHandle(CF_BITMAP, ClipboardDataFromBitmap(Picture(4, 4)->GetBitmap()));
    // FormActivate reads the clipboard formats again, turning Paste on.
    editor->FormActivate();
    EXPECT_TRUE(editor->EditPaste->isEnabled());
    editor->EditPasteClick();
    EXPECT_TRUE(editor->Modified());
    EXPECT_TRUE(editor->EnabledCommands().Has(ecEditUpdate));
    // Level 1 now holds the 16 x 16 pattern, so the clipboard texture replaced the editor's 32 x
    // 32 one and the 4 x 4 bitmap was ignored.
    EXPECT_EQ(PixelsOf(editor->GetMyGraphic(), 0), PatternPixels(16, 16, 0, 7));

    // A picture into a picture editor replaces it without a dialog.
    TfEditorForm* picture = NewEditor(Picture(40, 24));
    Clip.Assign(*Picture(8, 4, 3));
    picture->EditPasteClick();
    EXPECT_EQ(PixelsOf(picture->GetMyGraphic()), PatternPixels(8, 4, 0, 3));
    EXPECT_TRUE(picture->Modified());
}

// A mip texture into a picture editor opens a choice dialog; rejecting it leaves the picture's
// pixels and the modified flag as they were.
TEST_F(EditorPaste, CancelledChoiceKeepsTheEditor) {
    TfEditorForm* editor = NewEditor(Picture(40, 24, 1));
    Clip.Assign(*MipMap(16, 16));
    // The scripted dialog returns Rejected without touching any control.
    Dialogs.Dialogs.push_back([](QDialog&) { return QDialog::Rejected; });
    editor->EditPasteClick();
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(PixelsOf(editor->GetMyGraphic()), PatternPixels(40, 24, 0, 1));
}

class EditorRoundTrip : public EditorFixture {};

// A mip texture's level 3 reaches a picture editor both ways: copied as bitmap with levels 1 and 2 hidden,
// and copied as graphic and then taken through "Create Flat graphic from..." with submip 3.
TEST_F(EditorRoundTrip, MipTextureLevelIntoAPictureEditor) {
    // Level 3 of a 64 x 32 texture is 16 x 8, and its expected bytes use level index 2.
    TfEditorForm* source = NewEditor(MipMap(64, 32, 8));
    const TBytes level3 = PatternPixels(16, 8, 2, 8);

    TfEditorForm* viaGraphic = NewEditor(Picture(40, 24));
    source->CopyGraphicClick();
    // The handler picks Create Flat and the third level button, index 2, then accepts.
    Dialogs.Dialogs.push_back([](QDialog& D) {
        auto& dialog = dynamic_cast<TFormMipMapIntoFlat&>(D);
        dialog.rb_CreateFlat->click();
        dialog.rb_submip[2]->click();
        return QDialog::Accepted;
    });
    viaGraphic->EditPasteClick();
    EXPECT_EQ(viaGraphic->GetMyGraphic().GetWidth(), 16);
    EXPECT_EQ(viaGraphic->GetMyGraphic().GetHeight(), 8);
    EXPECT_EQ(PixelsOf(viaGraphic->GetMyGraphic()), level3);

    // Unchecking levels 1 and 2 makes level 3 the largest one shown, so the bitmap copy is 16 x 8.
    source->SubMipItems[0]->trigger();
    source->SubMipItems[1]->trigger();
    source->CopyBitmapClick();
    TfEditorForm* viaBitmap = NewEditor(Picture(40, 24));
    // No dialog is scripted: a bitmap pasted into a picture editor replaces it directly, and its
    // pixels must come back as the same palette indices.
    viaBitmap->EditPasteClick();
    EXPECT_EQ(viaBitmap->GetMyGraphic().GetWidth(), 16);
    EXPECT_EQ(viaBitmap->GetMyGraphic().GetHeight(), 8);
    EXPECT_EQ(PixelsOf(viaBitmap->GetMyGraphic()), level3);
}

// Adds a main data module, published as the global MainDataModule for the life of each test, and a
// temporary directory for files.
class EditorFiles : public EditorFixture {
protected:
    EditorFiles() { MainDataModule = &FModule; }
    // Cleared in the destructor body, before FModule is destroyed, so the global pointer never
    // outlives the module.
    ~EditorFiles() override { MainDataModule = nullptr; }

    // Pastes a 64 x 48 picture into the editor's mip texture as level Level (1 to 4) of a new texture.
    void PasteAsLevelOfANewTexture(TfEditorForm& Editor, int Level) {
        // The picture uses pattern seed 9, which the resample test rebuilds as its expected level.
        Clip.Assign(*Picture(64, 48, 9));
        Dialogs.Dialogs.push_back([Level](QDialog& D) {
            auto& dialog = dynamic_cast<TFormPasteFlatIntoMipMap&>(D);
            dialog.rb_CreateMipMap->click();
            // Level counts from 1 while the radio buttons count from 0.
            dialog.rb_submip[static_cast<std::size_t>(Level - 1)]->click();
            return int(QDialog::Accepted);
        });
        Editor.EditPasteClick();
    }

    TTempDir Dir;

private:
    TMainDataModule FModule;
};

// A true-colour .bmp loaded into a mip texture editor and pasted into submip 1: level 1 takes, for every
// pixel, the nearest colour of the palette.
TEST_F(EditorFiles, TrueColourBitmapIntoSubmip1) {
    // Each pixel's index is x * 7 + y * 3 cut to a byte; (31, 15) gives 217 + 45 = 262, stored as
    // 6.
    QImage image(32, 16, QImage::Format_RGB888);
    TBytes expected;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const auto index = static_cast<std::uint8_t>(x * 7 + y * 3);
            const std::array<std::uint8_t, 3> c = DistinctColour(index);
            // A little off the palette colour, so the nearest one has to be found.
            image.setPixel(x, y, qRgb(c[0] ^ 1, c[1], c[2]));
            expected.push_back(index);
        }
    const std::string path = Dir.File("shot.bmp");
    ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP"));

    TfEditorForm* editor = NewEditor(MipMap(32, 16, 1));
    // Kept to show that pasting into submip 1 edits this texture in place instead of replacing it.
    auto* texture = &editor->GetMyGraphic();
    // The file dialog is answered with the saved path, and the paste dialog that follows with
    // Paste into submip1.
    Dialogs.FileNames.push_back(TScriptedDialogs::Choose(QString::fromStdString(path)));
    Dialogs.Dialogs.push_back([](QDialog& D) {
        auto& dialog = dynamic_cast<TFormPasteFlatIntoMipMap&>(D);
        EXPECT_EQ(dialog.rb_PasteInto->text(), "Paste into submip1");
        dialog.rb_PasteInto->click();
        return QDialog::Accepted;
    });
    editor->EditLoadClick();
    EXPECT_EQ(&editor->GetMyGraphic(), texture);
    EXPECT_EQ(PixelsOf(*texture, 0), expected);
    EXPECT_EQ(PixelsOf(*texture, 1), PatternPixels(16, 8, 1, 1)) << "the other levels stay";
    EXPECT_TRUE(editor->Modified());
}

// A loaded bitmap whose size cannot make a texture with it as the chosen level says why and leaves the editor
// as it was; "Bitmap loaded from file" is shown only when the texture was made.
TEST_F(EditorFiles, LoadAsALevelItsSizeCannotMakeSaysWhy) {
    // Each case loads the same 100 x 80 bitmap as a given level of a new texture.
    struct TCase {
        int Level;
        const char* Message; // null: the texture is made, twice the picture's size at level 2
    };
    const TCase cases[] = {
        {1, "Can not create a MipMap with this picture as submip 1.\n\rAs submip 1 the picture's width and "
            "height must be multiples of 8, such as 96 x 80 or 104 x 80; this picture is 100 x 80."},
        {2, nullptr},
    };
    const QString bmp = QString::fromStdString(Dir.File("wide.bmp"));
    QImage image(100, 80, QImage::Format_RGB888);
    // One colour is enough, since only the size decides the outcome.
    image.fill(qRgb(1, 254, 7));
    ASSERT_TRUE(image.save(bmp, "BMP"));
    // A main form is made so its hint text shows whether the load reported success.
    TMainForm main;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Level);
        Dialogs.Messages.clear();
        // The hint is reset each round, so success text left over from an earlier case cannot pass
        // a refused one.
        main.ShowStatus("before");
        TfEditorForm* editor = NewEditor(MipMap(64, 64, 1));
        auto* before = &editor->GetMyGraphic();
        Dialogs.FileNames.push_back(TScriptedDialogs::Choose(bmp));
        Dialogs.Dialogs.push_back([&c](QDialog& D) {
            auto& dialog = dynamic_cast<TFormPasteFlatIntoMipMap&>(D);
            dialog.rb_CreateMipMap->click();
            dialog.rb_submip[static_cast<std::size_t>(c.Level - 1)]->click();
            return QDialog::Accepted;
        });
        editor->EditLoadClick();
        // A size refusal goes through Messages, not Errors.
        EXPECT_TRUE(Dialogs.Errors.isEmpty());
        if (c.Message) {
            EXPECT_EQ(Dialogs.Messages, QStringList{c.Message});
            EXPECT_EQ(&editor->GetMyGraphic(), before);
            EXPECT_EQ(PixelsOf(editor->GetMyGraphic(), 0), PatternPixels(64, 64, 0, 1));
            EXPECT_FALSE(editor->Modified());
            EXPECT_EQ(main.HintText(), "before");
        } else {
            EXPECT_TRUE(Dialogs.Messages.isEmpty());
            auto* made = dynamic_cast<TMipMapGraphic*>(&editor->GetMyGraphic());
            ASSERT_NE(made, nullptr);
            // As level 2, the 100 x 80 picture gives a 200 x 160 level 1.
            EXPECT_EQ(made->GetFlat(0).GetWidth(), 200);
            EXPECT_EQ(made->GetFlat(0).GetHeight(), 160);
            EXPECT_TRUE(editor->Modified());
            EXPECT_EQ(main.HintText(), "Bitmap loaded from file");
        }
    }
}

// One case of the loaded-bitmap drawing test.
struct TLoadedBitmapCase {
    const char* Title;
    bool IntoTexture; // pasted into submip 1 of a texture, else replacing a picture
    bool Discard;     // the DiscardBitmapOnPaste setting
};

// After Load of a true-colour .bmp the editor draws, by default, the palette colours that Update stores, as
// after a Paste; with DiscardBitmapOnPaste off it draws the bitmap as it came.
TEST_F(EditorFiles, LoadedBitmapIsDrawnInPaletteColoursAsAfterAPaste) {
    // All four pairs of target and setting.
    const TLoadedBitmapCase cases[] = {
        {"picture, setting on", false, true},
        {"picture, setting off", false, false},
        {"texture's submip 1, setting on", true, true},
        {"texture's submip 1, setting off", true, false},
    };
    QImage image(16, 8, QImage::Format_RGB888);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // x * 9 + y * 5 differs for each pixel of the 16 x 8 image and is at most 170, so
            // every pixel has its own colour.
            const std::array<std::uint8_t, 3> c = DistinctColour(x * 9 + y * 5);
            // off every palette colour, so the bitmap's own colours and the stored ones differ
            image.setPixel(x, y, qRgb(c[0] ^ 1, c[1], c[2]));
        }
    const QString bmp = QString::fromStdString(Dir.File("photo.bmp"));
    ASSERT_TRUE(image.save(bmp, "BMP"));
    for (const TLoadedBitmapCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Set before the load that it governs.
        Settings.Main().DiscardBitmapOnPaste = c.Discard;
        TfEditorForm* editor = c.IntoTexture ? NewEditor(MipMap(16, 8, 1)) : NewEditor(Picture(8, 8));
        Dialogs.FileNames.push_back(TScriptedDialogs::Choose(bmp));
        if (c.IntoTexture)
            Dialogs.Dialogs.push_back([](QDialog& D) {
                dynamic_cast<TFormPasteFlatIntoMipMap&>(D).rb_PasteInto->click();
                return QDialog::Accepted;
            });
        editor->EditLoadClick();
        EXPECT_TRUE(editor->Modified());
        auto* texture = dynamic_cast<TMipMapGraphic*>(&editor->GetMyGraphic());
        // For a texture the level drawn is level 1; for a picture it is the graphic itself.
        TFlatGraphic& shown =
            texture ? texture->GetFlat(0) : dynamic_cast<TFlatGraphic&>(editor->GetMyGraphic());
        const TBytes stored = PixelsOf(shown);
        const TBitmap& drawn = shown.GetBitmap();
        // A wrong size would make the pixel loop read out of range, so the case is reported and
        // skipped.
        if (drawn.Width() != 16 || drawn.Height() != 8 || stored.size() != 16 * 8) {
            ADD_FAILURE() << "drawn " << drawn.Width() << " x " << drawn.Height();
            continue;
        }
        int wrong = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb own = image.pixel(x, y);
                // With the setting on, the wanted colour is the palette colour of the stored
                // index; off, it is the file's own colour, one step off the palette in red.
                const TColor want = c.Discard
                                        ? Palette->GetColor(stored[static_cast<std::size_t>(y * 16 + x)])
                                        : RGB(qRed(own), qGreen(own), qBlue(own));
                wrong += (drawn.Pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF);
            }
        EXPECT_EQ(wrong, 0) << "pixels drawn in other colours";
    }
}

// A cancelled file dialog changes nothing, a picture record loads, and the same file chosen as a
// raw palette is refused while the picture stays.
TEST_F(EditorFiles, LoadReplacesPictureAndRefusesPalettes) {
    const std::string lmp = Dir.File("wall.lmp");
    const TBytes record = PictureRecord(8, 8, 4);
    WriteFileBytes(lmp, std::string(record.begin(), record.end()));
    TfEditorForm* editor = NewEditor(Picture(40, 24));

    // A handler that returns false answers the file dialog as cancelled.
    Dialogs.FileNames.push_back([](const TFileNameRequest&, TFileNameAnswer&) { return false; });
    editor->EditLoadClick();
    EXPECT_FALSE(editor->Modified());

    Dialogs.FileNames.push_back(TScriptedDialogs::Choose(QString::fromStdString(lmp), 3));
    editor->EditLoadClick();
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(PixelsOf(editor->GetMyGraphic()), PatternPixels(8, 8, 0, 4));

    // The same file read as a raw palette is refused; the picture stays.
    std::string raw(768, '\x10');
    // 768 bytes, three for each of 256 colours.
    WriteFileBytes(lmp, raw);
    Dialogs.FileNames.push_back(TScriptedDialogs::Choose(QString::fromStdString(lmp), 6));
    try {
        editor->EditLoadClick();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "TfEditorForm.EditLoadClick error : A palette item can not be loaded into an editor "
                  "window");
    }
    EXPECT_EQ(PixelsOf(editor->GetMyGraphic()), PatternPixels(8, 8, 0, 4));
}

// For each answer to the save question, checks whether the editor closes and whether a file is
// written: Cancel keeps it open, No closes without saving, Yes saves and closes unless Save As is
// cancelled.
TEST_F(EditorFiles, CloseQuestionWithoutABrowser) {
    struct TCase {
        const char* Name;
        QMessageBox::StandardButton Answer;
        bool SaveChosen; // the Save As dialog gives a file
        bool Closes;
    };
    const TCase cases[] = {
        {"Cancel", QMessageBox::Cancel, false, false},
        {"No", QMessageBox::No, false, true},
        {"YesSaved", QMessageBox::Yes, true, true},
        {"YesSaveCancelled", QMessageBox::Yes, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // QPointer turns null when the editor is deleted, which is how a close is seen.
        QPointer<TfEditorForm> editor = NewEditor(Picture(8, 8, 1));
        // Asked before any change, the close query passes without a question.
        EXPECT_TRUE(editor->FormCloseQuery()) << "an editor that is not modified asks nothing";
        editor->SetModified(true);
        Dialogs.Questions.clear();
        Dialogs.Answers.push_back(c.Answer);
        const std::string target = Dir.File(std::string(c.Name) + ".lmp");
        if (c.Answer == QMessageBox::Yes) {
            if (c.SaveChosen)
                Dialogs.FileNames.push_back(TScriptedDialogs::Choose(QString::fromStdString(target)));
            else
                Dialogs.FileNames.push_back([](const TFileNameRequest&, TFileNameAnswer&) { return false; });
        }
        editor->close();
        // Runs the pending deferred deletes, so a closed editor is gone before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Dialogs.Questions, QStringList{"Save changes to 'item'?"});
        EXPECT_EQ(editor.isNull(), c.Closes);
        EXPECT_EQ(std::filesystem::exists(target), c.SaveChosen);
        // An editor left open is marked unmodified, so closing it later asks nothing.
        if (editor) editor->SetModified(false);
    }
}

// Cancel at the question leaves level 2 untouched; OK rebuilds level 2 from level 1 by taking
// every second pixel, so level 2 pixel (3, 5) is level 1 pixel (6, 10).
TEST_F(EditorFiles, ResampleAsksFirst) {
    TfEditorForm* editor = NewEditor(MipMap(16, 16, 3));
    Dialogs.Answers.push_back(QMessageBox::Cancel);
    editor->EditResampleClick();
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(PixelsOf(editor->GetMyGraphic(), 1), PatternPixels(8, 8, 1, 3));
    Dialogs.Answers.push_back(QMessageBox::Ok);
    editor->EditResampleClick();
    EXPECT_EQ(Dialogs.Questions.last(),
              "Are you sure you want to resample this MipMap, using submip1 as the source?");
    EXPECT_TRUE(editor->Modified());
    TBytes topLeft;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            topLeft.push_back(PatternPixel(2 * x, 2 * y, 0, 3));
    EXPECT_EQ(PixelsOf(editor->GetMyGraphic(), 1), topLeft);
}

// A texture made around a pasted picture, taller than the window, is shown from its top-left corner.
TEST_F(EditorFiles, TextureMadeTallerThanTheWindowShowsItsTop) {
    // As level 4, the 64 x 48 picture makes a 512 x 384 texture, taller than the 250 pixel window.
    TfEditorForm* editor = NewEditor(MipMap(64, 64, 1));
    editor->resize(300, 250);
    editor->show();
    QApplication::processEvents();
    PasteAsLevelOfANewTexture(*editor, 4);
    QApplication::processEvents();
    ASSERT_EQ(editor->GetMyGraphic().GetHeight() > 250, true);
    // A positive maximum shows the box scrolls; both values at 0 show its top-left corner.
    EXPECT_GT(editor->ScrollBox1->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(editor->ScrollBox1->verticalScrollBar()->value(), 0);
    EXPECT_EQ(editor->ScrollBox1->horizontalScrollBar()->value(), 0);
}

// A 64 x 48 picture pasted into a 64 x 64 texture's editor as submip 2 of a new 128 x 96 texture, whose level
// 1 is blank: Resample makes the smaller levels from the picture and leaves the picture and the blank level
// be.
TEST_F(EditorFiles, ResampleOfATextureMadeAroundAPastedPictureKeepsThePicture) {
    TfEditorForm* editor = NewEditor(MipMap(64, 64, 1));
    PasteAsLevelOfANewTexture(*editor, 2);
    auto* mip = dynamic_cast<TMipMapGraphic*>(&editor->GetMyGraphic());
    ASSERT_NE(mip, nullptr);
    ASSERT_EQ(mip->GetFlat(0).GetWidth(), 128);
    ASSERT_EQ(mip->GetFlat(0).GetHeight(), 96);
    // Level 1 has no pixel data: it is the blank level that resample must leave blank.
    ASSERT_EQ(mip->GetFlat(0).PixelData(), nullptr);

    Dialogs.Answers.push_back(QMessageBox::Ok);
    editor->EditResampleClick();
    EXPECT_EQ(Dialogs.Questions.last().toStdString(),
              "Are you sure you want to resample this MipMap, using submip2 as the source?");
    const TBytes picture = PatternPixels(64, 48, 0, 9);
    // Samples the picture at every Step-th row and column, the level expected after halving once
    // for Step 2 and twice for Step 4.
    const auto everyNth = [&picture](int Step) {
        TBytes kept;
        for (int y = 0; y < 48; y += Step)
            for (int x = 0; x < 64; x += Step)
                kept.push_back(picture[static_cast<std::size_t>(y * 64 + x)]);
        return kept;
    };
    EXPECT_EQ(mip->GetFlat(0).PixelData(), nullptr);
    // Level 2 stays the pasted picture, and levels 3 and 4 are made from it.
    EXPECT_EQ(PixelsOf(*mip, 1), picture);
    EXPECT_EQ(PixelsOf(*mip, 2), everyNth(2));
    EXPECT_EQ(PixelsOf(*mip, 3), everyNth(4));
    // what an Update hands the library: the picture as level 2 of the record
    TMemoryStream record;
    mip->SaveToStream(record);
    const std::span<const std::uint8_t> bytes = record.Bytes();
    ASSERT_GE(bytes.size(), 32u);
    // Reads a little-endian 32-bit value at byte 28 of the record as the start of the picture's
    // bytes; only the top byte is widened first, since a promoted int shifted left by 24 could
    // overflow into its sign bit.
    const std::uint32_t offset =
        bytes[28] | bytes[29] << 8 | bytes[30] << 16 | static_cast<std::uint32_t>(bytes[31]) << 24;
    // Keeps the slice below inside the record.
    ASSERT_LE(offset + picture.size(), bytes.size());
    EXPECT_EQ(TBytes(bytes.begin() + offset, bytes.begin() + offset + picture.size()), picture);
}

// One case of the foreign palette paste test.
struct TForeignPaletteCase {
    const char* Title;
    bool IntoPicture; // a picture's editor and "Create Flat graphic from...", else a mip texture's editor
};

// Flattens a palette into red, green and blue bytes for each entry, so two palettes compare as
// byte vectors.
TBytes ColoursOf(const TMy256Palette& Palette) {
    TBytes rgb;
    for (const TPaletteEntry& e : Palette.Entries())
        rgb.insert(rgb.end(), {e.peRed, e.peGreen, e.peBlue});
    return rgb;
}

// A texture copied with another palette (a second tamsel drawing with other colours) and pasted into an
// editor keeps its pixels and leaves the palette that the editor shares with every window as it was, so that
// a true-colour picture loaded afterwards maps to the right indices.
TEST_F(EditorFiles, PasteOfATextureWithAnotherPaletteLeavesTheSharedPaletteAlone) {
    const TForeignPaletteCase cases[] = {
        {"into a mip texture's editor", false},
        {"into a picture's editor, Create Flat graphic from submip 1", true},
    };
    QImage image(16, 16, QImage::Format_RGB888);
    TBytes expected;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // y * 16 + x covers 0 to 255 once over 16 x 16, and each pixel takes that exact
            // colour, so loading it maps back to those indices only if the shared palette is
            // unchanged.
            const auto index = static_cast<std::uint8_t>(y * 16 + x);
            const std::array<std::uint8_t, 3> c = DistinctColour(index);
            image.setPixel(x, y, qRgb(c[0], c[1], c[2]));
            expected.push_back(index);
        }
    const QString bmp = QString::fromStdString(Dir.File("exact.bmp"));
    ASSERT_TRUE(image.save(bmp, "BMP"));
    // Snapshot of the shared palette, compared after each paste.
    const TBytes shared = ColoursOf(*Palette);
    for (const TForeignPaletteCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // A palette with the colour order reversed, given only to the copied texture.
        TPaletteRef inverted =
            TPaletteRef::Adopt(graphic_test::NewPalette([](int i) { return DistinctColour(255 - i); }));
        std::unique_ptr<TMipMapGraphic> copied = MipMap(16, 16, 7);
        copied->SetPalette256(inverted.Get());
        Clip.Assign(*copied);

        TfEditorForm* editor = c.IntoPicture ? NewEditor(Picture(40, 24)) : NewEditor(MipMap(32, 32, 1));
        if (c.IntoPicture)
            Dialogs.Dialogs.push_back([](QDialog& D) {
                auto& dialog = dynamic_cast<TFormMipMapIntoFlat&>(D);
                dialog.rb_CreateFlat->click();
                dialog.rb_submip[0]->click();
                return QDialog::Accepted;
            });
        editor->EditPasteClick();
        ASSERT_TRUE(editor->Modified());
        EXPECT_EQ(PixelsOf(editor->GetMyGraphic()), PatternPixels(16, 16, 0, 7));
        // The pasted graphic takes the editor's shared palette, not the copied one, and the shared
        // colours stay as they were.
        EXPECT_EQ(editor->GetMyGraphic().GetPalette256(), Palette);
        EXPECT_EQ(ColoursOf(*Palette), shared);

        // A fresh picture editor loads the exact-colour bitmap; its indices match only if the
        // shared palette kept its colours.
        TfEditorForm* loader = NewEditor(Picture(8, 8));
        Dialogs.FileNames.push_back(TScriptedDialogs::Choose(bmp));
        loader->EditLoadClick();
        EXPECT_EQ(PixelsOf(loader->GetMyGraphic()), expected);
    }
}

} // namespace
