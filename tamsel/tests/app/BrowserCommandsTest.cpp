/*
 * Drives the library browser's commands (add, paste, copy, cut, delete, rename, save, close,
 * editors, drag and drop, palette hand-over) against small libraries built in memory, and checks
 * after each that the browser's item lists, the library's directory, and the name stored inside
 * each texture's own data agree. Clip stands in for the clipboard and Dialogs for every message
 * box and input: answers, file names and dialog handlers are queued before a command and taken in
 * order by the questions it asks, while the messages, questions and errors shown are recorded for
 * the checks. Failure cases arm switches on TFaultyWad and expect the browser to undo what it had
 * begun.
 */
#include "BrowserTestSupport.h"

#include "app/CreateGraphicDialogForm.h"
#include "app/EditorForm.h"
#include "app/ItemNames.h"
#include "app/Main.h"
#include "app/PasteFlatIntoMipMapForm.h"
#include "app/PropertiesUnit.h"
#include "library/DefaultGraphic.h"
#include "platform/Bitmap.h"
#include "platform/Geometry.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace browser_test;

namespace {

class BrowserCommands : public TBrowserFixture {
protected:
    // Builds the bytes of a square mip texture and reads them through TMipMapGraphic's own loader,
    // so the graphic is the same as one read from a library; it is returned as TSubFlatGraphic
    // because AddEntry takes that type.
    static std::unique_ptr<TSubFlatGraphic> Mip(const std::string& Name, std::int32_t Size = 8,
                                                std::uint8_t Fill = 7) {
        const TBytes bytes = libfile_test::MipTexture(Name, Size, Size, Fill);
        TMemoryStream stream(bytes);
        auto mip = std::make_unique<TMipMapGraphic>();
        mip->LoadFromStream(stream);
        return mip;
    }
    // Reads the first 16 bytes of the stored entry, the texture header's name field, and cuts at
    // the first zero: "brick" padded with zeros gives "brick", while a name filling all 16 bytes
    // has no zero, so find gives npos and the whole name is kept. The entry must hold at least 16
    // bytes.
    static std::string NameInside(TLibFile& Lib, const std::string& Id) {
        const TBytes data = libfile_test::DataOf(Lib, Id);
        std::string name(data.begin(), data.begin() + 16);
        return name.substr(0, name.find('\0'));
    }
    // A path that cannot be opened gives empty bytes.
    static TBytes FileBytes(const QString& Path) {
        std::ifstream in(Path.toStdString(), std::ios::binary);
        return TBytes(std::istreambuf_iterator<char>(in), {});
    }
    // ASSERT_TRUE in a void helper returns only from the helper when the open fails.
    static void WriteBytes(const QString& Path, const TBytes& Bytes) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Bytes.size()));
    }
    // Fails the test when Body throws nothing; an exception of another type is not caught here.
    static void ExpectMessage(const std::function<void()>& Body, const std::string& Message) {
        try {
            Body();
            ADD_FAILURE() << "no exception, expected: " << Message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Message);
        }
    }
};

struct TAddCase {
    const char* Title;
    std::vector<std::string> Existing;
    std::string Name;
    // For example, "taken once stored": "my texture" is stored as "my_texture", which clashes with
    // the existing item, so the name falls back to "Unnamed", and to "Unnamed1" when that is taken
    // too.
    std::string Stored; // empty: the library refuses the add, which fails with the general message
};

TEST_F(BrowserCommands, AddEntryMakesNamesUnique) {
    // Names compare without regard to case: in "numbers skip taken ones", "A" clashes with "a",
    // and "Unnamed", "Unnamed1" and "unnamed2" are all taken, so the first free number is 3.
    const TAddCase cases[] = {
        {"taken, any case", {"BRICK", "Unnamed"}, "brick", "Unnamed1"},
        {"taken, Unnamed free", {"brick"}, "brick", "Unnamed"},
        {"numbers skip taken ones", {"a", "Unnamed", "Unnamed1", "unnamed2"}, "A", "Unnamed3"},
        {"empty name", {}, "", "Unnamed"},
        {"free", {"brick"}, "stone", "stone"},
        {"cut to 16 by the library", {}, "abcdefghijklmnopqrst", "abcdefghijklmnop"},
        {"taken once its blank is an underscore", {"my_texture"}, "my texture", "Unnamed"},
        {"taken once cut to 16, any case", {"ABCDEFGHIJKLMNOP"}, "abcdefghijklmnopqrst", "Unnamed"},
        {"taken once cut, the blank at the cut", {"abcdefghijklmno_"}, "abcdefghijklmno pq", "Unnamed"},
        {"taken once stored, numbers go on", {"my_texture", "Unnamed"}, "my texture", "Unnamed1"},
        {"free once stored", {"my_textures"}, "my texture", "my_texture"},
        {"refused by the library", {"brick"}, "stone", ""},
    };
    for (const TAddCase& c : cases) {
        SCOPED_TRACE(c.Title);
        std::vector<TWadItem> items;
        for (const std::string& id : c.Existing)
            items.push_back({id, 'D', libfile_test::MipTexture(id, 8, 8)});
        auto lib = WadOf<TFaultyWad>(items);
        // The failure switch is armed only for the case the library must refuse.
        lib->FailAdd = c.Stored.empty();
        TFormBrowser* b = Open(std::move(lib));
        std::unique_ptr<TSubFlatGraphic> g = Mip("x");
        // A refused add must leave the graphic with the caller, its header name still "x", and
        // neither list, the library nor the modified flag may change.
        if (c.Stored.empty()) {
            ExpectMessage([&] { b->AddEntry(g, QString::fromStdString(c.Name)); },
                          GeneralFault("TFormBrowser.AddEntry"));
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(NameText(static_cast<TMipMapGraphic&>(*g).TextureName()).toStdString(), "x")
                << "still the caller's";
            EXPECT_EQ(b->EntryInfos()->Count(), c.Existing.size());
            EXPECT_EQ(b->Graphics()->Count(), c.Existing.size());
            EXPECT_EQ(Ids(*b->LibFile()), c.Existing);
            EXPECT_FALSE(b->Modified());
            continue;
        }
        // A successful add takes the graphic (the pointer becomes null) and stores the chosen name
        // in the directory and in the texture header alike; panel 0 shows the new item count and
        // panel 1 the modified state.
        b->AddEntry(g, QString::fromStdString(c.Name));
        EXPECT_EQ(g, nullptr);
        ASSERT_EQ(b->EntryInfos()->Count(), c.Existing.size() + 1);
        EXPECT_EQ(BrowserIds(*b).back(), c.Stored);
        EXPECT_EQ(Ids(*b->LibFile()).back(), c.Stored);
        EXPECT_EQ(NameInside(*b->LibFile(), c.Stored), c.Stored);
        EXPECT_TRUE(b->Modified());
        EXPECT_EQ(b->PanelText(0), QString::number(c.Existing.size() + 1));
        EXPECT_EQ(b->PanelText(1), "Modified");
    }
}

TEST_F(BrowserCommands, AddEntryRefusesPlaceholders) {
    // TUnknownGraphic is refused by its type before anything is stored, and the caller keeps the
    // graphic.
    TFormBrowser* b = Open(std::make_unique<TQuickWadFile>());
    std::unique_ptr<TSubFlatGraphic> g = std::make_unique<TUnknownGraphic>();
    ExpectMessage([&] { b->AddEntry(g, "x"); },
                  "TFormBrowser.AddEntry error : Can't add entry of type TUnknownGraphic");
    EXPECT_NE(g, nullptr);
}

