#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;
class TBitmap;
class TFlatSizeGraphic;
class TGraphic;
class TLibFile;
class TMy256Palette;

// A file dialog whose settings carry over from one use to the next: each use sets only what it needs, and
// the filter entry selected when it last closed is the one it opens with. Runs through UserDialogs().
class TFileDialog {
public:
    explicit TFileDialog(bool Save) : FSave(Save) {}

    QString Title;
    QString FileName;    // the proposal before Execute, the chosen path after it
    QString Filter;      // "Text|pattern;pattern|Text|pattern"
    int FilterIndex = 1; // from 1
    QString DefaultExt;  // without the point
    // Set by Execute when the chosen name's extension differs from DefaultExt (a save dialog only).
    bool ExtensionDifferent = false;

    // Shows the dialog; false when cancelled, and nothing changes then. A name chosen without an extension
    // gets DefaultExt appended: by a save dialog before it asks whether to replace the file, by an open
    // dialog only when the name as typed names no file.
    bool Execute(QWidget* Owner);

private:
    bool FSave;
};

class TOpenDialog : public TFileDialog {
public:
    TOpenDialog() : TFileDialog(false) {}
};

class TSaveDialog : public TFileDialog {
public:
    TSaveDialog() : TFileDialog(true) {}
};

// The routines the browser and editor windows share for item files, new items and library Save As, with the
// program's one open dialog and one save dialog. The routines hand a status text back for the hint bar;
// failures of loading and saving pass to the caller as Exception. Its one instance is MainDataModule.
// GUI thread only.
class TMainDataModule : public QObject {
    Q_OBJECT

public:
    explicit TMainDataModule(QObject* Parent = nullptr);
    ~TMainDataModule() override;

    TOpenDialog OpenDialog;
    TSaveDialog SaveDialog;

    // Saves one item to a file the user chooses: a palette item raw or as text, any other item in its own
    // form or, under another extension than its own, as a Windows bitmap of its largest visible level. Name
    // comes in as the proposed file name and goes out as the chosen path when saved. Throws Exception when
    // writing fails, or when a mip texture with no visible level is to be saved as a bitmap (no file
    // written).
    void DoFlatSaveAs(TGraphic& Graphic, QString& Name, bool& Saved, QString& StatusText,
                      QWidget* Owner = nullptr);
    // Loads one item from a file the user chooses; Graphic is set only when Loaded. Palette (may be null)
    // goes to the new graphic unless it is a palette item. Throws Exception "TMainDataModule.DoFlatLoad error
    // : Don't know how to handle extension <ext>" or the load's own error; nothing is kept then.
    void DoFlatLoad(TMy256Palette* Palette, std::unique_ptr<TGraphic>& Graphic, QString& ItemName,
                    bool& Loaded, QString& StatusText, QWidget* Owner = nullptr);
    // Saves the library under a name the user chooses, with the standard extension of its class. Path comes
    // in as the proposal and goes out as the new path when saved. Throws the library's error when saving
    // fails.
    void DoLibFileSaveAs(TLibFile& LibFile, QString& Path, bool& Saved, QString& StatusText,
                         QWidget* Owner = nullptr);
    // Runs "Create Item" and builds the new item from the "NEW" picture; Graphic is set only when an item was
    // made. Throws the graphic's error when the size cannot be taken (a mip texture not a multiple of 8).
    void DoNewItem(TMy256Palette* Palette, std::unique_ptr<TGraphic>& Graphic, QString& ItemId,
                   QString& StatusText, QWidget* Owner = nullptr);
    // The bitmap of the first visible level of a mip texture (null when none is visible), or a picture's
    // bitmap; the graphic keeps it. Throws Exception "TMainDataModule.ReturnLargestVisibleBitMap error :
    // unknown format!?" for any other graphic.
    TBitmap* ReturnLargestVisibleBitMap(TGraphic& Graphic);
    // "Unassigned", "Flat graphic", "Console graphic", "MipMap texture" or "Unknown".
    static QString GetGraphicTypeName(const TGraphic* Graphic);
    // A picture with size header made from the bitmap, each pixel mapped to the nearest colour of Palette.
    // On success the bitmap is freed (Bitmap becomes null); on failure it stays the caller's.
    std::unique_ptr<TFlatSizeGraphic> GraphicFromBitmap(std::unique_ptr<TBitmap>& Bitmap,
                                                        TMy256Palette* Palette);

private:
    void SavePaletteItemAs(TGraphic& Graphic, QString& Name, bool& Saved, QString& StatusText,
                           QWidget* Owner);
    void SaveGraphicItemAs(TGraphic& Graphic, QString& Name, bool& Saved, QString& StatusText,
                           QWidget* Owner);
};

// The one data module, set while it lives.
extern TMainDataModule* MainDataModule;
