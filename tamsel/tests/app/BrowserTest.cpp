/*
 * Tests the library browser window: which commands a library's capabilities and focused item
 * enable, how FitRect sizes and centres thumbnails in a grid of cells, thumbnail caching and
 * palette changes, wheel scrolling, the palette-item offer driven by settings, the console-picture
 * size dialog, and the refusal of bad or second libraries. Fixture helpers such as Open, New,
 * Select, Enabled, WadOf, Picture and RawPalette build windows and libraries, while Dialogs
 * scripts message-box answers and dialog handlers. Tests that need odd settings swap the global
 * SettingsRegistry and BrowserProperties pointers around construction and restore them before
 * asserting.
 */
#include "BrowserTestSupport.h"

#include "app/GuessConsolePicSizeForm.h"
#include "app/PropertiesUnit.h"
#include "library/DefaultGraphic.h"
#include "platform/Geometry.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace browser_test;

namespace {

// Adds nothing to TBrowserFixture; it only groups the display tests under one name.
class BrowserDisplay : public TBrowserFixture {};

// The commands of an attached library with nothing focused, by library class.
TEST_F(BrowserDisplay, CommandsFollowTheLibraryCapabilities) {
    {
        SCOPED_TRACE("new empty WAD2 library");
        // The WAD class leaves no command unavailable, so each command disabled below is off only
        // because the library is empty and nothing is focused.
        TFormBrowser* b = Open(std::make_unique<TQuickWadFile>());
        EXPECT_EQ(b->UnavailableCommands(), 0u);
        // Panel 0 holds the entry count; panel 1 stays empty here.
        EXPECT_EQ(b->PanelText(0), "0");
        EXPECT_EQ(b->PanelText(1), "");
        EXPECT_FALSE(b->Modified());
        for (TBrowserCommand c : {bcFileSave, bcEditCut, bcEditCopy, bcEditDelete, bcEditRename, bcEditSaveAs,
                                  bcEditViewDetailed, bcEditPaste})
            EXPECT_FALSE(Enabled(*b, c)) << c;
        for (TBrowserCommand c :
             {bcFileSaveAs, bcFileClose, bcEditNew, bcEditLoad, bcAcceptDrop, bcEditImport})
            EXPECT_TRUE(Enabled(*b, c)) << c;
        // Even an empty library gets a 1 x 1 grid, but SelectCell refuses that cell because no
        // item sits in it.
        EXPECT_EQ(b->Grid()->ColCount(), 1);
        EXPECT_EQ(b->Grid()->RowCount(), 1);
        EXPECT_TRUE(b->Grid()->isVisible());
        EXPECT_FALSE(b->Grid()->SelectCell(0, 0));
    }
    {
        SCOPED_TRACE("a new browser before any library");
        // New builds a window without calling SetLibFile, so no grid content and no caption file
        // name exist yet.
        TFormBrowser* b = New();
        // shown, the command state leaves the two menus: the item commands wait for a focused item
        EXPECT_EQ(b->EnabledCommands() & 0x1FFFEu,
                  BrowserCommand(bcFileMenu) | BrowserCommand(bcEditEntryMenu));
        // The grid only becomes visible once a library is attached, and the caption falls back to
        // Unnamed.wad.
        EXPECT_FALSE(b->Grid()->isVisible());
        EXPECT_EQ(b->windowTitle(), "Unnamed.wad");
    }
}

TEST_F(BrowserDisplay, CapabilityMasks) {
    struct TCase {
        TLibFileCapabilities Caps;
        TBrowserCommands Unavailable;
    };
    // The expected masks are taken as given; the last two rows differ only by lfcSaveAs, and the
    // second mask is smaller, so adding a capability removes commands from the unavailable set.
    const TCase cases[] = {
        {TQuickWadFile::ClassCapabilities, 0},
        {TQuickBspFile::ClassCapabilities, 0x1EB40},
        {lfcDirectory | lfcGetStream, 0x1EF5C},
        {lfcDirectory | lfcGetStream | lfcSaveAs, 0x1EF48},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caps);
        // The unavailable set is the initial set with every command granted by the capabilities
        // cleared.
        EXPECT_EQ(kInitialUnavailableCommands & ~CommandsOfCapabilities(c.Caps), c.Unavailable);
    }
}