TEST_F(BrowserCommands, PastingANamedTextureTwice) {
    TFormBrowser* b = Open(std::make_unique<TQuickWadFile>());
    Clip.Assign(*Mip("brick"));
    // The paste command's state is read from the clipboard only when UpdateCommandState runs, so
    // it is called after the clipboard changes.
    b->UpdateCommandState();
    EXPECT_TRUE(Enabled(*b, bcEditPaste));
    // The second paste finds "brick" taken and stores the copy as "Unnamed", still as a mip
    // texture.
    b->EditPasteClick();
    b->EditPasteClick();
    EXPECT_EQ(BrowserIds(*b), (std::vector<std::string>{"brick", "Unnamed"}));
    EXPECT_EQ((*b->Graphics())[1]->ClassName(), "TMipMapGraphic");
}

struct TPasteCase {
    const char* Title;
    // Each flag puts one more format on the clipboard; Discard sets the option that drops the
    // pasted bitmap after it is turned into palette indices.
    bool Mip, FlatSize, Bitmap, PaletteItem;
    bool Discard;
    // A null Class means paste must be disabled and, when forced, refused with the clipboard
    // format message.
    const char* Class; // null: refused
};

TEST_F(BrowserCommands, PasteTakesTheFormatsInOrder) {
    // The table fixes the order in which paste picks a format: a mip texture beats a bitmap, a
    // bitmap beats a picture, and a palette item alone is refused.
    const TPasteCase cases[] = {
        {"mip texture over a bitmap", true, false, true, false, true, "TMipMapGraphic"},
        {"bitmap, bitmap discarded", false, false, true, false, true, "TFlatSizeGraphic"},
        {"bitmap kept for drawing", false, false, true, false, false, "TFlatSizeGraphic"},
        {"bitmap over a picture", false, true, true, false, true, "TFlatSizeGraphic"},
        {"picture", false, true, false, false, true, "TFlatSizeGraphic"},
        {"palette item", false, false, false, true, true, nullptr},
    };
    TRegIniFile registry("/nonexistent-tamsel-test-home/settings.ini");
    // The settings registry points at a file that does not exist only while TMainFormProperties is
    // built, so its construction reads from that file instead of the global registry; the global
    // is then put back.
    TRegIniFile* previousRegistry = std::exchange(SettingsRegistry, &registry);
    TMainFormProperties properties;
    SettingsRegistry = previousRegistry;
    // The global properties point at this local object for the whole loop and are restored after
    // it.
    TMainFormProperties* previous = std::exchange(MainFormProperties, &properties);
    for (const TPasteCase& c : cases) {
        SCOPED_TRACE(c.Title);
        properties.DiscardBitmapOnPaste = c.Discard;
        TFormBrowser* b = Open(std::make_unique<TQuickWadFile>());
        // The clipboard is emptied for each case, and the formats are then added in a fixed order:
        // palette, picture, mip texture, bitmap.
        Clip.Clear();
        if (c.PaletteItem) {
            TPaletteGraphic palette;
            palette.SetPalette256(Palette.Get());
            Clip.Assign(palette);
        }
        if (c.FlatSize) {
            TFlatSizeGraphic picture;
            TMemoryStream stream(Picture(2, 2, 9));
            picture.LoadFromStream(stream);
            // The format is filled in by SaveToClipboardFormat.
            TClipboardFormat format = 0;
            TClipboardData data;
            TClipboardPalette none;
            picture.SaveToClipboardFormat(format, data, none);
            Clip.SetAsHandle(format, data);
        }
        if (c.Mip) {
            TClipboardFormat format = 0;
            TClipboardData data;
            TClipboardPalette none;
            Mip("brick")->SaveToClipboardFormat(format, data, none);
            Clip.SetAsHandle(format, data);
        }
        if (c.Bitmap) {
            TBitmap bitmap(3, 2);
            // red is nearest to some palette colour; the library stores that index
            bitmap.SetPixel(0, 0, RGB(255, 0, 0));
            Clip.SetAsHandle(CF_BITMAP, ClipboardDataFromBitmap(bitmap));
        }
        b->UpdateCommandState();
        EXPECT_EQ(Enabled(*b, bcEditPaste), c.Class != nullptr);
        if (!c.Class) {
            ExpectMessage([&] { b->EditPasteClick(); },
                          "TFormBrowser.PasteFromClipBoard error : can't handle Clipboardformat.");
            continue;
        }
        b->EditPasteClick();
        ASSERT_EQ(b->Graphics()->Count(), 1u);
        TSubFlatGraphic& g = *(*b->Graphics())[0];
        EXPECT_EQ(g.ClassName(), c.Class);
        EXPECT_EQ(g.GetPalette256(), Palette.Get());
        // Only a mip texture carries a name onto the clipboard; every other format gets the
        // default "Unnamed".
        EXPECT_EQ(BrowserIds(*b)[0], c.Mip ? "brick" : "Unnamed");
        if (c.Bitmap && !c.Mip) {
            auto& flat = static_cast<TFlatSizeGraphic&>(g);
            EXPECT_EQ(flat.GetWidth(), 3);
            const TBytes stored = libfile_test::DataOf(*b->LibFile(), "Unnamed");
            // The 6 counts the 3 × 2 pixels of the bitmap; stored[8] is the first of them, pixel
            // (0, 0), set red above.
            ASSERT_EQ(stored.size(), 8u + 6u + 2u);
            EXPECT_EQ(stored[8], Palette->NearestIndex(RGB(255, 0, 0)));
            // With the discard option the picture keeps only its 8-bit indices; without it the
            // 32-bit bitmap stays for drawing.
            EXPECT_EQ(flat.GetBitmap().PixelFormat(),
                      c.Discard ? TPixelFormat::pf8bit : TPixelFormat::pf32bit);
        }
    }
    MainFormProperties = previous;
}

struct TCopyCase {
    int Index;
    TClipboardFormat Format;
    // A palette item is copied but never cut, since pasting it back into a browser is refused.
    bool Cut; // Cut offered and done: never for a palette item, which no browser can paste back
};

TEST_F(BrowserCommands, CopyPutsTheItemInItsOwnFormat) {
    // Each call builds a new library, because Open takes ownership of the one it is given.
    const auto library = [] {
        return WadOf({{"brick", 'D', libfile_test::MipTexture("brick", 8, 8)},
                      {"pic", 'B', Picture(4, 4)},
                      {"pal", '@', RawPalette(3)}});
    };
    const std::vector<std::string> ids{"brick", "pic", "pal"};
    // Opening a library that holds a palette item asks whether to use its colours; No keeps the
    // browser's palette.
    Dialogs.Answers.push_back(QMessageBox::No); // the palette item's offer
    TFormBrowser* b = Open(library());
    const TCopyCase cases[] = {
        {0, CF_MIPMAPGRAPHIC, true}, {1, CF_FLATSIZEGRAPHIC, true}, {2, CF_PALETTEGRAPHIC, false}};
    for (const TCopyCase& c : cases) {
        SCOPED_TRACE(c.Index);
        Clip.Clear();
        Select(*b, c.Index);
        EXPECT_TRUE(Enabled(*b, bcEditCopy));
        b->EditCopyClick();
        EXPECT_TRUE(Clip.HasFormat(c.Format));
    }
    // a palette item copied cannot be pasted into a browser, and cannot be opened
    EXPECT_FALSE(Enabled(*b, bcEditPaste));
    EXPECT_FALSE(Enabled(*b, bcEditViewDetailed));
    EXPECT_TRUE(Enabled(*b, bcEditSaveAs));

    // Cut by its shortcut, as the menu item, the pop-up menu and the tool bar follow its command
    for (const TCopyCase& c : cases) {
        SCOPED_TRACE(c.Index);
        Dialogs.Answers.push_back(QMessageBox::No);
        TFormBrowser* fresh = Open(library());
        // The Ctrl+X key click below reaches the cut shortcut only through the active window.
        QApplication::setActiveWindow(fresh);
        Select(*fresh, c.Index);
        EXPECT_EQ(Enabled(*fresh, bcEditCut), c.Cut);
        EXPECT_EQ(fresh->EditCut->isEnabled(), c.Cut);
        EXPECT_EQ(fresh->pu_EditCut->isEnabled(), c.Cut);
        // Tool bar flag 2 must follow the cut command like the menu and pop-up items.
        EXPECT_EQ(BrowserToolBarFlags(fresh->EnabledCommands())[2], c.Cut);
        Clip.Clear();
        QTest::keyClick(fresh->Grid()->viewport(), Qt::Key_X, Qt::ControlModifier);
        // The expected ids lose the selected item only when cutting is allowed: index 1 leaves
        // {"brick", "pal"}.
        std::vector<std::string> left = ids;
        if (c.Cut) left.erase(left.begin() + c.Index);
        EXPECT_EQ(Ids(*fresh->LibFile()), left);
        EXPECT_EQ(BrowserIds(*fresh), left);
        EXPECT_EQ(Clip.HasFormat(c.Format), c.Cut);
        // the handler itself keeps a palette item too
        fresh->EditCutClick();
        if (!c.Cut) {
            EXPECT_EQ(Ids(*fresh->LibFile()), ids);
        }
    }
}

