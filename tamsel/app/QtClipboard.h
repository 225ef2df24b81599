#pragma once

#include "platform/Bitmap.h"
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

class QMimeData;

// The MIME type under which a registered clipboard format travels: "application/x-tamsel-" and the format's
// name in lower case, blanks as "-" (e.g. "application/x-tamsel-mipmap-graphic"); empty for CF_BITMAP and
// ids without a name.
QString MimeTypeOfClipboardFormat(TClipboardFormat Format);
// The MIME type of the clipboard palette.
inline constexpr const char* kClipboardPaletteMimeType = "application/x-tamsel-palette";

// The CF_BITMAP block of a bitmap: the bytes of a Windows bitmap file. Throws Exception for an empty bitmap.
TClipboardData ClipboardDataFromBitmap(const TBitmap& Bitmap);
// The bitmap of a CF_BITMAP block (8-bit or true colour, no palette). Throws EInvalidGraphic when the block
// is missing or holds no bitmap, or one that ends before all its pixels.
std::unique_ptr<TBitmap> BitmapFromClipboardData(const TClipboardData& Data);

// TClipboard on the desktop's clipboard (QClipboard). Each registered format travels as the MIME type above
// and the palette as kClipboardPaletteMimeType, so that what one tamsel process copies another can paste;
// CF_BITMAP is the clipboard's image, so bitmaps of other programs paste as CF_BITMAP and ours paste in
// them; another program's Windows bitmap offered without a PNG comes as its own bytes, checked as ours are.
// What this process put is read back as the very blocks it put. GUI thread only; needs a
// QGuiApplication.
class TQtClipboard final : public QObject, public TClipboard {
    Q_OBJECT

public:
    explicit TQtClipboard(QClipboard::Mode Mode = QClipboard::Clipboard, QObject* Parent = nullptr);
    ~TQtClipboard() override;

    void Clear() override;
    bool HasFormat(TClipboardFormat Format) override;
    TClipboardData GetAsHandle(TClipboardFormat Format) override;
    // Adds the block to what this process has put since its last Clear; content another program put
    // since then is replaced. Throws EInvalidGraphic for a CF_BITMAP block that holds no bitmap.
    void SetAsHandle(TClipboardFormat Format, TClipboardData Data) override;
    TClipboardPalette GetPalette() override;
    void SetPalette(TClipboardPalette Palette) override;

signals:
    // The clipboard's content changed, by this process or another: what can be pasted may differ now.
    void Changed();

private:
    bool OwnsContent() const;
    void Publish();

    QClipboard::Mode FMode;
    // what this process put, kept while the clipboard still shows it
    QPointer<QMimeData> FPublished;
    std::map<TClipboardFormat, TClipboardData> FData;
    TClipboardPalette FPalette;
};

// The program's clipboard: one TQtClipboard on the system clipboard, made on first use, unless a test
// installed another. GUI thread only.
TClipboard& Clipboard();
// Installs Clipboard (not owned; null puts the Qt one back) and returns the one it replaces (null for the Qt
// one).
TClipboard* SetClipboard(TClipboard* Clipboard);
// The program's Qt clipboard, whose Changed signal tells windows to re-check what they can paste (also while
// a test has installed another clipboard).
TQtClipboard& QtClipboard();
