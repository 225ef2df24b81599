/*
 * Carries out the library browser's item and file commands. AddEntry, RenameGraphic and
 * ReplaceGraphic keep three things in step: the library file's directory and data, the entry-info
 * list and the graphics list. The two lists share one index per item. Each of these three methods
 * records which of the three it has already changed; on failure it undoes those steps and throws
 * one general message. The menu handlers get a graphic from the data module's dialogs, the
 * clipboard, an editor or another browser's focused cell. They pass it into AddEntry or
 * ReplaceGraphic, then refresh the grid, the command state and the status text.
 */
#include "app/BrowserForm.h"

#include "app/BrowserGrid.h"
#include "app/EditorForm.h"
#include "app/ItemNames.h"
#include "app/Main.h"
#include "app/MainDataModuleUnit.h"
#include "app/PropertiesUnit.h"
#include "app/QtClipboard.h"
#include "app/UserDialogs.h"
#include "library/FlatGraphicUnit.h"
#include "library/LibFileUnit.h"
#include "library/ListUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "platform/Bitmap.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"
#include "platform/Graphic.h"
#include "platform/Picture.h"
#include "platform/Streams.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <utility>

namespace {

// Tail of every rollback message: the exception that caused a rollback is always replaced by this
// text, so its own text is never shown.
const char* const kGeneralFault =
    "An exception occured in this procedure.\n\rIt is recommended that you save your work under another name, "
    "and restart Tamsel.";

// Shows the hourglass while it lives, the default cursor again however the scope is left.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    // Not copyable, so each object restores exactly the one override cursor it set.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

std::unique_ptr<TSubFlatGraphic> CopyOf(TSubFlatGraphic& Graphic) {
    // The copy is made by Graphic's own Create, so it has Graphic's class; Assign then copies the
    // content into it.
    std::unique_ptr<TGraphic> created = Graphic.Create();
    std::unique_ptr<TSubFlatGraphic> copy = OwnedCast<TSubFlatGraphic>(created);
    if (!copy)
        throw Exception("Cannot assign a " + std::string(Graphic.ClassName()) + " to a " +
                        std::string(created->ClassName()));
    copy->Assign(&Graphic);
    return copy;
}

// The entry type a graphic is stored as, or etUnknown.
std::int32_t EntryTypeOf(const TGraphic* G, bool PaletteToo) {
    // The tests run from the most specific class to the least, and a graphic matching several gets
    // the first type. ReplaceGraphic passes PaletteToo false, so a palette can never replace an
    // item.
    if (dynamic_cast<const TMipMapGraphic*>(G)) return etMipMap;
    if (dynamic_cast<const TFlatSizeGraphic*>(G)) return etFlatSizeGraphic;
    if (dynamic_cast<const TFlatGraphic*>(G)) return etConsolePicture;
    if (PaletteToo && dynamic_cast<const TPaletteGraphic*>(G)) return etPalette;
    return etUnknown;
}

TMainDataModule& DataModule() {
    // Every dialog command goes through the main data module; a missing one becomes an exception
    // for the caller to show.
    if (!MainDataModule) throw Exception("TFormBrowser error : no data module");
    return *MainDataModule;
}

std::unique_ptr<TSubFlatGraphic> AsSubFlat(std::unique_ptr<TGraphic> Graphic) {
    // A null result passes through as null; any graphic outside the TSubFlatGraphic family throws
    // with AddEntry's message.
    if (!Graphic) return nullptr;
    std::unique_ptr<TSubFlatGraphic> sub = OwnedCast<TSubFlatGraphic>(Graphic);
    if (!sub)
        throw Exception("TFormBrowser.AddEntry error : Can't add entry of type " +
                        std::string(Graphic->ClassName()));
    return sub;
}

} // namespace