TEST_F(BrowserDisplay, LqDevShowsEveryTextureAndItsSize) {
    BROWSER_SAMPLE_OR_SKIP(path, "lq_dev.wad");
    auto lib = std::make_unique<TQuickWadFile>();
    lib->LoadFromFile(path);
    // The count is read before std::move, since lib is null once the browser owns the library.
    const std::size_t count = lib->GetIdList()->Count();
    TFormBrowser* b = Open(std::move(lib));
    ASSERT_EQ(b->Graphics()->Count(), count);
    EXPECT_EQ(b->PanelText(0), QString::number(count));
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ((*b->Graphics())[i]->ClassName(), "TMipMapGraphic") << (*b->EntryInfos())[i]->Id;
    Select(*b, 0);
    // The static_cast is sound because the loop above asserted every graphic is a TMipMapGraphic.
    auto* mip = static_cast<TMipMapGraphic*>(b->FocusedGraphic());
    EXPECT_EQ(
        b->PanelText(2),
        QString("MipMap texture (%1,%2)").arg(mip->GetFlat(0).GetWidth()).arg(mip->GetFlat(0).GetHeight()));
    for (TBrowserCommand c :
         {bcEditCut, bcEditCopy, bcEditDelete, bcEditRename, bcEditSaveAs, bcEditViewDetailed})
        EXPECT_TRUE(Enabled(*b, c)) << c;
    // Save stays off because nothing has been modified yet.
    EXPECT_FALSE(Enabled(*b, bcFileSave));
}