TEST_F(BrowserCommands, DeleteTakesTheItemOut) {
    TFormBrowser* b = Open(WadOf(
        {{"a", 'D', libfile_test::MipTexture("a", 8, 8)}, {"b", 'D', libfile_test::MipTexture("b", 8, 8)}}));
    Select(*b, 0);
    b->EditDeleteClick();
    EXPECT_EQ(BrowserIds(*b), std::vector<std::string>{"b"});
    EXPECT_EQ(Ids(*b->LibFile()), std::vector<std::string>{"b"});
    // Deleting the focused item leaves no focus, so Delete turns off; no confirmation question is
    // asked.
    EXPECT_EQ(b->FocusedIndex(), -1);
    EXPECT_TRUE(b->Modified());
    EXPECT_EQ(b->PanelText(0), "1");
    EXPECT_FALSE(Enabled(*b, bcEditDelete));
    EXPECT_TRUE(Dialogs.Questions.isEmpty());
}

TEST_F(BrowserCommands, RenameFollowsInsideTheTexture) {
    TFormBrowser* b =
        Open(WadOf({{"Brick", 'D', libfile_test::MipTexture("Brick", 8, 8)}, {"pic", 'B', Picture(2, 2)}}));
    // the library ignores case: nothing changes
    ExpectMessage([&] { b->RenameGraphic("Brick", "brick"); },
                  "TLibInternalDirFile.Rename error : File already contain an entry with id : brick");
    EXPECT_EQ(BrowserIds(*b)[0], "Brick");
    EXPECT_FALSE(b->Modified());
    ExpectMessage([&] { b->RenameGraphic("none", "x"); },
                  "TFormBrowser.RenameGraphic error : Could not find item to rename");
    ExpectMessage([&] { b->RenameGraphic("Brick", "pic"); },
                  "TFormBrowser.RenameGraphic error : Rename would cause duplicate names");

    // A blank becomes an underscore, in the directory and in the texture header alike.
    b->RenameGraphic("Brick", "red stone");
    EXPECT_EQ(BrowserIds(*b)[0], "red_stone");
    EXPECT_EQ(Ids(*b->LibFile())[0], "red_stone");
    EXPECT_EQ(NameInside(*b->LibFile(), "red_stone"), "red_stone");
    EXPECT_TRUE(b->Modified());

    // through the menu: the input box, its cancel and an empty answer
    Select(*b, 1);
    // The three inputs are taken by the three clicks in turn: the first sees the current name
    // "pic" and cancels, the second answers empty and gets a message, the third renames to "wall".
    Dialogs.Inputs.push_back([](QString& v) {
        EXPECT_EQ(v, "pic");
        return false;
    });
    Dialogs.Inputs.push_back([](QString& v) {
        v.clear();
        return true;
    });
    Dialogs.Inputs.push_back([](QString& v) {
        v = "wall";
        return true;
    });
    b->EditRenameClick();
    b->EditRenameClick();
    EXPECT_EQ(Dialogs.Messages, QStringList{"You must provide a name"});
    b->EditRenameClick();
    EXPECT_EQ(BrowserIds(*b)[1], "wall");
}

TEST_F(BrowserCommands, RenameInALevelChangesTheTextureData) {
    BROWSER_SAMPLE_OR_SKIP(path, "start.bsp");
    auto lib = std::make_unique<TQuickBspFile>();
    lib->LoadFromFile(path);
    TFormBrowser* b = Open(std::move(lib));
    // The first mip texture with data is chosen; an entry of size 0 would have no header for
    // NameInside to read.
    int index = -1;
    for (std::size_t i = 0; i < b->Graphics()->Count() && index < 0; ++i)
        if ((*b->Graphics())[i]->ClassName() == "TMipMapGraphic" && (*b->EntryInfos())[i]->Size > 0)
            index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    const std::string old = (*b->EntryInfos())[static_cast<std::size_t>(index)]->Id;
    b->RenameGraphic(QString::fromStdString(old), "renamed");
    EXPECT_EQ(NameInside(*b->LibFile(), "renamed"), "renamed");
}

// A library that cannot replace keeps the old name inside the data, and says so.
TEST_F(BrowserCommands, RenameWithoutReplaceWarns) {
    struct TNoReplace : TQuickWadFile {
        // Without lfcReplace the browser cannot rewrite the texture data, so only the directory
        // takes the new name and the header keeps "brick".
        TLibFileCapabilities Capabilities() const override {
            return TQuickWadFile::ClassCapabilities & ~lfcReplace;
        }
    };
    TFormBrowser* b = Open(WadOf<TNoReplace>({{"brick", 'D', libfile_test::MipTexture("brick", 8, 8)}}));
    b->RenameGraphic("brick", "stone");
    EXPECT_EQ(Dialogs.Messages, QStringList{"Warning : Changes in naming may not be reflected in MipMap"});
    EXPECT_EQ(Ids(*b->LibFile()), std::vector<std::string>{"stone"});
    EXPECT_EQ(NameInside(*b->LibFile(), "stone"), "brick");
}

struct TFaultCase {
    const char* Title;
    // Arm sets one failure switch on the library before Run performs the command.
    void (*Arm)(TFaultyWad&);
    void (*Run)(TFormBrowser&);
    std::string Message;
};

// Unlike Mip, textures here are 16 × 16.
std::unique_ptr<TSubFlatGraphic> NewMip(const char* Name, std::uint8_t Fill) {
    const TBytes bytes = libfile_test::MipTexture(Name, 16, 16, Fill);
    TMemoryStream stream(bytes);
    auto mip = std::make_unique<TMipMapGraphic>();
    mip->LoadFromStream(stream);
    return mip;
}