void TFormBrowser::AddEntry(std::unique_ptr<TSubFlatGraphic>& Graphic, QString Name) {
    // An empty name becomes Unnamed, and the collision search below still applies to it.
    if (Name.isEmpty()) Name = "Unnamed";
    // A name is free or taken as the library will store it, cut and with underscores for blanks, so that the
    // library never refuses it as a duplicate.
    const auto stored = [](std::string Id) {
        TLibInternalDirFile::NormalizeId(Id);
        return Id;
    };
    // On a collision the name is dropped, not suffixed: with Wall, Unnamed and Unnamed1 taken,
    // adding Wall tries Unnamed, then Unnamed1, and stores Unnamed2.
    std::string id = stored(NameBytes(Name));
    if (FLibFile->Exists(id)) {
        id = "Unnamed";
        for (int n = 1; FLibFile->Exists(id); ++n)
            id = stored("Unnamed" + std::to_string(n));
    }
    // Checked before anything changes, so an unknown type leaves the library and both lists
    // untouched and the caller keeps Graphic.
    const std::int32_t type = EntryTypeOf(Graphic.get(), true);
    if (type == etUnknown)
        throw Exception("TFormBrowser.AddEntry error : Can't add entry of type " +
                        std::string(Graphic->ClassName()));
    if (auto* mip = dynamic_cast<TMipMapGraphic*>(Graphic.get())) mip->ShowFirstSubMipOnly();
    // A palette item may also become the browser's palette if the user answers Yes; its save
    // format is set to 1 whatever the answer.
    if (auto* palette = dynamic_cast<TPaletteGraphic*>(Graphic.get())) {
        if (UserDialogs().Ask(this, ApplicationTitle(),
                              "Do you wish to use the color information in this palette",
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes) == QMessageBox::Yes)
            SetPalette(palette->GetPalette256());
        palette->SetSaveFormat(1);
    }
    // The lists are created on first use, so a browser that has never listed entries can still
    // take its first item.
    if (!FEntryInfos) FEntryInfos = std::make_unique<TMyList<TLibFileEntryInfo>>();
    if (!FGraphics) FGraphics = std::make_unique<TMyList<TSubFlatGraphic>>();
    // A texture's header name is what a level's faces and the game know it by: it carries the name the item
    // is stored under, whatever name the pasted, loaded or dropped data had.
    auto* mip = dynamic_cast<TMipMapGraphic*>(Graphic.get());
    // Kept so that a failure can restore the header name: Graphic goes back to the caller exactly
    // as it was given.
    const std::array<std::uint8_t, 16> oldTextureName =
        mip ? mip->TextureName() : std::array<std::uint8_t, 16>{};
    // added and infoListed record how far the steps got, so the catch undoes only what happened.
    // The graphic moves into FGraphics last, so a failure never leaves it owned by the list.
    bool added = false;
    bool infoListed = false;
    try {
        if (mip) mip->SetTextureName(id);
        auto stream = std::make_unique<TMemoryStream>();
        Graphic->SaveToStream(*stream);
        stream->SetPosition(0);
        FLibFile->Add(id, type, stream);
        added = true;
        assert(!mip || NameText(mip->TextureName()) == NameText(id));
        std::unique_ptr<TLibFileEntryInfo> info = FLibFile->GetEntryInfo(id);
        if (!info) throw Exception("TFormBrowser.AddEntry error : no info obtained from lib file.");
        FEntryInfos->Add(std::move(info));
        infoListed = true;
        // Ownership passes here and the caller's pointer becomes empty; both lists have the same
        // count again.
        FGraphics->Add(std::move(Graphic));
        SetModified(true);
    } catch (...) {
        if (mip) mip->SetTextureNameBytes(std::string(oldTextureName.begin(), oldTextureName.end()));
        // The info just added is the last one, so deleting at Count() - 1 takes out exactly that
        // one.
        if (infoListed) FEntryInfos->Delete(FEntryInfos->Count() - 1);
        // The library entry is taken back only when the library reports the remove capability.
        if (added && (FLibFile->Capabilities() & lfcRemove)) {
            // a failed undo says nothing of its own: the message below already tells the user to save under
            // another name and restart
            try {
                FLibFile->Remove(id);
            } catch (...) {
            }
        }
        throw Exception(std::string("TFormBrowser.AddEntry error : \n\r") + kGeneralFault);
    }
    DrawGrid1->viewport()->update();
    UpdateGridLayout();
}

