/*
 * Tests the main data module's file work. It covers the global module pointer, extension handling
 * in the open and save dialogs and the settings they carry between uses, loading a graphic or
 * palette by extension and chosen filter entry, and saving each kind of item in its own form or as
 * a bitmap. It also covers creating new items through the create dialog and turning a bitmap into
 * a picture in a shared palette. Most tests queue answers in the scripted dialogs before calling
 * the module, then read back the requests those dialogs received and the files written to a
 * temporary directory. The last two tests drive Qt's own file dialog and message box through
 * WhenModal timers that fire while the module's call waits in their event loop.
 */
#include "ScriptedDialogs.h"

#include "app/CreateGraphicDialogForm.h"
#include "app/MainDataModuleUnit.h"
#include "app/QtPlatform.h"
#include "library/DefaultGraphic.h"
#include "library/FlatGraphicUnit.h"
#include "library/LibBspFileUnit.h"
#include "library/LibWadFileUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "tests/NamedPipe.h"
#include "tests/TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace {

// Every test gets its own temporary directory, a new shared palette reference, a module and
// scripted dialogs. Files are written and read only inside FDir.
class DataModule : public ::testing::Test {
protected:
    QString Path(const QString& Name) const { return FDir.path() + "/" + Name; }
    static QByteArray ReadAll(const QString& FileName) {
        QFile file(FileName);
        // A file that cannot be opened yields the marker text instead of empty bytes, so a missing
        // file fails size or prefix checks.
        if (!file.open(QIODevice::ReadOnly)) return "<no file>";
        return file.readAll();
    }
    static void WriteAll(const QString& FileName, const QByteArray& Bytes) {
        QFile file(FileName);
        // ASSERT_TRUE in this void helper returns only from the helper, so a failed open is
        // reported but the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
    }
    // Converts to the local 8-bit file-name encoding for the library calls that take std::string
    // paths.
    static std::string Local(const QString& FileName) { return QFile::encodeName(FileName).toStdString(); }

    // A mip texture of Width x Height whose level 0 pixel (x, y) is palette index (x + y) % 256.
    std::unique_ptr<TMipMapGraphic> MipMap(std::int32_t Width, std::int32_t Height) {
        auto mipMap = std::make_unique<TMipMapGraphic>();
        // The palette is set first so the pixels below can be drawn in its colours.
        mipMap->SetPalette256(Palette.Get());
        mipMap->SetWidth(Width);
        mipMap->SetHeight(Height);
        TBitmap level(Width, Height);
        for (std::int32_t y = 0; y < Height; ++y)
            for (std::int32_t x = 0; x < Width; ++x)
                level.SetPixel(x, y, Palette->GetColor(static_cast<std::uint8_t>((x + y) % 256)));
        mipMap->SetBitMaps(0, level);
        // Only level 0 is drawn; the smaller levels come from resampling, and later tests rely on
        // them being half size at each step (32 × 32 gives 8 wide at level 2).
        mipMap->ResampleSubMips();
        mipMap->SetTextureName("brick");
        return mipMap;
    }

    QTemporaryDir FDir;
    TPaletteRef Palette = TPaletteRef::Create();
    TMainDataModule Module;
    TScriptedDialogs Script;
};