// Every failure of the library leaves the browser's lists and the library as they were.
TEST_F(BrowserCommands, FailuresUndoWhatTheyChanged) {
    const TFaultCase cases[] = {
        {"add refused", [](TFaultyWad& l) { l.FailAdd = true; },
         [](TFormBrowser& b) {
             auto g = NewMip("new", 1);
             b.AddEntry(g, "new");
         },
         GeneralFault("TFormBrowser.AddEntry")},
        {"add without description", [](TFaultyWad& l) { l.FailGetEntryInfo = true; },
         [](TFormBrowser& b) {
             auto g = NewMip("new", 1);
             b.AddEntry(g, "new");
         },
         GeneralFault("TFormBrowser.AddEntry")},
        {"replace refused", [](TFaultyWad& l) { l.FailReplace = true; },
         [](TFormBrowser& b) {
             auto g = NewMip("a", 1);
             b.ReplaceGraphic("a", g);
         },
         GeneralFault("TFormBrowser.ReplaceGraphic")},
        {"replace without description", [](TFaultyWad& l) { l.FailGetEntryInfo = true; },
         [](TFormBrowser& b) {
             auto g = NewMip("a", 1);
             b.ReplaceGraphic("a", g);
         },
         GeneralFault("TFormBrowser.ReplaceGraphic")},
        {"rename without description", [](TFaultyWad& l) { l.FailGetEntryInfo = true; },
         [](TFormBrowser& b) { b.RenameGraphic("a", "c"); }, GeneralFault("TFormBrowser.RenameGraphic")},
        {"rename, texture data refused", [](TFaultyWad& l) { l.FailReplace = true; },
         [](TFormBrowser& b) { b.RenameGraphic("a", "c"); }, GeneralFault("TFormBrowser.RenameGraphic")},
        {"rename refused by the library", [](TFaultyWad& l) { l.FailRename = true; },
         [](TFormBrowser& b) { b.RenameGraphic("a", "c"); }, "injected Rename failure"},
        {"delete refused", [](TFaultyWad& l) { l.FailRemove = true; },
         [](TFormBrowser& b) {
             // Cell (0, 0) selects item "a" for the delete.
             b.Grid()->SelectCell(0, 0);
             b.EditDeleteClick();
         },
         GeneralFault("TFormBrowser.EditDeleteClick")},
    };
    for (const TFaultCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // 16 x 16: its record needs no padding, so a texture saved again gives the very bytes it was read
        // from
        auto owned = WadOf<TFaultyWad>({{"a", 'D', libfile_test::MipTexture("a", 16, 16, 5)},
                                        {"b", 'D', libfile_test::MipTexture("b", 16, 16, 6)}});
        // A reference is kept before ownership moves into the browser, so the test can arm and
        // inspect the library afterwards.
        TFaultyWad& lib = *owned;
        TFormBrowser* b = Open(std::move(owned));
        const TBytes before = libfile_test::DataOf(lib, "a");
        // The pointers are kept to prove that the same objects are back in the lists, not rebuilt
        // copies.
        TSubFlatGraphic* graphic = (*b->Graphics())[0];
        TLibFileEntryInfo* info = (*b->EntryInfos())[0];
        c.Arm(lib);
        ExpectMessage([&] { c.Run(*b); }, c.Message);
        // All switches are cleared before the checks so the reads below are not themselves
        // refused.
        lib.FailAdd = lib.FailGetEntryInfo = lib.FailReplace = lib.FailRemove = lib.FailRename = false;
        EXPECT_EQ(Ids(lib), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(BrowserIds(*b), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(b->Graphics()->Count(), 2u);
        EXPECT_EQ((*b->Graphics())[0], graphic);
        EXPECT_EQ((*b->EntryInfos())[0], info);
        EXPECT_EQ(libfile_test::DataOf(lib, "a"), before);
        EXPECT_EQ(NameInside(lib, "a"), "a");
        // The in-memory graphic's header name must be "a" again too, even after a rename to "c"
        // was undone.
        const auto& inside = static_cast<TMipMapGraphic*>(graphic)->TextureName();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(inside.data())), "a");
        EXPECT_FALSE(b->Modified());
    }
}

// A save that fails keeps the library modified, leaves the old file as it was and says why.
TEST_F(BrowserCommands, FailedSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lib.wad");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 12-byte old file is written from the start of an empty library's bytes, so there is
        // something for a failed save to leave untouched.
        f.write(reinterpret_cast<const char*>(libfile_test::BuildWad({}).data()), 12);
    }
    const TBytes old = FileBytes(path);
    auto owned = WadOf<TFaultyWad>({{"a", 'D', libfile_test::MipTexture("a", 8, 8)}});
    TFaultyWad& lib = *owned;
    TFormBrowser* b = Open(std::move(owned));
    b->SetFileName(path);
    b->SetModified(true);
    lib.FailSave = true;
    // With FailSave armed the save shows "Stream write error", keeps the modified flag, and the
    // old file keeps its bytes.
    b->FileSave->trigger();
    EXPECT_EQ(Dialogs.Errors, QStringList{"Stream write error"});
    EXPECT_TRUE(b->Modified());
    EXPECT_EQ(FileBytes(path), old);
    lib.FailSave = false;
    // A second save that works clears the modified flag, and the file read back holds the item.
    b->FileSave->trigger();
    EXPECT_FALSE(b->Modified());
    auto reread = std::make_unique<TQuickWadFile>();
    reread->LoadFromFile(path.toStdString());
    EXPECT_EQ(Ids(*reread), std::vector<std::string>{"a"});
}

TEST_F(BrowserCommands, SaveAsNamesTheLibrary) {
    QTemporaryDir dir;
    const QString path = dir.filePath("fresh.wad");
    TFormBrowser* b = Open(std::make_unique<TQuickWadFile>());
    auto g = Mip("brick");
    b->AddEntry(g, "brick");
    Dialogs.FileNames.push_back([&](const TFileNameRequest& r, TFileNameAnswer& a) {
        EXPECT_TRUE(r.Save);
        a.FileName = path;
        return true;
    });
    // An unnamed library has no file to save to, so Save asks for a name through the queued file
    // dialog, which must be a save request; the window title becomes the chosen file's name.
    b->FileSaveClick(); // unnamed: Save As
    EXPECT_TRUE(b->Named());
    EXPECT_FALSE(b->Modified());
    EXPECT_EQ(b->windowTitle(), "fresh.wad");
    auto reread = std::make_unique<TQuickWadFile>();
    reread->LoadFromFile(path.toStdString());
    EXPECT_EQ(Ids(*reread), std::vector<std::string>{"brick"});
}

struct TCloseCase {
    const char* Title;
    bool Named;
    std::vector<QMessageBox::StandardButton> Answers;
    // CancelSaveAs answers the Save As dialog with cancel, which must keep the browser open and
    // modified.
    bool CancelSaveAs;
    bool Closes;
    bool StaysModified;
};

TEST_F(BrowserCommands, CloseQuestion) {
    const TCloseCase cases[] = {
        {"unmodified", true, {}, false, true, false},
        {"No", true, {QMessageBox::No}, false, true, false},
        {"Cancel", true, {QMessageBox::Cancel}, false, false, true},
        {"Yes, named", true, {QMessageBox::Yes}, false, true, false},
        {"Yes, unnamed, Save As cancelled", false, {QMessageBox::Yes}, true, false, true},
    };
    for (const TCloseCase& c : cases) {
        SCOPED_TRACE(c.Title);
        QTemporaryDir dir;
        TFormBrowser* b = Open(WadOf({{"a", 'D', libfile_test::MipTexture("a", 8, 8)}}));
        if (c.Named) b->SetFileName(dir.filePath("x.wad"));
        // Only cases with an answer are made modified; an unmodified browser must close without
        // asking.
        if (!c.Answers.empty()) b->SetModified(true);
        for (auto a : c.Answers)
            Dialogs.Answers.push_back(a);
        if (c.CancelSaveAs)
            Dialogs.FileNames.push_back([](const TFileNameRequest&, TFileNameAnswer&) { return false; });
        // Questions from opening are cleared so the count below holds only the close question,
        // which names "Unnamed.wad" when the library has no file.
        Dialogs.Questions.clear();
        EXPECT_EQ(b->FormCloseQuery(), c.Closes);
        EXPECT_EQ(b->Modified(), c.StaysModified);
        if (!c.Answers.empty()) {
            ASSERT_EQ(Dialogs.Questions.size(), 1);
            EXPECT_EQ(Dialogs.Questions[0],
                      c.Named ? "Save changes to x.wad?" : "Save changes to Unnamed.wad?");
        }
    }
}