void TFormBrowser::RenameGraphic(const QString& OldName, const QString& NewName) {
    // Equal names return at once, so renaming an item to its own name never trips the duplicate
    // check.
    if (OldName == NewName) return;
    const int index = IndexOfEntry(OldName);
    if (index < 0) throw Exception("TFormBrowser.RenameGraphic error : Could not find item to rename");
    if (IndexOfEntry(NewName) >= 0)
        throw Exception("TFormBrowser.RenameGraphic error : Rename would cause duplicate names");
    const auto at = static_cast<std::size_t>(index);
    const std::string oldId = NameBytes(OldName);
    std::string newId = NameBytes(NewName);
    // The library is renamed first; every later step is undone in the catch by renaming back to
    // oldId.
    FLibFile->Rename(oldId, newId);
    // The old info is extracted rather than deleted, so the catch can put it back at the same
    // index.
    std::unique_ptr<TLibFileEntryInfo> oldInfo = FEntryInfos->Extract(at);
    auto* mip = dynamic_cast<TMipMapGraphic*>((*FGraphics)[at]);
    const std::array<std::uint8_t, 16> oldTextureName =
        mip ? mip->TextureName() : std::array<std::uint8_t, 16>{};
    bool infoListed = false;
    bool dataReplaced = false;
    try {
        std::unique_ptr<TLibFileEntryInfo> info = FLibFile->GetEntryInfo(newId);
        if (!info) throw Exception("TFormBrowser.RenameGraphic error : no info obtained from lib file.");
        // Replace below is given the type the library reports for the renamed entry.
        const std::int32_t type = info->EntryType;
        FEntryInfos->Insert(at, std::move(info));
        infoListed = true;
        if (mip) {
            mip->SetTextureName(newId);
            // Without the replace capability, the new header name exists only in the graphic in
            // memory and not in the library's stored data; the user is warned.
            if (FLibFile->Capabilities() & lfcReplace) {
                auto stream = std::make_unique<TMemoryStream>();
                mip->SaveToStream(*stream);
                stream->SetPosition(0);
                FLibFile->Replace(newId, type, stream);
                dataReplaced = true;
            } else {
                UserDialogs().ShowMessage(this, "Warning : Changes in naming may not be reflected in MipMap");
            }
        }
    } catch (...) {
        if (infoListed) FEntryInfos->Delete(at);
        FEntryInfos->Insert(at, std::move(oldInfo));
        // as in AddEntry, a failed undo is covered by the message below
        try {
            if (mip) {
                // The header bytes are cut at the first zero, or taken whole when none is zero:
                // "brick" followed by eleven zeros gives the five-character name "brick".
                const std::string oldName(reinterpret_cast<const char*>(oldTextureName.data()),
                                          std::find(oldTextureName.begin(), oldTextureName.end(), 0) -
                                              oldTextureName.begin());
                mip->SetTextureName(oldName);
                if (dataReplaced) {
                    auto stream = std::make_unique<TMemoryStream>();
                    mip->SaveToStream(*stream);
                    stream->SetPosition(0);
                    // The data is written under newId because the library still has that name
                    // until the Rename below.
                    FLibFile->Replace(newId, (*FEntryInfos)[at]->EntryType, stream);
                }
            }
            std::string back = oldId;
            FLibFile->Rename(newId, back);
        } catch (...) {
        }
        throw Exception(std::string("TFormBrowser.RenameGraphic error : \n\r") + kGeneralFault);
    }
    // The graphics list is never touched, so the item keeps its cell in the grid.
    DrawGrid1->viewport()->update();
    SetModified(true);
}