// The thumbnail of a texture is its level 0 in the palette's colours, fitted into the box and centred.
TEST_F(BrowserDisplay, ThumbnailShowsLevelZeroInPaletteColours) {
    // Level 0 pixels of this texture start at byte 40, so indices 0..255 fill the 16 x 16 level
    // row by row and pixel i sits at column i % 16, row i / 16.
    TBytes pixels = libfile_test::MipTexture("grid", 16, 16);
    for (std::size_t i = 0; i < 256; ++i)
        pixels[40 + i] = static_cast<std::uint8_t>(i);
    TFormBrowser* b = Open(WadOf({{"grid", 'D', pixels}}));
    QImage shot = b->Grid()->viewport()->grab().toImage();
    // a 16 x 16 texture plus a pixel of spacing each side is 18 wide: 3 times at most, 54 x 54 in the
    // 128 x 128 box, whose origin is the cell's plus 2
    TRect r{2, 2, 130, 130};
    FitRect(r, 18, 18, true, 3);
    ASSERT_EQ(r.Right - r.Left, 54);
    const int px = r.Left + 3; // the spacing, 3 times enlarged
    const int py = r.Top + 3;
    for (int i : {0, 17, 100, 255}) {
        SCOPED_TRACE(i);
        const TColor c = Palette->GetColor(static_cast<std::uint8_t>(i));
        // Each texel is a 3 x 3 block; +1 samples its centre, away from neighbouring blocks.
        // Example: i = 17 is column 1, row 1, so it reads (px + 4, py + 4).
        const QColor shown = shot.pixelColor(px + (i % 16) * 3 + 1, py + (i / 16) * 3 + 1);
        EXPECT_EQ(shown, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
    // another palette shows at once
    TPaletteRef other = TPaletteRef::Create();
    TMemoryStream raw(RawPalette(77));
    other->LoadFromStream(raw);
    b->SetPalette(other.Get());
    shot = b->Grid()->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(px + 5 * 3 + 1, py + 1), QColor(5, 250, 77));
}

TEST_F(BrowserDisplay, LqGfxPicturesAndBrokenConchars) {
    BROWSER_SAMPLE_OR_SKIP(path, "lq_gfx.wad");
    auto lib = std::make_unique<TQuickWadFile>();
    lib->LoadFromFile(path);
    TFormBrowser* b = Open(std::move(lib));
    // A negative index means the entry was not found, hence the ASSERT_GE checks before using them
    // as indices.
    const int conchars = b->IndexOfEntry("CONCHARS");
    const int disc = b->IndexOfEntry("DISC");
    ASSERT_GE(conchars, 0);
    ASSERT_GE(disc, 0);
    // CONCHARS cannot be read as a picture and gets a TBrokenGraphic; every other entry of this
    // sample is a TFlatSizeGraphic.
    EXPECT_EQ((*b->Graphics())[static_cast<std::size_t>(conchars)]->ClassName(), "TBrokenGraphic");
    for (std::size_t i = 0; i < b->Graphics()->Count(); ++i) {
        if (static_cast<int>(i) != conchars) {
            EXPECT_EQ((*b->Graphics())[i]->ClassName(), "TFlatSizeGraphic") << (*b->EntryInfos())[i]->Id;
        }
    }

    Select(*b, disc);
    EXPECT_EQ(b->PanelText(2), "Flat graphic (24,24)");
    EXPECT_TRUE(Enabled(*b, bcEditCopy));

    // A broken graphic has no description and cannot be copied or cut, yet it can still be deleted
    // and renamed.
    Select(*b, conchars);
    EXPECT_EQ(b->PanelText(2), "");
    EXPECT_FALSE(Enabled(*b, bcEditCopy));
    EXPECT_FALSE(Enabled(*b, bcEditCut));
    EXPECT_TRUE(Enabled(*b, bcEditDelete));
    EXPECT_TRUE(Enabled(*b, bcEditRename));
    // the whole window paints with a placeholder in it
    b->Grid()->verticalScrollBar()->setValue(conchars / b->Grid()->ColCount());
    EXPECT_FALSE(b->Grid()->viewport()->grab().isNull());
}

TEST_F(BrowserDisplay, BspCommandsStayOff) {
    BROWSER_SAMPLE_OR_SKIP(path, "start.bsp");
    auto lib = std::make_unique<TQuickBspFile>();
    lib->LoadFromFile(path);
    TFormBrowser* b = Open(std::move(lib));
    // The same mask as the BSP row of CapabilityMasks, now seen on a loaded library.
    EXPECT_EQ(b->UnavailableCommands(), 0x1EB40u);
    ASSERT_GT(b->EntryInfos()->Count(), 0u);
    Select(*b, 0);
    for (TBrowserCommand c :
         {bcEditCut, bcEditPaste, bcEditNew, bcEditDelete, bcEditLoad, bcEditRename, bcAcceptDrop})
        EXPECT_FALSE(Enabled(*b, c)) << c;
    EXPECT_TRUE(Enabled(*b, bcEditViewDetailed));
    EXPECT_TRUE(Enabled(*b, bcEditCopy));
    EXPECT_TRUE(Enabled(*b, bcFileSave) == false);

    // A second browser supplies a drag source; the BSP grid refuses the drop because bcAcceptDrop
    // is unavailable there.
    TFormBrowser* other = Open(WadOf({{"brick", 'D', libfile_test::MipTexture("brick", 16, 16)}}));
    EXPECT_FALSE(b->Grid()->OnDragOver(*other->Grid()));
}

TEST_F(BrowserDisplay, FitRectExamples) {
    struct TCase {
        std::int32_t W, H, MaxZoom;
        TRect Box, Expected;
    };
    // Each size is scaled by the smallest of box width / W, box height / H and MaxZoom, rounded,
    // then centred. Example: 64 x 32 in a 128 box gets factor 2, so 128 x 64 with its top at (128
    // - 64) / 2 = 32. Halves round to even, 1.5 to 2 and 2.5 to 2.
    const TCase cases[] = {
        {64, 32, 3, {0, 0, 128, 128}, {0, 32, 128, 96}},
        {16, 16, 3, {0, 0, 128, 128}, {40, 40, 88, 88}},
        {256, 3, 3, {0, 0, 128, 128}, {0, 63, 128, 65}},
        {128, 128, 3, {10, 20, 138, 148}, {10, 20, 138, 148}},
        {5, 2, 1, {0, 0, 3, 3}, {0, 1, 3, 2}},              // 0.6 x 5 = 3, 0.6 x 2 = 1.2 -> 1
        {4, 4, 3, {0, 0, 10, 10}, {0, 0, 10, 10}},          // 2.5 x 4 = 10
        {8, 3, 1, {0, 0, 4, 4}, {0, 1, 4, 3}},              // 0.5 x 3 = 1.5 -> 2
        {8, 5, 1, {0, 0, 4, 4}, {0, 1, 4, 3}},              // 0.5 x 5 = 2.5 -> 2
        {16, 16, -500, {0, 0, 128, 128}, {64, 64, 64, 64}}, // a zoom below 0 draws nothing
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        TRect r = c.Box;
        FitRect(r, c.W, c.H, true, c.MaxZoom);
        EXPECT_EQ(r.Left, c.Expected.Left);
        EXPECT_EQ(r.Top, c.Expected.Top);
        EXPECT_EQ(r.Right, c.Expected.Right);
        EXPECT_EQ(r.Bottom, c.Expected.Bottom);
    }
}

TEST_F(BrowserDisplay, GridLayoutAndSelectableCells) {
    struct TCase {
        int Items;
        int CellsAcross; // the window's width in cells
        int Cols, Rows;
    };
    // Columns never exceed the item count ({3, 5} gives 3 columns), and rows are rounded up: 7
    // items 3 across need 3 rows.
    const TCase cases[] = {{3, 5, 3, 1}, {7, 3, 3, 3}, {1, 4, 1, 1}, {8, 4, 4, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Items << " items, " << c.CellsAcross << " across");
        std::vector<TWadItem> items;
        for (int i = 0; i < c.Items; ++i)
            items.push_back(
                {"t" + std::to_string(i), 'D', libfile_test::MipTexture("t" + std::to_string(i), 8, 8)});
        TFormBrowser* b = New();
        b->SetPalette(Palette.Get());
        std::unique_ptr<TLibFile> lib = WadOf(items);
        b->SetLibFile(lib);
        // A cell is the 128-pixel thumbnail box, or the label width if wider, plus 4.
        const int cell = std::max(128, b->LabelWidth()) + 4;
        EXPECT_EQ(b->Grid()->DefaultColWidth(), cell);
        EXPECT_EQ(b->Grid()->DefaultRowHeight(), 128 + b->LabelHeight() + 4);
        // make the grid's viewport exactly CellsAcross cells wide
        const int extra = b->width() - b->Grid()->viewport()->width();
        // extra covers frame and scroll bar; the added half cell keeps the width off a cell
        // boundary, so the division yields exactly CellsAcross.
        b->resize(cell * c.CellsAcross + extra + cell / 2, 600);
        // Lets the resize reach the grid so it recomputes its columns and rows before they are
        // checked.
        QApplication::processEvents();
        EXPECT_EQ(b->Grid()->ColCount(), c.Cols);
        EXPECT_EQ(b->Grid()->RowCount(), c.Rows);
        // Cell of the last item. Example: 7 items in 3 columns put it at (0, 2); the empty cell
        // (1, 2) is refused and focus stays put.
        const int lastCol = (c.Items - 1) % c.Cols;
        const int lastRow = (c.Items - 1) / c.Cols;
        EXPECT_TRUE(b->Grid()->SelectCell(lastCol, lastRow));
        EXPECT_EQ(b->FocusedIndex(), c.Items - 1);
        if (lastCol + 1 < c.Cols) {
            EXPECT_FALSE(b->Grid()->SelectCell(lastCol + 1, lastRow));
            EXPECT_EQ(b->FocusedIndex(), c.Items - 1);
        }
    }
}

// A size header of 0 x 7 has no area: the cell shows the name alone instead of dividing by zero.
TEST_F(BrowserDisplay, GraphicWithoutAreaShowsItsNameOnly) {
    // Picture(0, 7) gives a flat picture whose size header has zero width.
    TFormBrowser* b =
        Open(WadOf({{"flat", 'B', Picture(0, 7)}, {"mip", 'D', libfile_test::MipTexture("mip", 8, 8)}}));
    ASSERT_EQ((*b->Graphics())[0]->ClassName(), "TFlatSizeGraphic");
    EXPECT_EQ((*b->Graphics())[0]->GetWidth(), 0);
    const QImage shot = b->Grid()->viewport()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // Nothing drawable, so no thumbnail is cached.
    EXPECT_EQ(b->Grid()->ThumbnailCount(), 0);
}

// Scrolling back over pictures already drawn takes their thumbnails from the cache; a new palette drops them.
TEST_F(BrowserDisplay, ThumbnailsAreKeptUntilThePaletteChanges) {
    std::vector<TWadItem> items;
    for (int i = 0; i < 40; ++i)
        items.push_back({"t" + std::to_string(i), 'B', Picture(16, 16)});
    TFormBrowser* b = Open(WadOf(items), 600, 400);
    b->Grid()->viewport()->grab();
    // A grab paints only the visible rows, so the cache holds some of the 40 thumbnails but not
    // all.
    const qsizetype first = b->Grid()->ThumbnailCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 40);
    b->Grid()->verticalScrollBar()->setValue(b->Grid()->verticalScrollBar()->maximum());
    b->Grid()->viewport()->grab();
    const qsizetype both = b->Grid()->ThumbnailCount();
    EXPECT_GT(both, first);
    b->Grid()->verticalScrollBar()->setValue(0);
    b->Grid()->viewport()->grab();
    // Scrolling back to the top paints cached rows, so the count does not grow.
    EXPECT_EQ(b->Grid()->ThumbnailCount(), both);
    TPaletteRef other = TPaletteRef::Create();
    b->SetPalette(other.Get());
    // A new palette empties the cache and is handed on to every graphic.
    EXPECT_EQ(b->Grid()->ThumbnailCount(), 0);
    EXPECT_EQ(b->Palette(), other.Get());
    EXPECT_EQ((*b->Graphics())[39]->GetPalette256(), other.Get());
}