// 768 bytes that are both a raw palette and a 16 x 16 picture with size header.
QByteArray PaletteOrPicture() {
    // 768 bytes is 256 colours × 3, a full raw palette. Bytes 0 and 4 put 16 in the low byte of
    // each of the first two four-byte words.
    QByteArray bytes(768, '\0');
    bytes[0] = 16;
    bytes[4] = 16;
    for (int i = 8; i < 768; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Entries are counted from 1 and written as description|pattern pairs. Entry 3 is flat sized
// textures, entry 5 is graphic or bitmap and entry 6 is raw palette, which the load tests pick by
// index.
const QString LoadFilter =
    "Graphic (*.mip;*.lmp)|*.mip;*.lmp|MipMap Textures (*.mip)|*.mip|"
    "Flat Sized Textures (*.lmp)|*.lmp|Windows Bitmap (*.bmp)|*.bmp|"
    "Graphic or Bitmap (*.mip;*.lmp;*.bmp)|*.mip;*.lmp;*.bmp|Raw palette (*.lmp)|*.lmp|"
    "Ascii palette (*.asc)|*.asc";

} // namespace

TEST_F(DataModule, GlobalIsSetWhileTheModuleLives) {
    EXPECT_EQ(MainDataModule, &Module);
    {
        TMainDataModule other;
        // The global follows the newest module and is set to nullptr when that module is
        // destroyed. It does not go back to the outer one.
        EXPECT_EQ(MainDataModule, &other);
    }
    EXPECT_EQ(MainDataModule, nullptr);
}

// A name without an extension gets the default one. A matching extension in any letter case is
// kept. Another extension or a bare trailing dot is kept and flagged. A dot in a directory name
// does not count as an extension.
TEST_F(DataModule, SaveDialogAddsTheDefaultExtensionAndFlagsAnother) {
    const struct {
        const char* Typed;
        const char* Chosen;
        bool Different;
    } cases[] = {
        {"brick", "brick.mip", false},     {"brick.mip", "brick.mip", false},
        {"brick.MIP", "brick.MIP", false}, {"brick.bmp", "brick.bmp", true},
        {"brick.", "brick.", true},        {"dir.v2/brick", "dir.v2/brick.mip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        Module.SaveDialog.DefaultExt = "mip";
        // The flag is preset to the opposite of the expected value, so each check proves that
        // Execute wrote it.
        Module.SaveDialog.ExtensionDifferent = !c.Different;
        Script.FileNames.push_back(TScriptedDialogs::Choose(c.Typed));
        ASSERT_TRUE(Module.SaveDialog.Execute(nullptr));
        EXPECT_EQ(Module.SaveDialog.FileName, c.Chosen);
        EXPECT_EQ(Module.SaveDialog.ExtensionDifferent, c.Different);
        EXPECT_TRUE(Script.FileRequests.back().Save);
    }
}

TEST_F(DataModule, DialogsCarryTheirSettingsFromOneUseToTheNext) {
    WriteAll(Path("wall.lmp"), PaletteOrPicture());
    std::unique_ptr<TGraphic> graphic;
    QString name, status;
    bool loaded = false;

    // The filter entry chosen when the dialog closed is the one it opens with next time.
    Script.FileNames.push_back(TScriptedDialogs::Choose(Path("wall.lmp"), 6));
    Module.DoFlatLoad(Palette.Get(), graphic, name, loaded, status);
    // A fresh dialog opens at entry 1; the entry 6 chosen here is what the next request must open
    // with.
    EXPECT_EQ(Script.FileRequests[0].FilterIndex, 1);
    EXPECT_EQ(Script.FileRequests[0].Title, "Load graphic");
    EXPECT_EQ(Script.FileRequests[0].Filter, LoadFilter);
    EXPECT_EQ(Script.FileRequests[0].DefaultExt, "mip");
    EXPECT_FALSE(Script.FileRequests[0].Save);
    Script.FileNames.push_back(TScriptedDialogs::Choose(Path("wall.lmp")));
    Module.DoFlatLoad(Palette.Get(), graphic, name, loaded, status);
    EXPECT_EQ(Script.FileRequests[1].FilterIndex, 6);
    // DoFlatLoad opens with an empty file name, while the bare Execute below still shows the last
    // chosen file.
    EXPECT_EQ(Script.FileRequests[1].FileName, "");
    // The second answer gives no entry, and the file is again read as a raw palette, which matches
    // the carried entry 6.
    EXPECT_EQ(status, "Palette loaded from file");

    // A use that sets only the filter (the library File|Open) keeps the title and file of the last use.
    Module.OpenDialog.Filter = "WAD2 files (*.wad)|*.wad|BSP files (*.bsp)|*.bsp";
    // An answer returning false stands for Cancel.
    Script.FileNames.push_back([](const TFileNameRequest&, TFileNameAnswer&) { return false; });
    EXPECT_FALSE(Module.OpenDialog.Execute(nullptr));
    EXPECT_EQ(Script.FileRequests[2].Title, "Load graphic");
    EXPECT_EQ(Script.FileRequests[2].FileName, Path("wall.lmp"));
    EXPECT_EQ(Script.FileRequests[2].FilterIndex, 6);

    // The save dialog keeps its own settings apart from the open dialog's.
    auto palette = std::make_unique<TPaletteGraphic>();
    bool saved = true;
    QString itemName = "pal";
    Script.FileNames.push_back([](const TFileNameRequest&, TFileNameAnswer&) { return false; });
    // The palette item is saved under the item name "pal", which the save dialog is offered.
    // Cancelling leaves the name as it was and reports the item not saved.
    Module.DoFlatSaveAs(*palette, itemName, saved, status);
    EXPECT_EQ(Script.FileRequests[3].FilterIndex, 1);
    EXPECT_EQ(Script.FileRequests[3].Title, "Save palette item as");
    EXPECT_EQ(Script.FileRequests[3].FileName, "pal");
    EXPECT_TRUE(Script.FileRequests[3].Save);
    EXPECT_FALSE(saved);
    EXPECT_EQ(status, "Item not saved");
    EXPECT_EQ(itemName, "pal");
}

TEST_F(DataModule, LoadsByExtensionAndFilterEntry) {
    WriteAll(Path("wall.LMP"), PaletteOrPicture());
    WriteAll(Path("sky.pcx"), "not read");
    // A JASC text palette header followed by 256 lines of "1 2 3", one per colour.
    QByteArray ascii = "JASC-PAL\r\n0100\r\n256\r\n";
    for (int i = 0; i < 256; ++i)
        ascii += "1 2 3\r\n";
    WriteAll(Path("colours.asc"), ascii);
    {
        std::unique_ptr<TMipMapGraphic> mipMap = MipMap(16, 8);
        mipMap->SaveToFile(Local(Path("brick.mip")));
        SaveBitmapToFile(mipMap->GetBitMaps(0), Local(Path("shot.bmp")));
    }
    const struct {
        const char* File;
        int FilterIndex;
        const char* Class;
        const char* Status;
        const char* ItemName;
    } cases[] = {
        {"wall.LMP", 6, "TPaletteGraphic", "Palette loaded from file", "wall"},
        {"wall.LMP", 3, "TFlatSizeGraphic", "Graphic loaded from file", "wall"},
        {"wall.LMP", 5, "TFlatSizeGraphic", "Graphic loaded from file", "wall"},
        {"colours.asc", 1, "TPaletteGraphic", "Palette loaded from file", "colours"},
        {"brick.mip", 6, "TMipMapGraphic", "Graphic loaded from file", "brick"},
        {"brick", 1, "TMipMapGraphic", "Graphic loaded from file", "brick"}, // typed without its extension
        {"shot.bmp", 6, "TFlatSizeGraphic", "Bitmap loaded from file", "shot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " entry " + std::to_string(c.FilterIndex));
        std::unique_ptr<TGraphic> graphic;
        QString name, status;
        bool loaded = false;
        Script.FileNames.push_back(TScriptedDialogs::Choose(Path(c.File), c.FilterIndex));
        Module.DoFlatLoad(Palette.Get(), graphic, name, loaded, status);
        ASSERT_TRUE(loaded);
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->ClassName(), c.Class);
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(name, c.ItemName);
        // Loaded pictures must share the fixture's palette object, not a copy.
        if (auto* sub = dynamic_cast<TSubFlatGraphic*>(graphic.get());
            sub && std::string(c.Class) != "TPaletteGraphic") {
            EXPECT_EQ(sub->GetPalette256(), Palette.Get());
        }
    }

    std::unique_ptr<TGraphic> graphic;
    QString name, status;
    // loaded starts true, so the check after the throw shows that the outputs are reset even when
    // the load fails.
    bool loaded = true;
    Script.FileNames.push_back(TScriptedDialogs::Choose(Path("sky.pcx")));
    try {
        Module.DoFlatLoad(Palette.Get(), graphic, name, loaded, status);
        ADD_FAILURE() << "loaded sky.pcx";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TMainDataModule.DoFlatLoad error : Don't know how to handle extension .pcx");
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(graphic, nullptr);
    EXPECT_EQ(status, "Item not loaded");
}

TEST_F(DataModule, FailedLoadKeepsNothing) {
    WriteAll(Path("short.mip"), QByteArray(10, 'x'));
    std::unique_ptr<TGraphic> graphic;
    QString name, status;
    bool loaded = true;
    Script.FileNames.push_back(TScriptedDialogs::Choose(Path("short.mip")));
    EXPECT_THROW(Module.DoFlatLoad(Palette.Get(), graphic, name, loaded, status), Exception);
    EXPECT_EQ(graphic, nullptr);
    EXPECT_FALSE(loaded);
    // A reference count back at 1 shows that the half-built graphic released its hold on the
    // shared palette.
    EXPECT_EQ(Palette->RefCount(), 1);
}

// A named pipe chosen for Load is refused by name, whatever the extension makes of it, before anything waits
// on it.
TEST_F(DataModule, LoadRefusesANamedPipe) {
    // One pipe per extension, so each loader path meets it; the message names the pipe's path.
    for (const char* name : {"pipe.bmp", "pipe.mip", "pipe.lmp", "pipe.asc"}) {
        SCOPED_TRACE(name);
        const TNamedPipe pipe(Local(Path(name)));
        ASSERT_TRUE(pipe.Made);
        std::unique_ptr<TGraphic> graphic;
        QString itemName, status;
        bool loaded = true;
        Script.FileNames.push_back(TScriptedDialogs::Choose(Path(name)));
        EXPECT_EQ(MESSAGE_OF(Module.DoFlatLoad(Palette.Get(), graphic, itemName, loaded, status)),
                  "Cannot open file " + pipe.Path() + " : not a regular file");
        EXPECT_FALSE(loaded);
        EXPECT_EQ(graphic, nullptr);
    }
}

TEST_F(DataModule, SavesAPaletteRawUnlessAnotherExtensionIsChosen) {
    const struct {
        const char* Typed;
        int FilterIndex;
        const char* Written;
        const char* Status;
        bool Ascii;
    } cases[] = {
        {"pal", 1, "pal.lmp", "Palette saved to file in raw format", false},
        {"pal", 2, "pal.asc", "Palette saved to file in ascii format", true},
        {"pal.lmp", 2, "pal.lmp", "Palette saved to file in raw format", false},
        {"pal.asc", 1, "pal.asc", "Palette saved to file in ascii format", true},
        {"pal.txt", 1, "pal.txt", "Palette saved to file in ascii format", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        TPaletteGraphic palette;
        palette.SetPalette256(Palette.Get());
        QString name = "pal";
        QString status;
        bool saved = false;
        Script.FileNames.push_back(TScriptedDialogs::Choose(Path(c.Typed), c.FilterIndex));
        Module.DoFlatSaveAs(palette, name, saved, status);
        EXPECT_TRUE(saved);
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(name, Path(c.Written));
        const QByteArray bytes = ReadAll(Path(c.Written));
        if (c.Ascii)
            EXPECT_TRUE(bytes.startsWith("JASC-PAL"));
        else
            EXPECT_EQ(bytes.size(), 768);
        EXPECT_EQ(Script.FileRequests.back().Filter, "Raw format (*.lmp)|*.lmp|Ascii format (*.asc)|*.asc");
        EXPECT_EQ(Script.FileRequests.back().DefaultExt, "lmp");
    }
}

TEST_F(DataModule, SavesAMipTextureInItsFormOrAsABitmapOfItsFirstVisibleLevel) {
    std::unique_ptr<TMipMapGraphic> mipMap = MipMap(32, 16);
    QString name = "brick";
    QString status;
    bool saved = false;
    // Typed without an extension, the name gets .mip and the mip texture is written in its own
    // form.
    Script.FileNames.push_back(TScriptedDialogs::Choose(Path("brick")));
    Module.DoFlatSaveAs(*mipMap, name, saved, status);
    EXPECT_TRUE(saved);
    EXPECT_EQ(status, "Item saved to file");
    EXPECT_EQ(name, Path("brick.mip"));
    EXPECT_EQ(Script.FileRequests.back().Title, "Save graphic as");
    EXPECT_EQ(Script.FileRequests.back().Filter,
              "MipMap Textures (*.mip)|*.mip|Windows Bitmap (*.bmp)|*.bmp");
    TMipMapGraphic reloaded;
    reloaded.LoadFromFile(Local(Path("brick.mip")));
    EXPECT_EQ(reloaded.GetFlat(0).GetWidth(), 32);
    EXPECT_EQ(reloaded.GetFlat(0).GetHeight(), 16);

    // With level 0 hidden, the bitmap comes from level 1: 32 × 16 halves to 16 × 8.
    mipMap->SetSubMipVisible(0, false);
    Script.FileNames.push_back(TScriptedDialogs::Choose(Path("brick.bmp")));
    Module.DoFlatSaveAs(*mipMap, name, saved, status);
    EXPECT_TRUE(saved);
    EXPECT_EQ(status, "Graphic saved to file as bitmap");
    const std::unique_ptr<TBitmap> bitmap = LoadBitmapFromFile(Local(Path("brick.bmp")));
    EXPECT_EQ(bitmap->Width(), 16);
    EXPECT_EQ(bitmap->Height(), 8);
    EXPECT_EQ(bitmap->Pixel(3, 2), mipMap->GetBitMaps(1).Pixel(3, 2));
}

TEST_F(DataModule, MipTextureWithNoVisibleLevelIsNotSavedAsBitmap) {
    std::unique_ptr<TMipMapGraphic> mipMap = MipMap(16, 16);
    for (int level = 0; level < 4; ++level)
        mipMap->SetSubMipVisible(level, false);
    // With all four levels hidden there is no bitmap to write. The save throws, keeps the name,
    // resets saved and creates no file.
    EXPECT_EQ(Module.ReturnLargestVisibleBitMap(*mipMap), nullptr);
    QString name = "brick";
    QString status;
    bool saved = true;
    Script.FileNames.push_back(TScriptedDialogs::Choose(Path("brick.bmp")));
    EXPECT_THROW(Module.DoFlatSaveAs(*mipMap, name, saved, status), Exception);
    EXPECT_FALSE(saved);
    EXPECT_EQ(status, "Item not saved");
    EXPECT_EQ(name, "brick");
    EXPECT_FALSE(QFileInfo::exists(Path("brick.bmp")));
}

// The console form holds only the 4 × 3 = 12 pixel bytes, and the sized form adds an 8-byte
// header, giving 20. The filter offered depends on the class.
TEST_F(DataModule, SavesPicturesByTheirClass) {
    const struct {
        const char* Name;
        bool Sized;
        const char* Filter;
        qsizetype FileSize;
    } cases[] = {
        {"console", false, "Flat Textures (*.lmp)|*.lmp|Windows Bitmap (*.bmp)|*.bmp", 4 * 3},
        {"sized", true, "Flat Sized Textures (*.lmp)|*.lmp|Windows Bitmap (*.bmp)|*.bmp", 8 + 4 * 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TFlatGraphic> flat;
        if (c.Sized)
            flat = std::make_unique<TFlatSizeGraphic>();
        else
            flat = std::make_unique<TFlatGraphic>();
        flat->SetPalette256(Palette.Get());
        flat->SetBitmap(TBitmap(4, 3));
        QString name = c.Name;
        QString status;
        bool saved = false;
        Script.FileNames.push_back(TScriptedDialogs::Choose(Path(c.Name)));
        Module.DoFlatSaveAs(*flat, name, saved, status);
        EXPECT_TRUE(saved);
        EXPECT_EQ(Script.FileRequests.back().Filter, c.Filter);
        EXPECT_EQ(ReadAll(Path(c.Name) + ".lmp").size(), c.FileSize);
    }
}

TEST_F(DataModule, PlaceholdersCannotBeSaved) {
    TUnknownGraphic unknown;
    QString name = "x";
    QString status;
    bool saved = true;
    // No file dialog is opened for a placeholder; the refusal goes out as a message and the status
    // reports nothing saved.
    Module.DoFlatSaveAs(unknown, name, saved, status);
    EXPECT_FALSE(saved);
    EXPECT_EQ(status, "Item not saved");
    EXPECT_EQ(Script.Messages, QStringList{"TMainDataModule.DoFlatSaveAs error : unknown graphic format!?"});
    EXPECT_TRUE(Script.FileRequests.empty());
}

TEST_F(DataModule, LibrarySaveAsKeepsTheStandardExtension) {
    {
        TQuickBspFile bsp;
        QString path = "e1m1.bsp";
        QString status;
        bool saved = true;
        // A .bsp library given a .wad name is refused with a message, nothing is written and the
        // path stays as it was.
        Script.FileNames.push_back(TScriptedDialogs::Choose(Path("e1m1.wad")));
        Module.DoLibFileSaveAs(bsp, path, saved, status);
        EXPECT_FALSE(saved);
        EXPECT_EQ(status, "Library file not saved");
        EXPECT_EQ(path, "e1m1.bsp");
        EXPECT_EQ(Script.Messages, QStringList{"You must use the standard extensions!"});
        EXPECT_EQ(Script.FileRequests.back().Title, "Save bsp file as");
        EXPECT_EQ(Script.FileRequests.back().Filter, "BSP files (*.bsp)|*.bsp");
        EXPECT_FALSE(QFileInfo::exists(Path("e1m1.wad")));
    }
    {
        TQuickWadFile wad;
        QString path = "";
        QString status;
        bool saved = false;
        // A wad library typed without an extension gets .wad, and the file starts with the WAD2
        // signature.
        Script.FileNames.push_back(TScriptedDialogs::Choose(Path("textures")));
        Module.DoLibFileSaveAs(wad, path, saved, status);
        EXPECT_TRUE(saved);
        EXPECT_EQ(status, "Library saved to file");
        EXPECT_EQ(path, Path("textures.wad"));
        EXPECT_EQ(Script.FileRequests.back().Title, "Save wad file as");
        EXPECT_TRUE(ReadAll(Path("textures.wad")).startsWith("WAD2"));
    }
}

TEST_F(DataModule, TypeNames) {
    TFlatSizeGraphic sized;
    TFlatGraphic console;
    TMipMapGraphic mipMap;
    TPaletteGraphic palette;
    TBrokenGraphic broken;
    EXPECT_EQ(TMainDataModule::GetGraphicTypeName(nullptr), "Unassigned");
    EXPECT_EQ(TMainDataModule::GetGraphicTypeName(&sized), "Flat graphic");
    EXPECT_EQ(TMainDataModule::GetGraphicTypeName(&console), "Console graphic");
    EXPECT_EQ(TMainDataModule::GetGraphicTypeName(&mipMap), "MipMap texture");
    // Palette items and broken graphics both fall under "Unknown", while a null pointer gets its
    // own name.
    EXPECT_EQ(TMainDataModule::GetGraphicTypeName(&palette), "Unknown");
    EXPECT_EQ(TMainDataModule::GetGraphicTypeName(&broken), "Unknown");
}

TEST_F(DataModule, LargestVisibleBitmap) {
    std::unique_ptr<TMipMapGraphic> mipMap = MipMap(32, 32);
    mipMap->SetSubMipVisible(0, false);
    mipMap->SetSubMipVisible(1, false);
    // Levels 0 and 1 are hidden, so the largest visible level is level 2: 32 / 4 = 8 wide.
    TBitmap* bitmap = Module.ReturnLargestVisibleBitMap(*mipMap);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 8);

    TPaletteGraphic palette;
    try {
        // A palette item has no bitmap and is refused with an exception rather than a null result.
        Module.ReturnLargestVisibleBitMap(palette);
        ADD_FAILURE() << "a palette gave a bitmap";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TMainDataModule.ReturnLargestVisibleBitMap error : unknown format!?");
    }
}

TEST_F(DataModule, BitmapBecomesAPictureInTheSharedPalette) {
    auto bitmap = std::make_unique<TBitmap>(3, 2);
    bitmap->SetPixel(1, 0, Palette->GetColor(200));
    // A palette of its own on the bitmap must not replace the shared palette's colours.
    TPaletteRef foreign = TPaletteRef::Create();
    // All 768 bytes are 7, so every colour of the foreign palette differs from the shared one's.
    TMemoryStream raw(std::vector<std::uint8_t>(768, 7));
    foreign->LoadFromStream(raw);
    bitmap->SetPalette(foreign->CreateHPalette());
    const auto before = Palette->Entries();
    // The bitmap pointer is taken over and left null. The pixel set to shared colour 200 at (1, 0)
    // lands at byte 0 × 3 + 1 = 1 as index 200.
    std::unique_ptr<TFlatSizeGraphic> graphic = Module.GraphicFromBitmap(bitmap, Palette.Get());
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(Palette->Entries(), before);
    EXPECT_EQ(graphic->GetWidth(), 3);
    EXPECT_EQ(graphic->GetHeight(), 2);
    EXPECT_EQ(graphic->PixelData()->Bytes()[1], 200);
}

namespace {

// Drives "Create Item": picks the kind, types the fields and confirms with Enter (no field is left).
std::function<int(QDialog&)> CreateItem(QRadioButton* TFormCreateGraphicDialog::*Kind, QString Width,
                                        QString Height, QString Id) {
    // Captured by value so the strings outlive this call until the scripted dialog runs. The
    // return value is the dialog result that the module sees.
    return [=](QDialog& Dialog) {
        auto& form = dynamic_cast<TFormCreateGraphicDialog&>(Dialog);
        (form.*Kind)->click();
        form.me_Width->setText(Width);
        form.me_Height->setText(Height);
        form.me_Id->setText(Id);
        form.b_OK->click();
        return form.result();
    };
}

} // namespace

TEST_F(DataModule, NewMipTextureIsTheStretchedNewPicture) {
    std::unique_ptr<TGraphic> graphic;
    QString id, status;
    // The id "my wall" must come back as the item id, while the texture name stored in the mip has
    // its space turned into an underscore.
    Script.Dialogs.push_back(CreateItem(&TFormCreateGraphicDialog::rb_MipMap, "64", "32", "my wall"));
    Module.DoNewItem(Palette.Get(), graphic, id, status);
    EXPECT_EQ(status, "Created a new MipMap texture");
    EXPECT_EQ(id, "my wall");
    auto* mipMap = dynamic_cast<TMipMapGraphic*>(graphic.get());
    ASSERT_NE(mipMap, nullptr);
    const auto& name = mipMap->TextureName();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data())), "my_wall");
    EXPECT_EQ(mipMap->GetPalette256(), Palette.Get());

    // Level 0: each NEW pixel twice across, once down, in the nearest palette colour.
    const std::unique_ptr<TBitmap> source = LoadBitmapFromFile(":/resources/NEW.bmp");
    ASSERT_EQ(source->Width(), 32);
    ASSERT_EQ(source->Height(), 32);
    TFlatGraphic& level0 = mipMap->GetFlat(0);
    ASSERT_EQ(level0.GetWidth(), 64);
    ASSERT_EQ(level0.GetHeight(), 32);
    const auto pixels = level0.PixelData()->Bytes();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * 64 + x)],
                      Palette->NearestIndex(source->Pixel(x / 2, y)))
                << x << "," << y;
    // Level 1 is resampled from level 0.
    const auto level1 = mipMap->GetFlat(1).PixelData()->Bytes();
    // Level 1 pixel (7, 5) equals level 0 pixel (14, 10), the one at twice its coordinates.
    EXPECT_EQ(level1[static_cast<std::size_t>(5 * 32 + 7)], pixels[static_cast<std::size_t>(10 * 64 + 14)]);
}