void TFormBrowser::ReplaceGraphic(const QString& Name, std::unique_ptr<TSubFlatGraphic>& Graphic) {
    if (auto* mip = dynamic_cast<TMipMapGraphic*>(Graphic.get())) mip->ShowFirstSubMipOnly();
    const int index = IndexOfEntry(Name);
    // A null FGraphics covers a browser whose lists were never created.
    if (index < 0 || !FGraphics)
        throw Exception("TFormBrowser.ReplaceGraphic error : " + Name.toStdString() + " not found.");
    const std::int32_t type = EntryTypeOf(Graphic.get(), false);
    if (type == etUnknown) throw Exception("TFormBrowser.ReplaceGraphic error : unknown type");
    const auto at = static_cast<std::size_t>(index);
    const std::string id = NameBytes(Name);
    std::unique_ptr<TSubFlatGraphic> oldGraphic;
    bool replaced = false;
    // The data is serialised before any list changes, so a failing SaveToStream leaves everything
    // as it was and the caller keeps Graphic.
    try {
        auto stream = std::make_unique<TMemoryStream>();
        Graphic->SaveToStream(*stream);
        stream->SetPosition(0);
        // The new graphic enters the list before the library is replaced; if Replace fails, the
        // catch swaps it back out into Graphic.
        oldGraphic = FGraphics->Extract(at);
        FGraphics->Insert(at, std::move(Graphic));
        FLibFile->Replace(id, type, stream);
        replaced = true;
        std::unique_ptr<TLibFileEntryInfo> info = FLibFile->GetEntryInfo(id);
        if (!info) throw Exception("TFormBrowser.ReplaceGraphic error : no info obtained from lib file.");
        FEntryInfos->Delete(at);
        FEntryInfos->Insert(at, std::move(info));
    } catch (...) {
        // as in AddEntry, a failed undo is covered by the message below
        try {
            // The old graphic is written back only if the library already took the new data. It
            // uses the entry type the info list holds at that index.
            if (replaced) {
                auto stream = std::make_unique<TMemoryStream>();
                oldGraphic->SaveToStream(*stream);
                stream->SetPosition(0);
                FLibFile->Replace(id, (*FEntryInfos)[at]->EntryType, stream);
            }
        } catch (...) {
        }
        // Graphic gets its graphic back only if the swap happened, so on failure the caller again
        // owns what it passed.
        if (oldGraphic) {
            Graphic = FGraphics->Extract(at);
            FGraphics->Insert(at, std::move(oldGraphic));
        }
        throw Exception(std::string("TFormBrowser.ReplaceGraphic error : \n\r") + kGeneralFault);
    }
    // The grid's cached thumbnail is dropped while the old graphic's address is still valid,
    // before the graphic is destroyed.
    DrawGrid1->ForgetThumbnail(oldGraphic.get());
    oldGraphic.reset();
    DrawGrid1->viewport()->update();
    UpdateGridLayout();
    SetModified(true);
}

bool TFormBrowser::UpdateFromEditor(TfEditorForm* Editor) {
    bool listed = false;
    // Editors are matched by pointer among the tracked ones; a tracked editor that has been
    // destroyed reads as null and matches no live editor.
    for (const QPointer<TfEditorForm>& e : FEditors)
        listed = listed || e == Editor;
    if (!listed) return false;
    // The browser stores a copy, so the editor goes on working on its own graphic.
    std::unique_ptr<TSubFlatGraphic> copy = CopyOf(Editor->GetMyGraphic());
    // A mip texture's header name is what a level's faces and the game know it by: whatever the editor's
    // graphic was pasted or built from, the item keeps its own name there as in the directory.
    if (auto* mip = dynamic_cast<TMipMapGraphic*>(copy.get()))
        mip->SetTextureNameBytes(NameBytes(Editor->ItemName()));
    // ReplaceGraphic takes copy only on success; on failure copy is destroyed here as the
    // exception leaves.
    ReplaceGraphic(Editor->ItemName(), copy);
    UpdateCommandState();
    return true;
}

void TFormBrowser::EditNewClick() {
    std::unique_ptr<TGraphic> created;
    QString id;
    QString status;
    // The data module reports through out-parameters. A null graphic means nothing was created,
    // and the status is shown either way.
    DataModule().DoNewItem(FPalette.Get(), created, id, status, this);
    ShowStatus(status);
    if (!created) return;
    std::unique_ptr<TSubFlatGraphic> graphic = AsSubFlat(std::move(created));
    AddEntry(graphic, id);
}

void TFormBrowser::EditLoadClick() {
    std::unique_ptr<TGraphic> loaded;
    QString name;
    QString status;
    bool done = false;
    DataModule().DoFlatLoad(FPalette.Get(), loaded, name, done, status, this);
    // Both done and a graphic are needed; the status is shown only after the item was added.
    if (!done || !loaded) return;
    std::unique_ptr<TSubFlatGraphic> graphic = AsSubFlat(std::move(loaded));
    AddEntry(graphic, name);
    SetModified(true);
    ShowStatus(status);
}