TEST_F(BrowserCommands, EditorsOnItems) {
    // Two answers are queued for the opening: No to the palette item's offer, and an accepted
    // dialog for the console picture, an 'E' item of 64 zero bytes shown as TFlatGraphic.
    Dialogs.Answers.push_back(QMessageBox::No);                                 // the palette item's offer
    Dialogs.Dialogs.push_back([](QDialog&) { return int(QDialog::Accepted); }); // the console picture's size
    TFormBrowser* b = Open(WadOf({{"brick", 'D', libfile_test::MipTexture("brick", 16, 16)},
                                  {"con", 'E', libfile_test::Filled(64, 0)},
                                  {"pal", '@', RawPalette(1)}}));
    ASSERT_EQ((*b->Graphics())[1]->ClassName(), "TFlatGraphic");
    Select(*b, 0);
    b->EditViewDetailedClick();
    ASSERT_EQ(b->Editors().size(), 1);
    TfEditorForm* editor = b->Editors()[0];
    EXPECT_EQ(editor->ItemName(), "brick");
    EXPECT_FALSE(editor->ReadOnly());
    // The editor works on its own copy, not on the browser's graphic.
    EXPECT_NE(&editor->GetMyGraphic(), (*b->Graphics())[0]);
    b->UpdateCommandState();
    // While an item is open in an editor it can be neither deleted nor renamed.
    EXPECT_FALSE(Enabled(*b, bcEditDelete));
    EXPECT_FALSE(Enabled(*b, bcEditRename));
    // opened again: the same editor comes to the front
    b->EditViewDetailedClick();
    EXPECT_EQ(b->Editors().size(), 1);

    // cut copies, then refuses the delete
    b->EditCutClick();
    EXPECT_TRUE(Clip.HasFormat(CF_MIPMAPGRAPHIC));
    EXPECT_EQ(Dialogs.Messages,
              QStringList{"You cannot delete an entry that are open for editing. Please close first"});
    EXPECT_EQ(b->Graphics()->Count(), 3u);
    b->EditSaveAsClick();
    EXPECT_EQ(Dialogs.Messages.back(),
              "You cannot save an entry that are open for editing. Please close first");

    // the editor's Update replaces the item with a copy of its graphic
    editor->SetMyGraphic(NewMip("brick", 9));
    EXPECT_TRUE(b->UpdateFromEditor(editor));
    // Byte 40 of the stored data now holds NewMip's fill 9, so the editor's pixels reached the
    // library.
    EXPECT_EQ(libfile_test::DataOf(*b->LibFile(), "brick")[40], 9);
    // The item holds a copy, so the editor keeps its graphic.
    EXPECT_NE((*b->Graphics())[0], &editor->GetMyGraphic());
    EXPECT_TRUE(b->Modified());

    // a console picture opens read-only; a palette item does not open
    Select(*b, 1);
    // The console picture opens a second, read-only editor; the palette item opens none.
    b->EditViewDetailedClick();
    ASSERT_EQ(b->Editors().size(), 2);
    EXPECT_TRUE(b->Editors()[1]->ReadOnly());
    Select(*b, 2);
    b->EditViewDetailedClick();
    EXPECT_EQ(b->Editors().size(), 2);

    // After its first removal the browser no longer knows the editor: a second removal and an
    // update both return false, and the test deletes it.
    EXPECT_TRUE(b->RemoveEditor(editor));
    EXPECT_FALSE(b->RemoveEditor(editor));
    EXPECT_FALSE(b->UpdateFromEditor(editor));
    delete editor;
}

TEST_F(BrowserCommands, SaveItemToAFile) {
    QTemporaryDir dir;
    TFormBrowser* b = Open(WadOf({{"brick", 'D', libfile_test::MipTexture("brick", 8, 8)},
                                  {"odd", 'X', libfile_test::Filled(10, 0)}}));
    Select(*b, 1);
    b->EditSaveAsClick();
    // An item of type 'X' has no file format, so Save As only shows a message.
    EXPECT_EQ(Dialogs.Messages, QStringList{"This type of entry can not be saved"});
    Select(*b, 0);
    const QString path = dir.filePath("brick.mip");
    // The save dialog proposes the item's own name.
    Dialogs.FileNames.push_back([&](const TFileNameRequest& r, TFileNameAnswer& a) {
        EXPECT_EQ(r.FileName, "brick");
        a.FileName = path;
        return true;
    });
    b->EditSaveAsClick();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(b->Modified());
}

// Dragging copies the focused item into another browser; its own grid and a level refuse it.
TEST_F(BrowserCommands, DropCopiesFromAnotherBrowser) {
    Dialogs.Answers.push_back(QMessageBox::No); // the palette item's offer
    TFormBrowser* source =
        Open(WadOf({{"brick", 'D', libfile_test::MipTexture("brick", 8, 8)}, {"pal", '@', RawPalette(4)}}));
    Dialogs.Questions.clear();
    TFormBrowser* target = Open(WadOf({{"brick", 'D', libfile_test::MipTexture("brick", 8, 8)}}));
    Select(*source, 0);
    // A grid refuses a drag from itself and accepts one from another browser's grid.
    EXPECT_FALSE(source->Grid()->OnDragOver(*source->Grid()));
    EXPECT_TRUE(target->Grid()->OnDragOver(*source->Grid()));
    EXPECT_TRUE(source->Grid()->OnCanStartDrag());
    // The dropped "brick" clashes with the target's own and is stored as "Unnamed", as a separate
    // copy.
    target->Grid()->OnDragDrop(*source->Grid());
    EXPECT_EQ(BrowserIds(*target), (std::vector<std::string>{"brick", "Unnamed"}));
    EXPECT_EQ(source->Graphics()->Count(), 2u);
    EXPECT_NE((*target->Graphics())[1], (*source->Graphics())[0]);

    // a palette item dropped asks whether to use its colours
    Select(*source, 1);
    // Yes to the dropped palette item's question changes the target's palette; the source keeps
    // the fixture palette.
    Dialogs.Answers.push_back(QMessageBox::Yes);
    target->Grid()->OnDragDrop(*source->Grid());
    EXPECT_EQ(Dialogs.Questions, QStringList{"Do you wish to use the color information in this palette"});
    EXPECT_EQ(target->Palette()->Entries()[0].peBlue, 4);
    EXPECT_EQ(source->Palette(), Palette.Get());
}

struct THandOverCase {
    const char* Title;
    // Hands Browser the palette "game" holds; From is a browser whose one item is "game".
    std::function<void(TFormBrowser& Browser, TFormBrowser& From, TScriptedDialogs& Dialogs)> HandOver;
};