// Thumbnail settings from a hand-edited settings file, however absurd, give a grid whose sums hold, that
// paints and that can be used: a box too large is drawn 1024 pixels each way, one below 0 leaves each cell
// its name.
TEST_F(BrowserDisplay, AbsurdThumbnailSettingsStillShowTheLibrary) {
    BROWSER_SAMPLE_OR_SKIP(path, "lq_dev.wad");
    struct TCase {
        const char* Box;
        const char* Zoom;
        int DrawnBox;
    };
    // Boxes beyond the cap are drawn at 1024, including the int maximum; a negative box draws no
    // picture.
    const TCase cases[] = {{"100000", "1000", 1024}, {"2147483647", "2147483647", 1024}, {"-500", "-500", 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Box);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath("settings.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString("[Browser Properties]\nDisplayGraphicWidth=%1\nDisplayGraphicHeight=%1\n"
                           "DisplayMaxZoomFactor=%2\nUseWadPalette=0\n")
                       .arg(c.Box, c.Zoom)
                       .toLatin1());
        file.close();
        TRegIniFile registry(dir.filePath("settings.ini"));
        registry.Load();
        // TBrowserProperties reads the settings while it is constructed, so the registry pointer
        // only needs swapping around that one line.
        TRegIniFile* previousRegistry = std::exchange(SettingsRegistry, &registry);
        TBrowserProperties values;
        SettingsRegistry = previousRegistry;
        ASSERT_EQ(values.DisplayGraphicWidth, QString(c.Box).toInt());
        // Open reads the global properties while laying out the grid; the previous pointer is
        // restored right after.
        TBrowserProperties* previous = std::exchange(BrowserProperties, &values);
        auto lib = std::make_unique<TQuickWadFile>();
        lib->LoadFromFile(path);
        const int count = static_cast<int>(lib->GetIdList()->Count());
        TFormBrowser* b = Open(std::move(lib));
        BrowserProperties = previous;

        // The same cell formula as GridLayoutAndSelectableCells, with the drawn box in place of
        // 128.
        const int cellWidth = std::max(c.DrawnBox, b->LabelWidth()) + 4;
        EXPECT_EQ(b->Grid()->DefaultColWidth(), cellWidth);
        EXPECT_EQ(b->Grid()->DefaultRowHeight(), c.DrawnBox + b->LabelHeight() + 4);
        const int cols = b->Grid()->ColCount();
        // At least one column, even when a 1024-pixel cell is wider than the viewport.
        EXPECT_EQ(cols, std::max(b->Grid()->viewport()->width() / cellWidth, 1));
        // Rows are the item count divided by the columns, rounded up.
        EXPECT_EQ(b->Grid()->RowCount(), (count + cols - 1) / cols);

        const QImage shot = b->Grid()->viewport()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const QColor background = b->Grid()->Color();
        // Counts pixels in Area, bounds inclusive, that differ from the grid's background colour.
        const auto drawn = [&shot, &background](const QRect& Area) {
            int n = 0;
            for (int y = Area.top(); y <= Area.bottom(); ++y)
                for (int x = Area.left(); x <= Area.right(); ++x)
                    n += shot.pixelColor(x, y) != background;
            return n;
        };
        if (c.DrawnBox > 0) {
            // the first texture at the largest size: as far as the window shows it, it is all texture
            TSubFlatGraphic& first = *(*b->Graphics())[0];
            TRect r{2, 2, 2 + c.DrawnBox, 2 + c.DrawnBox};
            // The first texture fitted with the configured zoom must fill the 1024 box along its
            // longer side.
            FitRect(r, first.GetWidth(), first.GetHeight(), true, QString(c.Zoom).toInt());
            EXPECT_EQ(std::max(r.Right - r.Left, r.Bottom - r.Top), c.DrawnBox);
            const QRect seen =
                QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top).adjusted(8, 8, -8, -8) & shot.rect();
            ASSERT_FALSE(seen.isEmpty());
            // More than nine tenths of the visible part must be non-background.
            EXPECT_GT(drawn(seen), seen.width() * seen.height() * 9 / 10);
        } else {
            // names only, each in its own cell
            ASSERT_GT(cols, 2);
            for (int col = 0; col < 3; ++col) {
                SCOPED_TRACE(col);
                EXPECT_GT(drawn(b->Grid()->CellRect(col, 0)), 0);
            }
        }
        // the last item is reached, painted and focused like any other
        b->Grid()->verticalScrollBar()->setValue(b->Grid()->verticalScrollBar()->maximum());
        EXPECT_FALSE(b->Grid()->viewport()->grab().isNull());
        Select(*b, count - 1);
        EXPECT_EQ(b->FocusedIndex(), count - 1);
        // Every entry of this sample is a mip texture, so the last one is described as one too.
        EXPECT_TRUE(b->PanelText(2).startsWith("MipMap texture")) << b->PanelText(2).toStdString();
    }
}