TEST_F(DataModule, NewItemsOfEachKind) {
    const struct {
        const char* Name;
        QRadioButton* TFormCreateGraphicDialog::*Kind;
        const char* Class;
        const char* Status;
    } cases[] = {
        {"flat", &TFormCreateGraphicDialog::rb_Flat, "TFlatSizeGraphic", "Created a new Flat graphic"},
        {"console", &TFormCreateGraphicDialog::rb_Console, "TFlatGraphic", "Created a new Console picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TGraphic> graphic;
        QString id, status;
        Script.Dialogs.push_back(CreateItem(c.Kind, "20", "7", c.Name));
        Module.DoNewItem(Palette.Get(), graphic, id, status);
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->ClassName(), c.Class);
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(id, c.Name);
        EXPECT_EQ(graphic->GetWidth(), 20);
        EXPECT_EQ(graphic->GetHeight(), 7);
    }
}

TEST_F(DataModule, NewItemCancelledOrRefusedCreatesNothing) {
    std::unique_ptr<TGraphic> graphic;
    QString id = "old", status;
    // Rejecting the dialog leaves the graphic unset and the id untouched, and reports that no item
    // was created.
    Script.Dialogs.push_back([](QDialog&) { return QDialog::Rejected; });
    Module.DoNewItem(Palette.Get(), graphic, id, status);
    EXPECT_EQ(graphic, nullptr);
    EXPECT_EQ(id, "old");
    EXPECT_EQ(status, "No item created");

    // 20 confirmed with Enter reaches the mip texture as typed, which takes only multiples of 8.
    Script.Dialogs.push_back(CreateItem(&TFormCreateGraphicDialog::rb_MipMap, "20", "32", "odd"));
    // The exception leaves no graphic behind, and the reference count shows that no palette
    // reference leaks.
    EXPECT_THROW(Module.DoNewItem(Palette.Get(), graphic, id, status), EMipMapException);
    EXPECT_EQ(graphic, nullptr);
    EXPECT_EQ(Palette->RefCount(), 1);
}