// A palette item's content is the palette it holds: whatever road hands the browser another palette to draw
// with, every palette item keeps its colours, in its thumbnail, saved to a file, copied and dragged to
// another library, the one accepted as the drawing palette too, while the textures take the new colours.
TEST_F(BrowserCommands, PaletteItemsKeepTheirColoursWhenTheBrowserTakesAPalette) {
    QTemporaryDir dir;
    const TBytes inv = RawPalette(10);
    const TBytes game = RawPalette(200);
    const QString gameFile = dir.filePath("game.lmp");
    WriteBytes(gameFile, game);
    const THandOverCase cases[] = {
        {"Yes when a palette file is loaded",
         [&](TFormBrowser& B, TFormBrowser&, TScriptedDialogs& D) {
             D.FileNames.push_back(TScriptedDialogs::Choose(gameFile, 6)); // raw palette
             D.Answers.push_back(QMessageBox::Yes);
             B.EditLoadClick();
         }},
        {"Yes when a palette item is dropped",
         [](TFormBrowser& B, TFormBrowser& From, TScriptedDialogs& D) {
             Select(From, 0);
             D.Answers.push_back(QMessageBox::Yes);
             B.Grid()->OnDragDrop(*From.Grid());
         }},
        {"the main window's palette",
         [](TFormBrowser& B, TFormBrowser& From, TScriptedDialogs&) {
             B.SetPalette((*From.Graphics())[0]->GetPalette256());
         }},
    };
    // Entry n of a raw palette is three bytes, red, green and blue, at n × 3: entry 17 reads bytes
    // 51 to 53.
    const auto colour = [](const TBytes& Raw, int Entry) {
        const auto at = static_cast<std::size_t>(Entry) * 3;
        return QColor(Raw[at], Raw[at + 1], Raw[at + 2]);
    };
    // The thumbnail's cell of palette entry Entry, at its middle.
    const auto shown = [](TFormBrowser& B, int Index, int Entry) {
        const QImage shot = B.Grid()->viewport()->grab().toImage();
        const int cols = B.Grid()->ColCount();
        const QRect cell = B.Grid()->CellRect(Index % cols, Index / cols);
        TRect r{cell.left() + 2, cell.top() + 2, cell.right() - 1, cell.bottom() - 1 - B.LabelHeight()};
        FitRect(r, 128, 128, true, 3);
        const int cw = (r.Right - r.Left) / 16;
        const int ch = (r.Bottom - r.Top) / 16;
        return shot.pixelColor(r.Left + (Entry % 16) * cw + cw / 2, r.Top + (Entry / 16) * ch + ch / 2);
    };
    // Checks the four places a palette item's own colours show: its thumbnail, a file saved from
    // it, the clipboard and a drop into a new library.
    const auto expectHeld = [&](TFormBrowser& B, const std::string& Name, const TBytes& Raw) {
        SCOPED_TRACE(Name);
        const int index = B.IndexOfEntry(QString::fromStdString(Name));
        ASSERT_GE(index, 0);
        for (int entry : {0, 17, 255})
            EXPECT_EQ(shown(B, index, entry), colour(Raw, entry)) << "thumbnail, entry " << entry;
        Select(B, index);
        const QString file = dir.filePath(QString::fromStdString(Name) + "_saved.lmp");
        // The file name is queued before Save As asks for it.
        Dialogs.FileNames.push_back(TScriptedDialogs::Choose(file));
        B.EditSaveAsClick();
        EXPECT_EQ(FileBytes(file), Raw) << "saved to a file";
        B.EditCopyClick();
        TPaletteGraphic copied;
        copied.LoadFromClipboardFormat(CF_PALETTEGRAPHIC, Clip.GetAsHandle(CF_PALETTEGRAPHIC),
                                       Clip.GetPalette());
        // The raw save format makes the clipboard copy comparable byte for byte with Raw.
        copied.SetSaveFormat(TMy256Palette::sfRaw);
        TMemoryStream onClipboard;
        copied.SaveToStream(onClipboard);
        EXPECT_EQ(TBytes(onClipboard.Bytes().begin(), onClipboard.Bytes().end()), Raw) << "copied";
        TFormBrowser* target = Open(std::make_unique<TQuickWadFile>());
        // The drop of a palette item asks about its colours; No leaves the new library's palette
        // alone.
        Dialogs.Answers.push_back(QMessageBox::No);
        target->Grid()->OnDragDrop(*B.Grid());
        EXPECT_EQ(libfile_test::DataOf(*target->LibFile(), Name), Raw) << "dragged";
    };
    for (const THandOverCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // the library's palette items offered, one after the other
        Dialogs.Answers.insert(Dialogs.Answers.end(), {QMessageBox::No, QMessageBox::No});
        TFormBrowser* b = Open(WadOf({{"inv", '@', inv},
                                      {"brick", 'D', libfile_test::MipTexture("brick", 16, 16, 3)},
                                      {"keep", '@', RawPalette(99)}}));
        Dialogs.Answers.push_back(QMessageBox::No);
        TFormBrowser* from = Open(WadOf({{"game", '@', game}}));
        c.HandOver(*b, *from, Dialogs);
        ASSERT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join('|').toStdString();
        // The browser must now draw with another palette, and the texture at index 1 must use that
        // same palette.
        ASSERT_NE(b->Palette(), Palette.Get());
        EXPECT_EQ(b->Palette()->Entries()[1].peBlue, 200);
        EXPECT_EQ((*b->Graphics())[1]->GetPalette256(), b->Palette()) << "the texture takes it";
        expectHeld(*b, "inv", inv);
        expectHeld(*b, "keep", RawPalette(99));
        // Whichever road added "game" as an item, it too must keep its own colours.
        const bool accepted = b->IndexOfEntry("game") >= 0;
        if (accepted) expectHeld(*b, "game", game);
        // and the next palette handed over leaves them all as they are
        b->SetPalette(Palette.Get());
        expectHeld(*b, "inv", inv);
        if (accepted) expectHeld(*b, "game", game);
        EXPECT_EQ(libfile_test::DataOf(*b->LibFile(), "inv"), inv);
    }
}

TEST_F(BrowserCommands, StatusTextsReachTheMainWindow) {
    // A main window exists so the browser's status texts have somewhere to go.
    TMainForm main;
    TFormBrowser* b = Open(WadOf({{"brick", 'D', libfile_test::MipTexture("brick", 8, 8)}}));
    EXPECT_EQ(main.HintText(), "Build item 1");
    Select(*b, 0);
    b->EditCopyClick();
    EXPECT_EQ(main.HintText(), "Copied item to the clipboard");
    b->EditCutClick();
    EXPECT_EQ(main.HintText(), "Cutted item to the clipboard");
    b->EditPasteClick();
    EXPECT_EQ(main.HintText(), "Pasted item from the clipboard");
    Dialogs.Errors.clear();
}

} // namespace

struct TTypedNameCase {
    const char* Title;
    QString Typed;
    std::string Stored; // empty: refused with Message
    QString Message;
};

// A typed name is stored as Latin-1 bytes, in the directory and in the texture alike, through New item and
// Rename; a character Latin-1 cannot hold is refused and nothing changes.
TEST_F(BrowserCommands, TypedNamesAreStoredAsLatin1OrRefused) {
    // Latin-1 maps U+00E9 to the single byte 0xE9 and U+00FF to 0xFF; the euro sign and a
    // character beyond the basic plane have no Latin-1 byte and are refused, while control
    // characters other than zero are stored as they are.
    const TTypedNameCase cases[] = {
        {"accented letter", QString::fromUtf8("caf\xc3\xa9"), "caf\xe9", {}},
        {"last Latin-1 character", QString::fromUtf8("y\xc3\xbf"), "y\xff", {}},
        {"euro sign",
         QString::fromUtf8("\xe2\x82\xac"
                           "uro"),
         "", QString::fromUtf8("A name cannot hold the character \"\xe2\x82\xac\"")},
        {"beyond the basic plane", QString::fromUtf8("a\xf0\x9f\x98\x80"), "",
         QString::fromUtf8("A name cannot hold the character \"\xf0\x9f\x98\x80\"")},
        // a zero would end the name in the texture's header but not in the directory
        {"zero character", QString("ab") + QChar(0) + "cd", "", "A name cannot hold the character U+0000"},
        {"other control characters", QString::fromLatin1("a\tb\x01\x7f\x9f"), "a\tb\x01\x7f\x9f", {}},
    };
    for (const TTypedNameCase& c : cases) {
        SCOPED_TRACE(c.Title);
        Dialogs.Messages.clear();
        TFormBrowser* created = Open(WadOf({{"brick", 'D', libfile_test::MipTexture("brick", 16, 16)}}));
        // The handler types the name into the New item form's id field and presses OK; its result
        // tells EditNewClick whether the form was accepted.
        Dialogs.Dialogs.push_back([&](QDialog& Dialog) {
            auto& form = dynamic_cast<TFormCreateGraphicDialog&>(Dialog);
            form.me_Id->setText(c.Typed);
            form.b_OK->click();
            return form.result();
        });
        created->EditNewClick();

        // The same typed name goes through Rename in a second browser, so both roads are checked
        // side by side.
        TFormBrowser* renamed = Open(WadOf({{"brick", 'D', libfile_test::MipTexture("brick", 16, 16)}}));
        Select(*renamed, 0);
        Dialogs.Inputs.push_back([&](QString& v) {
            v = c.Typed;
            return true;
        });
        renamed->EditRenameClick();

        if (c.Stored.empty()) {
            // Each road shows the refusal once, hence two messages, and RenameGraphic called
            // directly throws the same text.
            EXPECT_EQ(Dialogs.Messages, (QStringList{c.Message, c.Message}));
            ExpectMessage([&] { renamed->RenameGraphic("brick", c.Typed); }, c.Message.toStdString());
            for (TFormBrowser* b : {created, renamed}) {
                EXPECT_EQ(BrowserIds(*b), std::vector<std::string>{"brick"});
                EXPECT_EQ(Ids(*b->LibFile()), std::vector<std::string>{"brick"});
                EXPECT_EQ(NameInside(*b->LibFile(), "brick"), "brick");
                EXPECT_FALSE(b->Modified());
            }
            continue;
        }
        EXPECT_TRUE(Dialogs.Messages.isEmpty());
        EXPECT_EQ(BrowserIds(*created), (std::vector<std::string>{"brick", c.Stored}));
        EXPECT_EQ(Ids(*created->LibFile()), (std::vector<std::string>{"brick", c.Stored}));
        EXPECT_EQ(NameInside(*created->LibFile(), c.Stored), c.Stored);
        EXPECT_EQ(BrowserIds(*renamed), std::vector<std::string>{c.Stored});
        EXPECT_EQ(Ids(*renamed->LibFile()), std::vector<std::string>{c.Stored});
        EXPECT_EQ(NameInside(*renamed->LibFile(), c.Stored), c.Stored);
    }
}