// One notch of the wheel moves one row of thumbnails; finer steps add up to a notch.
TEST_F(BrowserDisplay, OneWheelNotchMovesOneRow) {
    std::vector<TWadItem> items;
    for (int i = 0; i < 60; ++i)
        items.push_back({"t" + std::to_string(i), 'B', Picture(8, 8)});
    TFormBrowser* b = Open(WadOf(items), 400, 400);
    ASSERT_GT(b->Grid()->verticalScrollBar()->maximum(), 3);
    // Sends a wheel event with a vertical angle delta and returns the resulting top row; 120 is
    // one standard notch in Qt's angle units.
    const auto turn = [b](int Delta) {
        const QPointF at(10, 10);
        QWheelEvent wheel(at, b->Grid()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, Delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(b->Grid()->viewport(), &wheel);
        return b->Grid()->TopRow();
    };
    // A negative delta scrolls down; two half notches of -60 move one row only once they add up to
    // 120.
    EXPECT_EQ(turn(-120), 1);
    EXPECT_EQ(turn(-120), 2);
    EXPECT_EQ(turn(120), 1);
    EXPECT_EQ(turn(-60), 1);
    EXPECT_EQ(turn(-60), 2);
}

// While a library is being read the grid is hidden, but it keeps its place: the status bar stays at the
// bottom.
TEST_F(BrowserDisplay, HiddenGridKeepsItsPlace) {
    // A fresh window of fixed size; processEvents lets the layout settle before positions are
    // read.
    TFormBrowser* b = New(396, 298);
    QApplication::processEvents();
    ASSERT_FALSE(b->Grid()->isVisible());
    // A short status bar sitting near the bottom shows the hidden grid still takes its layout
    // space.
    EXPECT_LT(b->StatusBar->height(), 40);
    EXPECT_GT(b->StatusBar->y(), b->height() - 40);
}

// Handed the palette it holds the last reference to (no graphic holds one), a browser keeps it; the sanitizer
// build sees a use after free otherwise.
TEST_F(BrowserDisplay, HandedItsOwnPaletteAgainKeepsIt) {
    TFormBrowser* b = Open(std::make_unique<TQuickWadFile>());
    {
        TPaletteRef own = TPaletteRef::Create();
        TMemoryStream raw(RawPalette(77));
        own->LoadFromStream(raw);
        b->SetPalette(own.Get());
    }
    // Passing the palette the browser already holds must leave it alive and unchanged: entry 5
    // still carries the seed 77 as its blue.
    TMy256Palette* held = b->Palette();
    b->SetPalette(held);
    ASSERT_EQ(b->Palette(), held);
    EXPECT_EQ(held->Entries()[5].peBlue, 77);
}

// One run of the palette offer: UseWadPalette is the setting, Answers the scripted replies, and
// ChosenSeed the RawPalette seed expected in use.
struct TPaletteOfferCase {
    const char* Name;
    std::int32_t UseWadPalette;
    std::vector<QMessageBox::StandardButton> Answers;
    int ChosenSeed;            // -1: the shared palette stays
    bool FirstDamaged = false; // the first palette item holds 100 bytes, not a whole palette
};

class BrowserPaletteOffer : public TBrowserFixture, public testing::WithParamInterface<TPaletteOfferCase> {};

TEST_P(BrowserPaletteOffer, AsksPerPaletteItemUntilOneIsTaken) {
    const TPaletteOfferCase& c = GetParam();
    // settings from an empty store, then this case's value
    TRegIniFile* previousRegistry = SettingsRegistry;
    TBrowserProperties* previous = BrowserProperties;
    TRegIniFile registry("/nonexistent-tamsel-test-home/settings.ini");
    SettingsRegistry = &registry;
    TBrowserProperties values;
    SettingsRegistry = previousRegistry;
    values.UseWadPalette = c.UseWadPalette;
    BrowserProperties = &values;
    // Each question consumes one queued answer, so the answer count also fixes how many questions
    // are expected.
    for (QMessageBox::StandardButton a : c.Answers)
        Dialogs.Answers.push_back(a);
    TBytes first = RawPalette(11);
    if (c.FirstDamaged) first.resize(100);
    // Palette items come before and after the texture, so the first offer concerns "first" and a
    // refusal moves on to "second".
    TFormBrowser* b = Open(WadOf({{"first", '@', first},
                                  {"mip", 'D', libfile_test::MipTexture("mip", 8, 8)},
                                  {"second", '@', RawPalette(22)}}));
    BrowserProperties = previous;
    if (c.FirstDamaged) {
        // never offered, and kept as it is: a placeholder over its own bytes, saved back byte for byte
        EXPECT_EQ((*b->Graphics())[0]->ClassName(), "TBrokenGraphic");
        TMemoryStream saved;
        b->LibFile()->SaveToStream(saved);
        saved.SetPosition(0);
        TQuickWadFile reread;
        reread.LoadFromStream(saved);
        EXPECT_EQ(libfile_test::DataOf(reread, "first"), first);
    }
    // Asking stops once an answer is Yes or the items run out; a setting of 1 takes the first
    // whole palette without asking, and 7 asks like 2.
    EXPECT_EQ(Dialogs.Questions.size(), c.Answers.size());
    for (const QString& q : Dialogs.Questions)
        EXPECT_EQ(q,
                  "The file contains a palette item. Would you like to use this for the color information?");
    if (c.ChosenSeed < 0) {
        EXPECT_EQ(b->Palette(), Palette.Get());
    } else {
        ASSERT_NE(b->Palette(), Palette.Get());
        // Entry 3 identifies the chosen palette: its blue is the seed and its green 252.
        EXPECT_EQ(b->Palette()->Entries()[3].peBlue, c.ChosenSeed);
        EXPECT_EQ(b->Palette()->Entries()[3].peGreen, 252);
        // The texture is drawn with the palette that was taken.
        EXPECT_EQ((*b->Graphics())[1]->GetPalette256(), b->Palette());
    }
}

// The lambda names each instance after its case, so failures report Never, AskYes and so on.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserPaletteOffer,
    testing::Values(TPaletteOfferCase{"Never", 0, {}, -1}, TPaletteOfferCase{"Always", 1, {}, 11},
                    TPaletteOfferCase{"AskYes", 2, {QMessageBox::Yes}, 11},
                    TPaletteOfferCase{"AskNoThenYes", 2, {QMessageBox::No, QMessageBox::Yes}, 22},
                    TPaletteOfferCase{"AskNoNo", 7, {QMessageBox::No, QMessageBox::No}, -1},
                    TPaletteOfferCase{"DamagedNotOffered", 2, {QMessageBox::Yes}, 22, true},
                    TPaletteOfferCase{"DamagedNotTaken", 1, {}, 22, true}),
    [](const testing::TestParamInfo<TPaletteOfferCase>& p) { return p.param.Name; });