namespace {

// Runs Answer once on the first modal widget of class T that comes up, from the event loop of whatever waits
// for it, unless Context goes first; fails the test when none comes up within 10 s.
template <class T> void WhenModal(QObject& Context, std::function<void(T&)> Answer) {
    // Parented to Context, so destroying Context deletes a timer that is still waiting and its
    // answer never runs.
    auto* timer = new QTimer(&Context);
    // Shared so that every copy of the lambda sees the same start time.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, Answer] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool timedOut = clock->elapsed() > 10000;
        // Polls every 10 ms. A modal widget that is not yet visible is skipped so the answer never
        // acts on a half-opened dialog.
        if (!timedOut && (widget == nullptr || !widget->isVisible())) return;
        timer->stop();
        // deleteLater postpones the deletion until control is back in the event loop, because the
        // timer is still delivering this timeout.
        timer->deleteLater();
        if (timedOut) {
            ADD_FAILURE() << "no " << T::staticMetaObject.className() << " came up";
            // Closing whatever modal widget is up lets the waiting call return, so a timed-out
            // test fails instead of hanging.
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        Answer(*widget);
    });
    timer->start(10);
}

} // namespace

// Through Qt's own save dialog: a name typed without its extension over an existing library asks about the
// file that will be written, and No writes nothing.
TEST(DataModuleDialogs, SaveAsAsksAboutTheNameWithItsExtension) {
    QTemporaryDir dir;
    const QString existing = dir.path() + "/names.wad";
    // No is tried first, then Yes, and the existing file is rewritten before each round.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::No ? "No" : "Yes");
        {
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the other library");
        }
        TMainDataModule module;
        TQuickWadFile other;
        QString path = dir.path() + "/other.wad";
        QString status;
        bool saved = false;
        QString question;
        QObject waits; // the answers still waiting go with it
        WhenModal<QFileDialog>(waits, [&](QFileDialog& Dialog) {
            // Registered inside the file dialog's answer, so the watch for the replace question
            // starts only once the file dialog is up.
            WhenModal<QMessageBox>(waits, [&](QMessageBox& Box) {
                question = Box.text();
                if (QAbstractButton* button = Box.button(answer)) {
                    QTest::mouseClick(button, Qt::LeftButton);
                } else {
                    ADD_FAILURE() << "no such button in: " << question.toStdString();
                    Box.reject();
                }
            });
            // fileNameEdit is the object name of the name field in Qt's own file dialog.
            auto* name = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText("names");
            QTest::keyClick(name, Qt::Key_Return);
            // No leaves the dialog open for another name
            if (Dialog.isVisible()) Dialog.reject();
        });
        module.DoLibFileSaveAs(other, path, saved, status);
        // The question names the file with .wad already added, though only "names" was typed.
        EXPECT_EQ(question.toStdString(), "names.wad already exists.\nDo you want to replace it?");
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (answer == QMessageBox::No) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(status, "Library file not saved");
            EXPECT_EQ(file.readAll(), "the other library");
        } else {
            EXPECT_TRUE(saved);
            EXPECT_EQ(path, existing);
            EXPECT_TRUE(file.readAll().startsWith("WAD2"));
        }
        // Hidden files are listed too, so the check shows that no temporary or partial file is
        // left beside names.wad.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"names.wad"});
    }
}

