/*
 * Implements a file dialog that carries its settings between uses, and the data module's routines
 * for item Save As, item loading, new items and library Save As, all built on the shared
 * OpenDialog and SaveDialog. Each routine first sets its result flag to false and a "not saved",
 * "not loaded" or "no item created" status text. It then fills only the dialog fields it needs, so
 * the filter index carries over from the dialog's last use, and returns quietly on cancel. The
 * graphic's or library's concrete class, found by dynamic_cast or typeid, picks the filter, the
 * default extension and the loader or saver. The chosen name and the success flag are written only
 * after the file work has succeeded.
 */
#include "app/MainDataModuleUnit.h"

#include "app/CreateGraphicDialogForm.h"
#include "app/ItemNames.h"
#include "app/QtPlatform.h"
#include "app/UserDialogs.h"
#include "library/FlatGraphicUnit.h"
#include "library/LibBspFileUnit.h"
#include "library/LibFileUnit.h"
#include "library/LibWadFileUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Geometry.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <typeinfo>

// Set by the constructor and cleared by the destructor, but only while it still points at that
// instance.
TMainDataModule* MainDataModule = nullptr;

namespace {

// The name part of a path: what follows the last "/".
QString BaseName(const QString& Path) {
    // lastIndexOf gives -1 when there is no "/", so adding 1 keeps the whole path; "a/b.mip" gives
    // "b.mip". A "\" is not looked for.
    return Path.mid(Path.lastIndexOf('/') + 1);
}

// The extension of a path, lower-cased: from the last "." of its name part on, dot included; empty without.
QString LowerExtension(const QString& Path) {
    // Looking only in the name part keeps a dot in a directory name from counting: "dir.x/file"
    // gives an empty extension, while "a/B.MIP" gives ".mip".
    const QString name = BaseName(Path);
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// The library's file routines take std::string paths, so the name is converted to the local file
// system's byte encoding.
std::string LocalPath(const QString& Path) {
    return QFile::encodeName(Path).toStdString();
}

// With no owner given, the program's active window owns the dialog or message.
QWidget* DialogOwner(QWidget* Owner) {
    return Owner ? Owner : QApplication::activeWindow();
}

} // namespace

bool TFileDialog::Execute(QWidget* Owner) {
    TFileNameRequest request;
    request.Save = FSave;
    request.Title = Title;
    request.FileName = FileName;
    request.Filter = Filter;
    request.FilterIndex = FilterIndex;
    request.DefaultExt = DefaultExt;
    TFileNameAnswer answer;
    answer.FilterIndex = FilterIndex;
    // A cancel returns here, before any field of the dialog changes.
    if (!UserDialogs().AskFileName(DialogOwner(Owner), request, answer)) return false;

    QString chosen = answer.FileName;
    // A save dialog has added the extension itself, before it asked whether to replace the file.
    if (!FSave && !QFileInfo::exists(chosen)) chosen = WithDefaultExtension(chosen, DefaultExt);
    FileName = chosen;
    FilterIndex = answer.FilterIndex;
    // The comparison includes the dot and ignores case. With DefaultExt "lmp", "pal.LMP" gives
    // false and "pal.asc" gives true. An open dialog leaves the flag as it was.
    if (FSave) ExtensionDifferent = LowerExtension(chosen) != ('.' + DefaultExt).toLower();
    return true;
}

TMainDataModule::TMainDataModule(QObject* Parent) : QObject(Parent) {
    MainDataModule = this;
}

TMainDataModule::~TMainDataModule() {
    if (MainDataModule == this) MainDataModule = nullptr;
}

// A palette item saves raw or as text; every other item saves in its own form or as a bitmap.
void TMainDataModule::DoFlatSaveAs(TGraphic& Graphic, QString& Name, bool& Saved, QString& StatusText,
                                   QWidget* Owner) {
    if (dynamic_cast<TPaletteGraphic*>(&Graphic))
        SavePaletteItemAs(Graphic, Name, Saved, StatusText, Owner);
    else
        SaveGraphicItemAs(Graphic, Name, Saved, StatusText, Owner);
}

void TMainDataModule::SavePaletteItemAs(TGraphic& Graphic, QString& Name, bool& Saved, QString& StatusText,
                                        QWidget* Owner) {
    // Failure is recorded first, so a cancel or a throw from writing leaves Saved false and the
    // "not saved" text.
    Saved = false;
    StatusText = "Item not saved";
    SaveDialog.Title = "Save palette item as";
    SaveDialog.FileName = Name;
    SaveDialog.Filter = "Raw format (*.lmp)|*.lmp|Ascii format (*.asc)|*.asc";
    SaveDialog.DefaultExt = "lmp";
    SaveDialog.ExtensionDifferent = false;
    if (!SaveDialog.Execute(Owner)) return;
    // The cast holds because the only shown caller, DoFlatSaveAs, routes only TPaletteGraphic
    // items here.
    auto& palette = static_cast<TPaletteGraphic&>(Graphic);
    // Any extension other than ".lmp" selects the text format, so "pal.asc" and also "pal.txt" are
    // written as text.
    if (SaveDialog.ExtensionDifferent) {
        palette.SetSaveFormat(TMy256Palette::sfAscii);
        palette.SaveToFile(LocalPath(SaveDialog.FileName));
        StatusText = "Palette saved to file in ascii format";
    } else {
        palette.SetSaveFormat(TMy256Palette::sfRaw);
        palette.SaveToFile(LocalPath(SaveDialog.FileName));
        StatusText = "Palette saved to file in raw format";
    }
    Name = SaveDialog.FileName;
    Saved = true;
}

void TMainDataModule::SaveGraphicItemAs(TGraphic& Graphic, QString& Name, bool& Saved, QString& StatusText,
                                        QWidget* Owner) {
    Saved = false;
    StatusText = "Item not saved";
    SaveDialog.Title = "Save graphic as";
    SaveDialog.FileName = Name;
    // The mip texture is tested with dynamic_cast, so its subclasses match too. The two flat kinds
    // match only by exact type; any other class gets the message and no dialog.
    if (dynamic_cast<TMipMapGraphic*>(&Graphic)) {
        SaveDialog.Filter = "MipMap Textures (*.mip)|*.mip|Windows Bitmap (*.bmp)|*.bmp";
        SaveDialog.DefaultExt = "mip";
    } else if (typeid(Graphic) == typeid(TFlatGraphic)) {
        SaveDialog.Filter = "Flat Textures (*.lmp)|*.lmp|Windows Bitmap (*.bmp)|*.bmp";
        SaveDialog.DefaultExt = "lmp";
    } else if (typeid(Graphic) == typeid(TFlatSizeGraphic)) {
        SaveDialog.Filter = "Flat Sized Textures (*.lmp)|*.lmp|Windows Bitmap (*.bmp)|*.bmp";
        SaveDialog.DefaultExt = "lmp";
    } else {
        UserDialogs().ShowMessage(DialogOwner(Owner),
                                  "TMainDataModule.DoFlatSaveAs error : unknown graphic format!?");
        return;
    }
    SaveDialog.ExtensionDifferent = false;
    if (!SaveDialog.Execute(Owner)) return;
    // Any extension but the default, for example "wall.bmp" for a mip texture, writes a Windows
    // bitmap of the first visible level.
    if (SaveDialog.ExtensionDifferent) {
        const TBitmap* bitmap = ReturnLargestVisibleBitMap(Graphic);
        if (!bitmap)
            throw Exception(
                "TMainDataModule.DoFlatSaveAs error : No level of the texture is visible, so there "
                "is no bitmap to save");
        SaveBitmapToFile(*bitmap, LocalPath(SaveDialog.FileName));
        StatusText = "Graphic saved to file as bitmap";
    } else {
        Graphic.SaveToFile(LocalPath(SaveDialog.FileName));
        StatusText = "Item saved to file";
    }
    // Name and Saved change only after the file was written.
    Name = SaveDialog.FileName;
    Saved = true;
}

void TMainDataModule::DoFlatLoad(TMy256Palette* Palette, std::unique_ptr<TGraphic>& Graphic,
                                 QString& ItemName, bool& Loaded, QString& StatusText, QWidget* Owner) {
    Loaded = false;
    StatusText = "Item not loaded";
    OpenDialog.Title = "Load graphic";
    // The name is cleared so that no file is proposed, while the filter index stays as it was
    // left.
    OpenDialog.FileName.clear();
    OpenDialog.Filter = "Graphic (*.mip;*.lmp)|*.mip;*.lmp|MipMap Textures (*.mip)|*.mip|"
                        "Flat Sized Textures (*.lmp)|*.lmp|Windows Bitmap (*.bmp)|*.bmp|"
                        "Graphic or Bitmap (*.mip;*.lmp;*.bmp)|*.mip;*.lmp;*.bmp|Raw palette (*.lmp)|*.lmp|"
                        "Ascii palette (*.asc)|*.asc";
    OpenDialog.DefaultExt = "mip";
    if (!OpenDialog.Execute(Owner)) return;

    const QString path = OpenDialog.FileName;
    const QString extension = LowerExtension(path);
    // ItemName is the file name without its directory and last extension, so "tex/brick.mip" gives
    // "brick". It is set even when the extension is then rejected.
    QString name = BaseName(path);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) name.truncate(dot);
    ItemName = name;
    if (extension != ".mip" && extension != ".lmp" && extension != ".bmp" && extension != ".asc")
        throw Exception("TMainDataModule.DoFlatLoad error : Don't know how to handle extension " +
                        extension.toStdString());