TEST_F(BrowserDisplay, ConsolePictureTakesTheSizeFromTheDialog) {
    // The scripted handler checks what the dialog was given, sets 100 x 50 and returns Rejected;
    // the browser uses CWidth and CHeight all the same.
    Dialogs.Dialogs.push_back([](QDialog& d) {
        auto& guess = dynamic_cast<TfGuessSizeOfGraphic&>(d);
        EXPECT_EQ(guess.CByteSize, 5000);
        EXPECT_EQ(guess.CName, "conback");
        guess.CWidth = 100;
        guess.CHeight = 50;
        return int(QDialog::Rejected);
    });
    // 5000 zero bytes in an 'E' entry, matching 100 x 50 at one byte per pixel.
    TFormBrowser* b = Open(WadOf({{"conback", 'E', libfile_test::Filled(5000, 0)}}));
    TSubFlatGraphic& g = *(*b->Graphics())[0];
    EXPECT_EQ(g.ClassName(), "TFlatGraphic");
    EXPECT_EQ(g.GetWidth(), 100);
    EXPECT_EQ(g.GetHeight(), 50);
    Select(*b, 0);
    EXPECT_EQ(b->PanelText(2), "Console graphic (100,50)");
    // A console graphic can be viewed in detail but not copied.
    EXPECT_FALSE(Enabled(*b, bcEditCopy));
    EXPECT_TRUE(Enabled(*b, bcEditViewDetailed));
}

