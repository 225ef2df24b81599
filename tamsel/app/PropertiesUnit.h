#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The program's settings store: an INI-style file of sections and named values, read whole when it is made
// and written whole (through a temporary file and a rename) by UpdateFile. Values are bytes, carried through
// unchanged (a path need not be UTF-8). Section and value names are compared without regard to case; blanks
// around names and values are ignored. Every line it does not change stays as it stood: comments, blank
// lines, sections and values it does not know. GUI thread only.
class TRegIniFile {
public:
    // An empty store on FileName; Load reads the file into it.
    explicit TRegIniFile(QString FileName);

    // Reads the file when there is one. Throws Exception when the file exists but cannot be read (no
    // permission, not a regular file); the store stays empty then.
    void Load();

    // The value's bytes, or Default when the value or its section is missing. An empty value reads as empty.
    QByteArray ReadString(const QByteArray& Section, const QByteArray& Name, const QByteArray& Default) const;
    // The value as an integer (ParseIntegerText), Default when it is missing, empty or no valid integer.
    std::int32_t ReadInteger(const QByteArray& Section, const QByteArray& Name, std::int32_t Default) const;
    // The value read as an integer (default 1 for true, 0 for false); anything but 0 is true.
    bool ReadBool(const QByteArray& Section, const QByteArray& Name, bool Default) const;

    // Sets the value, creating the section when it is missing. A value that already reads as Value keeps
    // its line as it stood.
    void WriteString(const QByteArray& Section, const QByteArray& Name, const QByteArray& Value);
    // Writes the decimal text of the signed value.
    void WriteInteger(const QByteArray& Section, const QByteArray& Name, std::int32_t Value);
    // Writes "1" or "0".
    void WriteBool(const QByteArray& Section, const QByteArray& Name, bool Value);

    // Writes the store to its file, making the file's directory when it is missing. Throws Exception when
    // the file cannot be written; the file that was there is then left as it was.
    void UpdateFile() const;

    const QString& FileName() const { return FFileName; }
    // The file's bytes as UpdateFile writes them.
    QByteArray Text() const;

private:
    // One line of the file: a value (Name and Value set) or any other line, kept as it stood.
    struct TLine {
        QByteArray Text;
        QByteArray Name;
        QByteArray Value;
        bool IsValue = false;
    };
    // A section's header line and the lines up to the next header. The lines before the first header form
    // a section without one.
    struct TSection {
        QByteArray Name;
        QByteArray Header;
        std::vector<TLine> Lines;
        bool Added = false; // made by WriteString, not read from the file
    };
    // The value's line in Sections (the store's, const or not), or null.
    template <class TSections>
    static auto* FindIn(TSections& Sections, const QByteArray& Section, const QByteArray& Name);
    void Parse(const QByteArray& Bytes);

    QString FFileName;
    std::vector<TSection> FSections;
};

// The integer a settings text stands for: after "0x" or "0X" (text longer than 2 characters) hexadecimal
// digits; otherwise a decimal integer with an optional sign, where a leading "$" marks hexadecimal.
// Hexadecimal values take all 32 bits (0x80000005 is -2147483643). Default for anything else.
std::int32_t ParseIntegerText(const QByteArray& Text, std::int32_t Default);

// A colour as the settings store it: 0x00BBGGRR for an explicit colour, or 0x80000000 plus the index of a
// system colour, which becomes the matching role of the application's palette (5, the window background,
// is QPalette::Base).
QColor ColorToQColor(std::int32_t Color);

// The system colour 0x80000005: the window background.
constexpr std::int32_t clWindow = static_cast<std::int32_t>(0x80000005u);

// Where the settings live: $XDG_CONFIG_HOME (or ~/.config when it is unset or empty), then
// "tamsel/Tamsel - MipMap Texture Tool.ini".
QString SettingsFilePath();

// The program's version as the settings record it.
class TApplicationProperties {
public:
    // Reads "Version"; when it is "0.0" (nothing stored), becomes "1.5" and shows the first-time notice.
    TApplicationProperties();
    // Writes "Version" while SettingsWriteEnabled.
    ~TApplicationProperties();

    QByteArray Version = "0.0";
};

// Settings of the main window.
class TMainFormProperties {
public:
    TMainFormProperties();
    ~TMainFormProperties();

    // The path's bytes as the settings file holds them, handed to the file system unchanged.
    QByteArray GlobalPalettePath;
    bool DiscardBitmapOnPaste = true;
};

// Settings every new browser window copies.
class TBrowserProperties {
public:
    TBrowserProperties();
    ~TBrowserProperties();

    std::int32_t DisplayGraphicWidth = 128;
    std::int32_t DisplayGraphicHeight = 128;
    std::int32_t DisplayMaxZoomFactor = 3;
    std::int32_t BackGroundColor = clWindow;
    // 0 never use a palette item of an opened library, 1 always, anything else ask.
    std::int32_t UseWadPalette = 2;
};

// Settings every new editor window copies.
class TEditorProperties {
public:
    TEditorProperties();
    ~TEditorProperties();

    std::int32_t BackGroundColor = clWindow;
    std::int32_t TileVerticalCount = 3;
    std::int32_t TileHorizontalCount = 3;
    std::int32_t ZoomRate = 2;
};

// The settings objects, set from ReadSettings until WriteSettings; read-only for the windows.
extern TApplicationProperties* ApplicationProperties;
extern TMainFormProperties* MainFormProperties;
extern TBrowserProperties* BrowserProperties;
extern TEditorProperties* EditorProperties;
// Whether a picture made from a pasted or loaded bitmap drops the bitmap and draws its palette colours, as it
// is stored; true while no settings are read.
bool DiscardBitmapOnPaste();
// The store, set only while the settings are read and while they are written.
extern TRegIniFile* SettingsRegistry;
// True from ReadSettings on; false once the first-time notice was cancelled or the settings file could not
// be read. The settings objects write only while it is true.
extern bool SettingsWriteEnabled;

// Reads the settings file into the four settings objects, showing the first-time notice on the first start.
// A settings file that exists but cannot be read is reported once; the program then runs on the defaults
// and WriteSettings writes nothing. Needs the QApplication.
void ReadSettings();
// True when the first-time notice was cancelled: the program ends as soon as its event loop starts.
bool SettingsQuitRequested();
// Frees the settings objects and writes their values to the settings file while SettingsWriteEnabled.
// Throws Exception when the file cannot be written (the objects are freed all the same).
void WriteSettings();