    // Filter entries count from 1, and the sixth is "Raw palette (*.lmp)". A ".lmp" file loads as
    // a palette only under that entry; under any other entry it loads as a flat picture with size
    // header.
    constexpr int RawPaletteEntry = 6;
    std::unique_ptr<TGraphic> graphic;
    if (extension == ".bmp") {
        std::unique_ptr<TBitmap> bitmap = LoadBitmapFromFile(LocalPath(path));
        graphic = GraphicFromBitmap(bitmap, Palette);
        StatusText = "Bitmap loaded from file";
    } else if (extension == ".mip") {
        auto mipMap = std::make_unique<TMipMapGraphic>();
        mipMap->SetPalette256(Palette);
        mipMap->LoadFromFile(LocalPath(path));
        graphic = std::move(mipMap);
        StatusText = "Graphic loaded from file";
    } else if (extension == ".asc" || OpenDialog.FilterIndex == RawPaletteEntry) {
        auto palette = std::make_unique<TPaletteGraphic>();
        palette->LoadFromFile(LocalPath(path));
        graphic = std::move(palette);
        StatusText = "Palette loaded from file";
    } else {
        auto flat = std::make_unique<TFlatSizeGraphic>();
        flat->SetPalette256(Palette);
        flat->LoadFromFile(LocalPath(path));
        graphic = std::move(flat);
        StatusText = "Graphic loaded from file";
    }
    // The caller's graphic is replaced only after the load succeeded, so a throw leaves it
    // untouched.
    Graphic = std::move(graphic);
    Loaded = true;
}