// An empty console picture fails the size dialog: the lists are emptied and the library goes back to its
// giver.
TEST_F(BrowserDisplay, EmptyConsolePictureHandsTheLibraryBack) {
    // Built with New and SetPalette instead of Open, so SetLibFile can be called inside the try.
    TFormBrowser* b = New();
    b->SetPalette(Palette.Get());
    std::unique_ptr<TLibFile> lib =
        WadOf({{"a", 'D', libfile_test::MipTexture("a", 8, 8)}, {"conback", 'E', {}}});
    TLibFile* raw = lib.get();
    // The empty console entry makes the size dialog throw; the library stays with the caller and
    // the browser's lists are left empty.
    try {
        b->SetLibFile(lib);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TfGuessSizeOfGraphic.SetCByteSize error : ByteSize wrong");
    }
    EXPECT_EQ(lib.get(), raw);
    EXPECT_EQ(b->LibFile(), nullptr);
    EXPECT_EQ(b->Graphics()->Count(), 0u);
    EXPECT_EQ(b->EntryInfos()->Count(), 0u);
    EXPECT_FALSE(b->Grid()->isVisible());
}

// A second SetLibFile throws and leaves the caller's library untouched.
TEST_F(BrowserDisplay, SecondLibraryIsRefused) {
    TFormBrowser* b = Open(std::make_unique<TQuickWadFile>());
    std::unique_ptr<TLibFile> second = std::make_unique<TQuickWadFile>();
    try {
        b->SetLibFile(second);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TFormBrowser.SetLibFile called, value already assigned");
    }
    EXPECT_NE(second, nullptr);
}