// Names read from a file, bytes above 0x7F included, show as one character a byte and go back unchanged
// through the editor, a rename to themselves, a drop and a save.
TEST_F(BrowserCommands, NamesFromAFileKeepTheirBytes) {
    // The last name is exactly 16 bytes, so its header field has no terminating zero.
    const std::string names[] = {"caf\xe9", "\x80\x9f\xa0\xff", "full_16_bytes_\xfe\xfd"};
    QTemporaryDir dir;
    const QString path = dir.filePath("names.wad");
    std::vector<TWadItem> items;
    for (const std::string& n : names)
        items.push_back({n, 'D', libfile_test::MipTexture(n, 16, 16)});
    {
        // The file is built byte by byte rather than saved by the library, so the names are read
        // exactly as written.
        const TBytes bytes = libfile_test::BuildWad(items);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    auto lib = std::make_unique<TQuickWadFile>();
    lib->LoadFromFile(path.toStdString());
    TFormBrowser* b = Open(std::move(lib));
    b->SetFileName(path);
    const std::vector<std::string> stored(std::begin(names), std::end(names));
    ASSERT_EQ(BrowserIds(*b), stored);
    for (int i = 0; i < 3; ++i) {
        const std::string& n = names[i];
        Select(*b, i);
        // The rename box shows each byte as one character; answering with it unchanged must leave
        // the library unmodified.
        Dialogs.Inputs.push_back([&](QString& v) {
            EXPECT_EQ(v, QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size())));
            return true;
        });
        b->EditRenameClick();
    }
    EXPECT_FALSE(b->Modified());
    TFormBrowser* target = Open(std::make_unique<TQuickWadFile>());
    for (int i = 0; i < 3; ++i) {
        const std::string& n = names[i];
        SCOPED_TRACE(i);
        const QString shown = QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
        Select(*b, i);
        // A rename away and back must restore the same bytes in the directory and in the header.
        b->RenameGraphic(shown, "x");
        b->RenameGraphic("x", shown);
        EXPECT_EQ(BrowserIds(*b)[static_cast<std::size_t>(i)], n);
        EXPECT_EQ(NameInside(*b->LibFile(), n), n);

        // An editor opened, updated and removed for each name must show the name and store the
        // update under it.
        b->EditViewDetailedClick();
        ASSERT_EQ(b->Editors().size(), 1);
        TfEditorForm* editor = b->Editors()[0];
        EXPECT_EQ(editor->ItemName(), shown);
        EXPECT_TRUE(editor->windowTitle().endsWith(", " + shown));
        editor->SetMyGraphic(NewMip(n.c_str(), 9));
        EXPECT_TRUE(b->UpdateFromEditor(editor));
        EXPECT_EQ(libfile_test::DataOf(*b->LibFile(), n)[40], 9);
        EXPECT_TRUE(b->RemoveEditor(editor));
        delete editor;

        // Each item dropped into the target keeps its bytes as a name there too.
        target->Grid()->OnDragDrop(*b->Grid());
        EXPECT_EQ(BrowserIds(*target).back(), n);
        EXPECT_EQ(NameInside(*target->LibFile(), n), n);
    }
    // The saved file read back must hold every name byte for byte.
    b->FileSave->trigger();
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
    auto reread = std::make_unique<TQuickWadFile>();
    reread->LoadFromFile(path.toStdString());
    EXPECT_EQ(Ids(*reread), stored);
    for (const std::string& n : names)
        EXPECT_EQ(NameInside(*reread, n), n);
}

namespace {

// What the editor holds before its Update: another library's texture pasted in, or a picture built into a
// new texture as its level 1 (which has no name of its own).
enum class TEditorContent { PastedTexture, PictureBuiltIntoNewTexture };

struct TUpdateNameCase {
    const char* Title;
    bool Level; // a BSP level, else a WAD2 library
    TEditorContent Content;
    bool ByCloseQuestion; // the "update?" on closing the editor, else Edit|Update
};

} // namespace