std::unique_ptr<TFlatSizeGraphic> TMainDataModule::GraphicFromBitmap(std::unique_ptr<TBitmap>& Bitmap,
                                                                     TMy256Palette* Palette) {
    auto graphic = std::make_unique<TFlatSizeGraphic>();
    graphic->SetPalette256(Palette);
    // The bitmap's own palette would otherwise replace the colours of the shared one.
    Bitmap->SetPalette(HPALETTE());
    graphic->SetBitmap(*Bitmap);
    // The bitmap is released only after SetBitmap returned; if SetBitmap throws, the caller still
    // owns it.
    Bitmap.reset();
    return graphic;
}

void TMainDataModule::DoLibFileSaveAs(TLibFile& LibFile, QString& Path, bool& Saved, QString& StatusText,
                                      QWidget* Owner) {
    Saved = false;
    StatusText = "Library file not saved";
    SaveDialog.FileName = Path;
    if (dynamic_cast<TQuickWadFile*>(&LibFile)) {
        SaveDialog.Title = "Save wad file as";
        SaveDialog.Filter = "WAD2 files (*.wad)|*.wad";
        SaveDialog.DefaultExt = "wad";
    } else if (dynamic_cast<TQuickBspFile*>(&LibFile)) {
        SaveDialog.Title = "Save bsp file as";
        SaveDialog.Filter = "BSP files (*.bsp)|*.bsp";
        SaveDialog.DefaultExt = "bsp";
    } else {
        UserDialogs().ShowMessage(DialogOwner(Owner),
                                  "TMainDataModule.DoLibFileSaveAs error : unknown library format!?");
        return;
    }
    SaveDialog.ExtensionDifferent = false;
    if (!SaveDialog.Execute(Owner)) return;
    // A non-standard extension only shows a message: nothing is written and Saved stays false.
    if (SaveDialog.ExtensionDifferent) {
        UserDialogs().ShowMessage(DialogOwner(Owner), "You must use the standard extensions!");
        return;
    }
    const TLibFileCapabilities capabilities = LibFile.Capabilities();
    // When a library offers both ways of saving, SaveToFile is used rather than SaveAs.
    if (capabilities & lfcSaveToFile)
        LibFile.SaveToFile(LocalPath(SaveDialog.FileName));
    else if (capabilities & lfcSaveAs)
        LibFile.SaveAs(LocalPath(SaveDialog.FileName));
    else
        throw Exception(
            "TFormBrowser.FileSaveClick error : The library file does not seems to support saving?!");
    StatusText = "Library saved to file";
    Path = SaveDialog.FileName;
    Saved = true;
}