// A library class that cannot list its entries is refused with the message, and the window closes.
TEST_F(BrowserDisplay, LibraryWithoutDirectoryClosesTheWindow) {
    // A TLibFile subclass adding nothing, used as a library the browser cannot list.
    struct TNoDirectory : TLibFile {};
    QPointer<TFormBrowser> b = New();
    std::unique_ptr<TLibFile> lib = std::make_unique<TNoDirectory>();
    b->SetLibFile(lib);
    // Unlike the throwing cases, this path takes the library from the caller, leaving lib null.
    EXPECT_EQ(lib, nullptr);
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    EXPECT_EQ(Dialogs.Messages[0], "The supplied library file does not contain directory information\n\r"
                                   "This is required for Tamsel to browse the contents");
    // Runs pending deferred deletions, so the closed window may already be destroyed and the
    // QPointer null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull() || !b->isVisible());
}

TEST_F(BrowserDisplay, FileNameSetsCaptionAndNamed) {
    TFormBrowser* b = Open(std::make_unique<TQuickWadFile>());
    EXPECT_FALSE(b->Named());
    // A file name marks the browser as named and sets the caption to the name without its
    // directory.
    b->SetFileName("/tmp/some dir/base.wad");
    EXPECT_TRUE(b->Named());
    EXPECT_EQ(b->windowTitle(), "base.wad");
    EXPECT_EQ(b->FileName(), "/tmp/some dir/base.wad");
}

} // namespace