// An Update stores the editor's graphic under the item's own name: in the directory and in the mip texture's
// header alike, in the browser at once and in the file saved and loaded again.
TEST_F(BrowserCommands, UpdateKeepsTheItemsOwnName) {
    const TUpdateNameCase cases[] = {
        {"library, texture pasted", false, TEditorContent::PastedTexture, false},
        {"library, picture built into a texture", false, TEditorContent::PictureBuiltIntoNewTexture, true},
        {"level, texture pasted", true, TEditorContent::PastedTexture, true},
        {"level, picture built into a texture", true, TEditorContent::PictureBuiltIntoNewTexture, false},
    };
    QTemporaryDir dir;
    for (const TUpdateNameCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // The level item's name starts with "*", the library item's does not.
        const std::string own = c.Level ? "*tele4" : "crate4";
        const std::vector<std::string> ids = {own, "other"};
        const QString path = dir.filePath(c.Level ? "start.bsp" : "lib.wad");
        std::unique_ptr<TLibFile> lib;
        if (c.Level) {
            auto level = std::make_unique<TQuickBspFile>();
            // The level is built in memory from a texture lump holding both textures and read
            // through the level loader.
            TMemoryStream bytes(libfile_test::BuildBsp(libfile_test::SampleLumps(libfile_test::TextureLumpOf(
                {libfile_test::MipTexture(own, 16, 16), libfile_test::MipTexture("other", 16, 16)}))));
            level->LoadFromStream(bytes);
            lib = std::move(level);
        } else {
            lib = WadOf({{own, 'D', libfile_test::MipTexture(own, 16, 16)},
                         {"other", 'D', libfile_test::MipTexture("other", 16, 16)}});
        }
        TFormBrowser* b = Open(std::move(lib));
        b->SetFileName(path);
        Select(*b, 0);
        b->EditViewDetailedClick();
        ASSERT_EQ(b->Editors().size(), 1);
        // A QPointer is needed because closing the editor may delete it; isNull then tells the
        // test not to touch it.
        QPointer<TfEditorForm> editor = b->Editors()[0];

        if (c.Content == TEditorContent::PastedTexture) {
            // The pasted texture's header names "aqf006b", not the item, so the Update must put
            // the item's own name back.
            Clip.Assign(*Mip("aqf006b", 16, 5));
            editor->EditPasteClick();
        } else {
            TMemoryStream bytes(Picture(64, 64, 9));
            TFlatSizeGraphic picture;
            picture.LoadFromStream(bytes);
            Clip.Assign(picture);
            // The paste dialog is answered by choosing to create a new mip texture from the first
            // level; the resample that follows is confirmed with Ok.
            Dialogs.Dialogs.push_back([](QDialog& D) {
                auto& dialog = dynamic_cast<TFormPasteFlatIntoMipMap&>(D);
                dialog.rb_CreateMipMap->click();
                dialog.rb_submip[0]->click();
                return int(QDialog::Accepted);
            });
            editor->EditPasteClick();
            Dialogs.Answers.push_back(QMessageBox::Ok);
            editor->EditResampleClick();
        }
        ASSERT_TRUE(editor->Modified());
        if (c.ByCloseQuestion) {
            Dialogs.Answers.push_back(QMessageBox::Yes);
            editor->close();
            // Deferred deletes are delivered so the closed editor is actually destroyed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(
                Dialogs.Questions.last().startsWith(QString::fromStdString("Update changes to '" + own)));
            EXPECT_TRUE(editor.isNull());
        } else {
            editor->EditUpdate->trigger();
            EXPECT_FALSE(editor->Modified());
        }

        // what the browser shows is what the library holds
        EXPECT_EQ(BrowserIds(*b), ids);
        EXPECT_EQ(Ids(*b->LibFile()), ids);
        EXPECT_EQ(NameInside(*b->LibFile(), own), own);
        auto* shown = dynamic_cast<TMipMapGraphic*>((*b->Graphics())[0]);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(NameText(shown->TextureName()).toStdString(), own);
        // Byte 20 of the stored data tells the two contents apart: 16 for the 16 × 16 pasted
        // texture, 64 for the 64 × 64 picture.
        EXPECT_EQ(libfile_test::DataOf(*b->LibFile(), own)[20],
                  c.Content == TEditorContent::PastedTexture ? 16 : 64);

        b->FileSave->trigger();
        EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join('|').toStdString();
        std::unique_ptr<TLibFile> reread;
        if (c.Level)
            reread = std::make_unique<TQuickBspFile>();
        else
            reread = std::make_unique<TQuickWadFile>();
        reread->LoadFromFile(path.toStdString());
        EXPECT_EQ(Ids(*reread), ids);
        EXPECT_EQ(NameInside(*reread, own), own);
        // Only the Edit|Update road leaves the editor alive, and then the test removes and deletes
        // it.
        if (editor) {
            EXPECT_TRUE(b->RemoveEditor(editor));
            delete editor.data();
        }
    }
}

namespace {

enum class TAddRoad { Paste, Load, Drop };

struct TAddedNameCase {
    const char* Title;
    TAddRoad Road;
    std::string Source; // the texture copied or dropped, or the base name of the .mip file loaded
    std::string Stored; // the new item's name in the directory and in its own header
};

} // namespace

// A texture added by Paste, Load or Drop carries the name the library stored it under in its own header too,
// in the browser at once and in the file saved and loaded again; the texture's pixels are as they came. A
// texture already in the library whose header names another one is kept byte for byte.
TEST_F(BrowserCommands, AddedTexturesCarryTheirStoredNameInTheirHeader) {
    // "crwdh6" and "Unnamed" are taken, so a paste becomes "Unnamed1"; a load takes the file's
    // base name, not the header's "crate4"; "old oak plank wall 2" is cut to 16 bytes with blanks
    // turned to underscores; a dropped "*tele4" clashes and becomes "Unnamed1".
    const TAddedNameCase cases[] = {
        {"paste into the same library", TAddRoad::Paste, "crwdh6", "Unnamed1"},
        {"load of a .mip whose header names another texture", TAddRoad::Load, "plank", "plank"},
        {"load, the name cut and its blanks turned by the library", TAddRoad::Load, "old oak plank wall 2",
         "old_oak_plank_wa"},
        {"drop of a taken name", TAddRoad::Drop, "*tele4", "Unnamed1"},
    };
    // "door" was made elsewhere: its header names another texture
    const std::vector<TWadItem> items = {{"crwdh6", 'D', libfile_test::MipTexture("crwdh6", 16, 16, 3)},
                                         {"Unnamed", 'D', libfile_test::MipTexture("Unnamed", 16, 16, 4)},
                                         {"*tele4", 'D', libfile_test::MipTexture("*tele4", 16, 16, 5)},
                                         {"door", 'D', libfile_test::MipTexture("door_old", 16, 16, 6)}};
    QTemporaryDir dir;
    const QString path = dir.filePath("lib.wad");
    // Writing through the library gives the exact bytes a later save produces, which the block
    // below checks.
    WadOf(items)->SaveToFile(path.toStdString()); // written as the library writes, so a save keeps its bytes
    const TBytes original = FileBytes(path);
    {
        auto lib = std::make_unique<TQuickWadFile>();
        lib->LoadFromFile(path.toStdString());
        TFormBrowser* b = Open(std::move(lib));
        b->SetFileName(path);
        b->SetModified(true);
        b->FileSave->trigger();
        EXPECT_EQ(FileBytes(path), original) << "a library opened and saved";
    }
    for (const TAddedNameCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Each case starts from the same original file.
        WriteBytes(path, original);
        auto lib = std::make_unique<TQuickWadFile>();
        lib->LoadFromFile(path.toStdString());
        TFormBrowser* b = Open(std::move(lib));
        b->SetFileName(path);
        TBytes source;
        switch (c.Road) {
        case TAddRoad::Paste:
            source = libfile_test::DataOf(*b->LibFile(), c.Source);
            Select(*b, 0);
            b->EditCopyClick();
            b->EditPasteClick();
            break;
        case TAddRoad::Load: {
            source = libfile_test::MipTexture("crate4", 16, 16, 9);
            const QString mip = dir.filePath(QString::fromStdString(c.Source) + ".mip");
            WriteBytes(mip, source);
            Dialogs.FileNames.push_back(TScriptedDialogs::Choose(mip));
            b->EditLoadClick();
            break;
        }
        case TAddRoad::Drop: {
            source = libfile_test::MipTexture(c.Source, 16, 16, 8);
            TFormBrowser* from = Open(WadOf({{c.Source, 'D', source}}));
            Select(*from, 0);
            b->Grid()->OnDragDrop(*from->Grid());
            break;
        }
        }
        const std::vector<std::string> ids = {"crwdh6", "Unnamed", "*tele4", "door", c.Stored};
        EXPECT_EQ(BrowserIds(*b), ids);
        EXPECT_EQ(Ids(*b->LibFile()), ids);
        EXPECT_EQ(NameInside(*b->LibFile(), c.Stored), c.Stored);
        auto* shown = dynamic_cast<TMipMapGraphic*>((*b->Graphics())[4]);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(NameText(shown->TextureName()).toStdString(), c.Stored);

        b->FileSave->trigger();
        EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join('|').toStdString();
        TQuickWadFile reread;
        reread.LoadFromFile(path.toStdString());
        EXPECT_EQ(Ids(reread), ids);
        EXPECT_EQ(NameInside(reread, c.Stored), c.Stored);
        const TBytes stored = libfile_test::DataOf(reread, c.Stored);
        // Sizes must match and every byte from 16 on must equal the source, so only the 16-byte
        // name field differs.
        ASSERT_EQ(stored.size(), source.size());
        EXPECT_TRUE(std::equal(stored.begin() + 16, stored.end(), source.begin() + 16))
            << "only the name changes";
        // Every original item, "door" with its mismatched header included, must come back byte for
        // byte.
        for (const TWadItem& item : items)
            EXPECT_EQ(libfile_test::DataOf(reread, item.Name), item.Data) << item.Name;
    }
}