// Through Qt's own save dialog: the file type chosen there decides the extension added to a name typed
// without one, the name the replace question asks about and the form written; a name typed with an extension
// keeps it.
TEST(DataModuleDialogs, TheChosenFileTypeIsTheTypeWritten) {
    const struct {
        const char* Title;
        bool Palette;
        // The down arrow moves to the next filter entry: bitmap for the mip texture, ascii for the
        // palette.
        int TypeSteps; // steps down the file type list
        const char* Typed;
        const char* Written;
        bool Existing; // the file is there, and the replace question is answered Yes
        const char* Status;
        // Begins is the expected start of the written file: BM for a bitmap, the texture name
        // "skip" for a mip file and JASC-PAL for an ascii palette. It is empty for the raw
        // palette, which is checked by size instead.
        const char* Begins;
    } cases[] = {
        {"bitmap chosen", false, 1, "skipbmp", "skipbmp.bmp", true, "Graphic saved to file as bitmap", "BM"},
        {"bitmap chosen, new file", false, 1, "skip2", "skip2.bmp", false, "Graphic saved to file as bitmap",
         "BM"},
        {"own type", false, 0, "skip", "skip.mip", true, "Item saved to file", "skip"},
        {"bitmap chosen, extension typed", false, 1, "keep.mip", "keep.mip", false, "Item saved to file",
         "skip"},
        {"ascii chosen", true, 1, "pal", "pal.asc", true, "Palette saved to file in ascii format",
         "JASC-PAL"},
        {"raw", true, 0, "raw", "raw.lmp", false, "Palette saved to file in raw format", ""},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        const QString written = dir.path() + "/" + c.Written;
        if (c.Existing) {
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        TPaletteRef palette = TPaletteRef::Create();
        TPaletteGraphic paletteItem;
        paletteItem.SetPalette256(palette.Get());
        TMipMapGraphic mip;
        mip.SetPalette256(palette.Get());
        mip.SetWidth(16);
        mip.SetHeight(16);
        mip.SetBitMaps(0, TBitmap(16, 16));
        mip.SetTextureName("skip");
        // The cast gives both branches of the conditional the same TGraphic& type.
        TGraphic& item = c.Palette ? static_cast<TGraphic&>(paletteItem) : mip;

        TMainDataModule module;
        QString name = dir.path() + "/item";
        QString status;
        bool saved = false;
        QStringList questions;
        QObject waits;
        WhenModal<QFileDialog>(waits, [&](QFileDialog& Dialog) {
            WhenModal<QMessageBox>(waits, [&](QMessageBox& Box) {
                questions << Box.text();
                // Every replace question is answered Yes; each case collects its questions so the
                // check can require exactly one question, or none for a new file.
                QTest::mouseClick(Box.button(QMessageBox::Yes), Qt::LeftButton);
            });
            auto* types = Dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* edit = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(types, nullptr);
            ASSERT_NE(edit, nullptr);
            for (int i = 0; i < c.TypeSteps; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            edit->setText(c.Typed);
            // Return accepts the dialog; if it is still open afterwards it is rejected so the
            // module's call can return.
            QTest::keyClick(edit, Qt::Key_Return);
            if (Dialog.isVisible()) Dialog.reject();
        });
        module.DoFlatSaveAs(item, name, saved, status);
        EXPECT_TRUE(saved);
        EXPECT_EQ(name.toStdString(), written.toStdString());
        EXPECT_EQ(status.toStdString(), c.Status);
        if (c.Existing)
            EXPECT_EQ(questions.join('|').toStdString(),
                      std::string(c.Written) + " already exists.\nDo you want to replace it?");
        else
            EXPECT_TRUE(questions.isEmpty());
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.Begins)) << bytes.left(8).toStdString();
        if (!c.Palette && QByteArray(c.Begins) == "BM") {
            const std::unique_ptr<TBitmap> bitmap =
                LoadBitmapFromFile(QFile::encodeName(written).toStdString());
            EXPECT_EQ(bitmap->Width(), 16);
        }
        if (c.Palette && QByteArray(c.Begins).isEmpty()) {
            EXPECT_EQ(bytes.size(), 768);
        }
    }
    // nothing but the files written
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}