void TFormBrowser::EditPasteClick() {
    TClipboard& clipboard = Clipboard();
    // A format id of 0 is never looked up. The order of preference is mip-map, then bitmap, then
    // flat-size.
    const bool hasMip = CF_MIPMAPGRAPHIC && clipboard.HasFormat(CF_MIPMAPGRAPHIC);
    const bool hasFlat = CF_FLATSIZEGRAPHIC && clipboard.HasFormat(CF_FLATSIZEGRAPHIC);
    const bool hasBitmap = clipboard.HasFormat(CF_BITMAP);
    if (!hasMip && !hasFlat && !hasBitmap)
        throw Exception("TFormBrowser.PasteFromClipBoard error : can't handle Clipboardformat.");
    std::unique_ptr<TSubFlatGraphic> graphic;
    // Anything but a mip-map clipboard entry becomes a flat-size graphic, a plain bitmap included.
    if (hasMip)
        graphic = std::make_unique<TMipMapGraphic>();
    else
        graphic = std::make_unique<TFlatSizeGraphic>();
    graphic->SetPalette256(FPalette.Get());
    // Reads the format through the picture class registered for it into a temporary graphic, then
    // assigns that into graphic. A format with no registered class throws.
    const auto fromFormat = [&clipboard, &graphic](TClipboardFormat format) {
        const TGraphicClass* cls = TPicture::ClipboardFormatClass(format);
        if (!cls) throw Exception("TFormBrowser.PasteFromClipBoard error : can't handle Clipboardformat.");
        std::unique_ptr<TGraphic> temporary = cls->New();
        temporary->LoadFromClipboardFormat(format, clipboard.GetAsHandle(format), clipboard.GetPalette());
        graphic->Assign(temporary.get());
    };
    if (hasMip) {
        fromFormat(CF_MIPMAPGRAPHIC);
    } else if (hasBitmap) {
        TBitmap bitmap = *BitmapFromClipboardData(clipboard.GetAsHandle(CF_BITMAP));
        bitmap.SetPalette({});
        // graphic is a TFlatSizeGraphic here, since it was created as a mip-map only when hasMip
        // was set.
        auto& flat = static_cast<TFlatSizeGraphic&>(*graphic);
        flat.SetBitmap(bitmap);
        if (DiscardBitmapOnPaste()) flat.FreeBitmapCache();
    } else {
        fromFormat(CF_FLATSIZEGRAPHIC);
    }
    graphic->SetPalette256(FPalette.Get());
    QString name = "Unnamed";
    // A pasted mip texture is named after its header; AddEntry still turns a taken name into an
    // Unnamed one.
    if (auto* mip = dynamic_cast<TMipMapGraphic*>(graphic.get())) name = NameText(mip->TextureName());
    AddEntry(graphic, name);
    UpdateCommandState();
    ShowStatus("Pasted item from the clipboard");
}

void TFormBrowser::EditCopyClick() {
    TSubFlatGraphic* graphic = FocusedGraphic();
    // With no focused item nothing happens, and the status text stays as it was.
    if (!graphic) return;
    Clipboard().Assign(*graphic);
    UpdateCommandState();
    ShowStatus("Copied item to the clipboard");
}

void TFormBrowser::EditCutClick() {
    // A palette item is never cut, also when the command state is not yet up to date with the focus.
    if (dynamic_cast<TPaletteGraphic*>(FocusedGraphic())) return;
    // Copy runs before delete, so the clipboard holds the item before it leaves the library. If
    // the delete is refused or fails, the copy stays on the clipboard and the item stays in the
    // library.
    EditCopyClick();
    EditDeleteClick();
    ShowStatus("Cutted item to the clipboard");
}