TBitmap* TMainDataModule::ReturnLargestVisibleBitMap(TGraphic& Graphic) {
    if (auto* mipMap = dynamic_cast<TMipMapGraphic*>(&Graphic)) {
        // Levels are tried from 0 upward, and the first visible one is returned; when none is
        // visible the result is null.
        for (int level = 0; level < 4; ++level)
            if (mipMap->GetSubMipVisible(level)) return &mipMap->GetBitMaps(level);
        return nullptr;
    }
    if (auto* flat = dynamic_cast<TFlatGraphic*>(&Graphic)) return &flat->GetBitmap();
    throw Exception("TMainDataModule.ReturnLargestVisibleBitMap error : unknown format!?");
}

void TMainDataModule::DoNewItem(TMy256Palette* Palette, std::unique_ptr<TGraphic>& Graphic, QString& ItemId,
                                QString& StatusText, QWidget* Owner) {
    StatusText = "No item created";
    TFormCreateGraphicDialog dialog(DialogOwner(Owner));
    // On cancel, Graphic and ItemId are left unchanged.
    if (UserDialogs().Exec(dialog) != QDialog::Accepted) return;
    ItemId = dialog.ItemId;

    std::unique_ptr<TSubFlatGraphic> graphic;
    QString status;
    // Any kind other than flat or console becomes a mip texture named after ItemId.
    switch (dialog.ItemKind) {
    case ikFlat:
        graphic = std::make_unique<TFlatSizeGraphic>();
        status = "Created a new Flat graphic";
        break;
    case ikConsole:
        graphic = std::make_unique<TFlatGraphic>();
        status = "Created a new Console picture";
        break;
    default: {
        auto mipMap = std::make_unique<TMipMapGraphic>();
        mipMap->SetTextureName(NameBytes(ItemId));
        graphic = std::move(mipMap);
        status = "Created a new MipMap texture";
        break;
    }
    }
    // The size is set before the palette and the picture; an unacceptable size throws here, before
    // any picture is made.
    graphic->SetWidth(dialog.ItemWidth);
    graphic->SetHeight(dialog.ItemHeight);
    graphic->SetPalette256(Palette);

    // The resource picture is stretched to the item's size. A mip texture takes it as level 0 and
    // then resamples its smaller levels from it.
    const std::unique_ptr<TBitmap> source = LoadBitmapFromFile(":/resources/NEW.bmp");
    TBitmap target(dialog.ItemWidth, dialog.ItemHeight);
    TBitmapCanvas canvas(target);
    canvas.StretchDraw(TRect{0, 0, dialog.ItemWidth, dialog.ItemHeight}, *source);
    if (auto* mipMap = dynamic_cast<TMipMapGraphic*>(graphic.get())) {
        mipMap->SetBitMaps(0, target);
        mipMap->ResampleSubMips();
    } else {
        auto& flat = static_cast<TFlatGraphic&>(*graphic);
        flat.SetBitmap(target);
    }
    StatusText = status;
    Graphic = std::move(graphic);
}

// The tests run in this order and the first match wins.
QString TMainDataModule::GetGraphicTypeName(const TGraphic* Graphic) {
    if (!Graphic) return "Unassigned";
    if (dynamic_cast<const TFlatSizeGraphic*>(Graphic)) return "Flat graphic";
    if (dynamic_cast<const TFlatGraphic*>(Graphic)) return "Console graphic";
    if (dynamic_cast<const TMipMapGraphic*>(Graphic)) return "MipMap texture";
    return "Unknown";
}
