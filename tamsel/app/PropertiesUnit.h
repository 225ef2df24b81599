#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The program's settings store: an INI-style file of sections and named text values, read whole when it is
// made and written whole (through a temporary file and a rename) by UpdateFile. Section and value names are
// compared without regard to case; sections and values it does not know are kept. GUI thread only.
class TRegIniFile {
public:
    // An empty store on FileName; Load reads the file into it.
    explicit TRegIniFile(QString FileName);

    // Reads the file when there is one. Throws Exception when the file exists but cannot be read (no
    // permission, not a regular file); the store stays empty then.
    void Load();

    // The value's text, or Default when the value or its section is missing. An empty value reads as empty.
    QString ReadString(const QString& Section, const QString& Name, const QString& Default) const;
    // The value as an integer (ParseIntegerText), Default when it is missing, empty or no valid integer.
    std::int32_t ReadInteger(const QString& Section, const QString& Name, std::int32_t Default) const;
    // The value read as an integer (default 1 for true, 0 for false); anything but 0 is true.
    bool ReadBool(const QString& Section, const QString& Name, bool Default) const;

    // Sets the value, creating the section when it is missing.
    void WriteString(const QString& Section, const QString& Name, const QString& Value);
    // Writes the decimal text of the signed value.
    void WriteInteger(const QString& Section, const QString& Name, std::int32_t Value);
    // Writes "1" or "0".
    void WriteBool(const QString& Section, const QString& Name, bool Value);

    // Writes the store to its file, making the file's directory when it is missing. Throws Exception when
    // the file cannot be written; the file that was there is then left as it was.
    void UpdateFile() const;

    const QString& FileName() const { return FFileName; }
    // The file's text as UpdateFile writes it.
    QString Text() const;

private:
    struct TValue {
        QString Name;
        QString Text;
    };
    struct TSection {
        QString Name;
        std::vector<TValue> Values;
    };
    const TValue* Find(const QString& Section, const QString& Name) const;
    void Parse(const QString& Text);

    QString FFileName;
    std::vector<TSection> FSections;
};

// The integer a settings text stands for: after "0x" or "0X" (text longer than 2 characters) hexadecimal
// digits; otherwise a decimal integer with an optional sign, where a leading "$" marks hexadecimal.
// Hexadecimal values take all 32 bits (0x80000005 is -2147483643). Default for anything else.
std::int32_t ParseIntegerText(const QString& Text, std::int32_t Default);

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

    QString Version = "0.0";
};

// Settings of the main window.
class TMainFormProperties {
public:
    TMainFormProperties();
    ~TMainFormProperties();

    QString GlobalPalettePath;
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