void TFormBrowser::EditDeleteClick() {
    const int index = FocusedIndex();
    TLibFileEntryInfo* info = FocusedEntryInfo();
    TSubFlatGraphic* graphic = FocusedGraphic();
    if (!info || !graphic) return;
    // ActivateEditor is true when an editor for this item is open; that editor is brought forward
    // instead, and nothing is deleted.
    if (ActivateEditor(NameText(info->Id))) {
        UserDialogs().ShowMessage(this,
                                  "You cannot delete an entry that are open for editing. Please close first");
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    std::unique_ptr<TLibFileEntryInfo> ownedInfo;
    std::unique_ptr<TSubFlatGraphic> ownedGraphic;
    try {
        // The library entry is removed first. The extracted info and graphic are held until the
        // grid has forgotten the thumbnail, then freed.
        FLibFile->Remove(info->Id);
        ownedInfo = FEntryInfos->Extract(at);
        ownedGraphic = FGraphics->Extract(at);
    } catch (...) {
        throw Exception(std::string("TFormBrowser.EditDeleteClick error : \n\r") + kGeneralFault);
    }
    DrawGrid1->ForgetThumbnail(ownedGraphic.get());
    ownedInfo.reset();
    ownedGraphic.reset();
    // The selection is cleared because the old focused index now points at the next item or past
    // the end.
    DrawGrid1->SetSelection({});
    DrawGrid1->viewport()->update();
    UpdateGridLayout();
    UpdateCommandState();
    SetModified(true);
    ShowStatus("Deleted item");
}

void TFormBrowser::EditRenameClick() {
    TLibFileEntryInfo* info = FocusedEntryInfo();
    if (!info) return;
    const QString oldName = NameText(info->Id);
    QString answer = oldName;
    // A cancelled dialog changes nothing. NameRefusal gives the reason a name cannot be used, and
    // is empty when it can; duplicate and unchanged names are left to RenameGraphic.
    if (!UserDialogs().InputQuery(this, "Renaming item", "Enter new name for item", answer)) return;
    if (answer.isEmpty()) {
        UserDialogs().ShowMessage(this, "You must provide a name");
        return;
    }
    if (const QString refusal = NameRefusal(answer); !refusal.isEmpty()) {
        UserDialogs().ShowMessage(this, refusal);
        return;
    }
    RenameGraphic(oldName, answer);
}

void TFormBrowser::EditViewDetailedClick() {
    const int index = FocusedIndex();
    if (index < 0) return;
    const QString name = NameText((*FEntryInfos)[static_cast<std::size_t>(index)]->Id);
    // An editor already open for the item is brought forward instead of opening a second one.
    if (ActivateEditor(name)) return;
    TSubFlatGraphic* graphic = (*FGraphics)[static_cast<std::size_t>(index)];
    // Only console and mip-map pictures get an editor; for any other item nothing happens.
    if (!dynamic_cast<TFlatGraphic*>(graphic) && !dynamic_cast<TMipMapGraphic*>(graphic)) return;
    QPointer<TfEditorForm> editor;
    try {
        auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        QMdiArea* area = frame ? frame->mdiArea() : nullptr;
        editor = new TfEditorForm(this, nullptr);
        // The editor is tracked before any step that can throw, so the catch can take it out
        // again.
        FEditors.append(editor);
        editor->SetPalette(FPalette.Get());
        editor->SetLibName(windowTitle());
        editor->SetItemName(name);
        std::unique_ptr<TSubFlatGraphic> copy = CopyOf(*graphic);
        // Tested by exact class name, so only TFlatGraphic itself opens read-only, not a class
        // derived from it.
        const bool console = copy->ClassName() == "TFlatGraphic";
        editor->SetMyGraphic(std::move(copy));
        if (console) editor->SetReadOnly(true);
        if (area)
            editor->ShowInArea(*area, editor->size());
        else
            editor->BringToFront();
    } catch (...) {
        // a failed opening is dropped without a word
        if (editor) {
            RemoveEditor(editor);
            QWidget* frame = qobject_cast<QMdiSubWindow*>(editor->parentWidget());
            // Deleting the MDI frame, when there is one, deletes the editor with it; otherwise the
            // editor itself is deleted.
            delete (frame ? frame : editor.data());
        }
    }
    UpdateCommandState();
}

void TFormBrowser::EditSaveAsClick() {
    TSubFlatGraphic* graphic = FocusedGraphic();
    if (!graphic) {
        UserDialogs().ShowMessage(this, "TFormBrowser.EditSaveAsClick : didn't find any subs");
        return;
    }
    TLibFileEntryInfo* info = FocusedEntryInfo();
    if (!info) {
        UserDialogs().ShowMessage(this, "TFormBrowser.EditSaveAsClick : didn't find any info");
        return;
    }
    // Saving an item that has an open editor is refused; the editor is brought forward instead.
    if (ActivateEditor(NameText(info->Id))) {
        UserDialogs().ShowMessage(this,
                                  "You cannot save an entry that are open for editing. Please close first");
        return;
    }
    if (!dynamic_cast<TFlatGraphic*>(graphic) && !dynamic_cast<TMipMapGraphic*>(graphic) &&
        !dynamic_cast<TPaletteGraphic*>(graphic)) {
        UserDialogs().ShowMessage(this, "This type of entry can not be saved");
        return;
    }
    QString name = NameText(info->Id);
    QString status;
    bool saved = false;
    DataModule().DoFlatSaveAs(*graphic, name, saved, status, this);
    ShowStatus(status);
    if (saved) SetModified(true);
}

void TFormBrowser::FileSaveClick() {
    // An unnamed library has no path yet, so Save becomes Save As.
    if (!FNamed) {
        FileSaveAsClick();
        return;
    }
    {
        TBusyCursor busy;
        const std::string path = QFile::encodeName(FFileName).toStdString();
        const TLibFileCapabilities caps = FLibFile->Capabilities();
        // Writing to the known path is tried first; SaveAs serves libraries that support only
        // that.
        if (caps & lfcSaveToFile)
            FLibFile->SaveToFile(path);
        else if (caps & lfcSaveAs)
            FLibFile->SaveAs(path);
        else
            throw Exception(
                "TFormBrowser.FileSaveClick error : The library file does not seems to support saving?!");
        ShowStatus("Saved " + FFileName);
    }
    SetModified(false);
}

void TFormBrowser::FileSaveAsClick() {
    TBusyCursor busy;
    QString path = FFileName;
    QString status;
    bool saved = false;
    DataModule().DoLibFileSaveAs(*FLibFile, path, saved, status, this);
    // A cancelled or failed dialog leaves the name, the path and the modified flag as they were.
    if (!saved) return;
    SetFileName(path);
    SetModified(false);
    ShowStatus("Saved " + FFileName);
}

void TFormBrowser::FileCloseClick() {
    // Inside an MDI area the frame is closed, so the sub-window goes together with the form.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

bool TFormBrowser::FormCloseQuery() {
    // Loops over a copy, so the loop is unaffected if FEditors changes while the editors are
    // asked. Null pointers are skipped, and any one editor refusing keeps the browser open.
    for (const QPointer<TfEditorForm>& editor : QList<QPointer<TfEditorForm>>(FEditors))
        if (editor && !editor->FormCloseQuery()) return false;
    if (!FModified) return true;
    // The window is brought forward so the user sees which library the question is about.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (frame->mdiArea()) frame->mdiArea()->setActiveSubWindow(frame);
    } else {
        raise();
    }
    const QMessageBox::StandardButton answer = UserDialogs().Ask(
        this, ApplicationTitle(), "Save changes to " + FileNamePart(FFileName) + "?", QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // No throws the changes away by clearing the flag, so later checks find nothing to save.
    if (answer == QMessageBox::No) {
        SetModified(false);
        return true;
    }
    // Cancel, or closing the dialog, keeps the window open.
    if (answer != QMessageBox::Yes) return false;
    try {
        FileSaveClick();
    } catch (const std::exception& e) {
        UserDialogs().ShowError(this, QString::fromLocal8Bit(e.what()));
        return false;
    }
    // a cancelled Save As leaves the work unsaved, so the window stays
    return !FModified;
}

bool TFormBrowser::CanAcceptDropFrom(const TFormBrowser* Source) const {
    // A browser never accepts a drop from itself, and accepts one only while its command set
    // allows dropping.
    return Source && Source != this && (FEnabledCommands & BrowserCommand(bcAcceptDrop)) != 0;
}

void TFormBrowser::DropFrom(TFormBrowser& Source) {
    // The drop command is checked again here because a drop can arrive without going through
    // CanAcceptDropFrom.
    if (!(FEnabledCommands & BrowserCommand(bcAcceptDrop))) return;
    TSubFlatGraphic* graphic = Source.FocusedGraphic();
    TLibFileEntryInfo* info = Source.FocusedEntryInfo();
    if (Source.FocusedIndex() < 0 || !graphic || !info) return;
    if (!dynamic_cast<TFlatGraphic*>(graphic) && !dynamic_cast<TMipMapGraphic*>(graphic) &&
        !dynamic_cast<TPaletteGraphic*>(graphic))
        return;
    // The target adds a copy and the source keeps its item, so a drop between browsers copies
    // rather than moves.
    std::unique_ptr<TSubFlatGraphic> copy = CopyOf(*graphic);
    AddEntry(copy, NameText(info->Id));
    UpdateCommandState();
    ShowStatus("Item dropped");
}
