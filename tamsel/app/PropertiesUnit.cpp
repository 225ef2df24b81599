/*
 * Keeps the program's settings in an INI file. TRegIniFile parses the file into sections of lines,
 * answers reads by a case-insensitive lookup, and edits lines in place so that Text and UpdateFile
 * give back every line it did not change. ReadSettings loads the file, points SettingsRegistry at
 * it while it runs, and builds the four settings objects, whose constructors read their values.
 * WriteSettings reloads the file and frees the objects, whose destructors write their values into
 * it, and then saves it. SettingsWriteEnabled is cleared by a failed load or a cancelled
 * first-time notice, and once it is false no destructor writes.
 */
#include "app/PropertiesUnit.h"

#include "app/FirstTimeForm.h"
#include "app/UserDialogs.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPalette>

#include <memory>

TApplicationProperties* ApplicationProperties = nullptr;
TMainFormProperties* MainFormProperties = nullptr;
TBrowserProperties* BrowserProperties = nullptr;
TEditorProperties* EditorProperties = nullptr;
TRegIniFile* SettingsRegistry = nullptr;
bool SettingsWriteEnabled = true;

// Falls back to true, the setting's default, before ReadSettings has made the objects and after
// they are freed.
bool DiscardBitmapOnPaste() {
    return MainFormProperties == nullptr || MainFormProperties->DiscardBitmapOnPaste;
}

namespace {

const QByteArray ApplicationInformation = "Application Information";
const QByteArray ApplicationPropertiesSection = "Application Properties";
const QByteArray BrowserPropertiesSection = "Browser Properties";
const QByteArray EditorPropertiesSection = "Editor Properties";

// Set when TApplicationProperties' constructor sees the first-time notice cancelled; cleared again
// by each ReadSettings.
bool QuitRequested = false;

// Accepts both cases of a to f. The -1 for any other character makes ParseDigits reject it in
// every base.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits of one base from Pos to the end, at most Limit in value; false when there are none or one is not
// a digit of the base.
bool ParseDigits(const QByteArray& Text, qsizetype Pos, int Base, std::uint64_t Limit, std::uint64_t& Value) {
    // An empty run of digits fails, so "$" or "-" alone gives the Default.
    if (Pos >= Text.size()) return false;
    Value = 0;
    for (; Pos < Text.size(); ++Pos) {
        const int digit = HexDigit(Text[Pos]);
        if (digit < 0 || digit >= Base) return false;
        Value = Value * static_cast<std::uint64_t>(Base) + static_cast<std::uint64_t>(digit);
        // Checking after each digit keeps Value far from 64-bit overflow: before the check it is
        // at most Limit × 16 + 15.
        if (Value > Limit) return false;
    }
    return true;
}

QByteArray ProgramDirectory() {
    QByteArray dir = QFile::encodeName(QCoreApplication::applicationDirPath());
    // A slash is added only when missing, so a file name such as palette.lmp can be appended
    // directly.
    if (!dir.endsWith('/')) dir += '/';
    return dir;
}

bool SameName(const QByteArray& A, const QByteArray& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

bool IsBlankOrComment(const QByteArray& Line) {
    const QByteArray trimmed = Line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#');
}

} // namespace

std::int32_t ParseIntegerText(const QByteArray& Text, std::int32_t Default) {
    std::uint64_t value = 0;
    // This path allows no leading spaces or sign, and values up to 0xFFFFFFFF wrap into the
    // negative range: "0xFFFFFFFF" gives -1.
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        if (!ParseDigits(Text, 2, 16, 0xFFFFFFFFu, value)) return Default;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    qsizetype pos = 0;
    // Only spaces are skipped, not tabs; a trailing space makes the parse fail.
    while (pos < Text.size() && Text[pos] == ' ')
        ++pos;
    bool negative = false;
    if (pos < Text.size() && (Text[pos] == '-' || Text[pos] == '+')) {
        negative = Text[pos] == '-';
        ++pos;
    }
    // A minus before "$" negates the 32-bit pattern modulo 2^32: "-$1" gives -1 and "-$80000000"
    // gives -2147483648.
    if (pos < Text.size() && Text[pos] == '$') {
        if (!ParseDigits(Text, pos + 1, 16, 0xFFFFFFFFu, value)) return Default;
        const auto bits = static_cast<std::uint32_t>(value);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    // The negative limit is one larger, so "-2147483648" parses while "2147483648" gives Default.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (!ParseDigits(Text, pos, 10, limit, value)) return Default;
    // The negation happens in 64 bits, so 2147483648 does not overflow before it is narrowed.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

QColor ColorToQColor(std::int32_t Color) {
    const auto bits = static_cast<std::uint32_t>(Color);
    // Any top byte other than 0x80 marks an explicit colour and is otherwise ignored. The low byte
    // is red, then green, then blue, so 0x010000FF gives pure red.
    if ((bits & 0xFF000000u) != 0x80000000u)
        return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                      static_cast<int>((bits >> 16) & 0xFF));
    const QPalette palette = QApplication::palette();
    // Only the low 24 bits pick the palette role; index 25 and anything above 30 fall to black.
    switch (bits & 0xFFFFFFu) {
    case 0: return palette.color(QPalette::Button);    // scroll bar
    case 1: return palette.color(QPalette::Window);    // desktop
    case 2: return palette.color(QPalette::Highlight); // active caption
    case 3: return palette.color(QPalette::Inactive, QPalette::Highlight);
    case 4: return palette.color(QPalette::Window);     // menu
    case 5: return palette.color(QPalette::Base);       // window background
    case 6: return palette.color(QPalette::Shadow);     // window frame
    case 7: return palette.color(QPalette::WindowText); // menu text
    case 8: return palette.color(QPalette::Text);       // window text
    case 9:
        return palette.color(QPalette::HighlightedText); // caption text
    // NOLINTNEXTLINE(bugprone-branch-clone): both borders take the window's colour
    case 10: return palette.color(QPalette::Window); // active border
    case 11: return palette.color(QPalette::Window); // inactive border
    case 12: return palette.color(QPalette::Dark);   // MDI workspace
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);                   // button face
    case 16: return palette.color(QPalette::Dark);                     // button shadow
    case 17: return palette.color(QPalette::Disabled, QPalette::Text); // grey text
    case 18: return palette.color(QPalette::ButtonText);
    case 19: return palette.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20: return palette.color(QPalette::Light);    // button highlight
    case 21: return palette.color(QPalette::Shadow);   // dark 3D shadow
    case 22: return palette.color(QPalette::Midlight); // 3D light
    case 23: return palette.color(QPalette::ToolTipText);
    case 24: return palette.color(QPalette::ToolTipBase);
    case 26: return palette.color(QPalette::Link);      // hot-tracked item
    case 27: return palette.color(QPalette::Highlight); // caption gradients
    case 28: return palette.color(QPalette::Inactive, QPalette::Highlight);
    case 29: return palette.color(QPalette::Highlight); // menu highlight
    case 30: return palette.color(QPalette::Window);    // menu bar
    default: return QColor(Qt::black);                  // no such system colour
    }
}

QString SettingsFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/tamsel/Tamsel - MipMap Texture Tool.ini";
}

TRegIniFile::TRegIniFile(QString FileName) : FFileName(std::move(FileName)) {}

template <class TSections>
auto* TRegIniFile::FindIn(TSections& Sections, const QByteArray& Section, const QByteArray& Name) {
    for (auto& section : Sections) {
        if (section.Header.isEmpty() || !SameName(section.Name, Section)) continue;
        for (auto& line : section.Lines)
            if (line.IsValue && SameName(line.Name, Name)) return &line;
    }
    return static_cast<decltype(&Sections.front().Lines.front())>(nullptr);
}

void TRegIniFile::Load() {
    FSections.clear();
    const QFileInfo info(FFileName);
    // A missing file leaves the store empty and is no error. A dangling symlink is not treated as
    // missing: it reaches the isFile check and throws.
    if (!info.exists() && !info.isSymLink()) return;
    if (!info.isFile())
        throw Exception("The settings file " + FFileName.toStdString() + " is not a regular file");
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("Cannot read the settings file " + FFileName.toStdString() + " : " +
                        file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    // The read error is checked on its own because readAll returns whatever it got without
    // failing.
    if (file.error() != QFileDevice::NoError)
        throw Exception("Cannot read the settings file " + FFileName.toStdString() + " : " +
                        file.errorString().toStdString());
    // A file saved by a Windows editor may start with a byte order mark.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    Parse(bytes);
}

void TRegIniFile::Parse(const QByteArray& Bytes) {
    // This headerless section holds the lines above the first header, so Text writes them back
    // first.
    FSections.push_back({});
    QList<QByteArray> lines = Bytes.split('\n');
    // The line end of the last line leaves an empty piece after it.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        const QByteArray trimmed = line.trimmed();
        // A header is any trimmed line in brackets, and its name keeps inner spaces: "[ A ]" is
        // named " A " and does not match "A".
        if (trimmed.startsWith('[') && trimmed.endsWith(']') && trimmed.size() >= 2) {
            FSections.push_back({trimmed.mid(1, trimmed.size() - 2), line, {}});
            continue;
        }
        TLine entry{line, {}, {}, false};
        const qsizetype equals = line.indexOf('=');
        // Lines above the first header, blanks, comments and lines without '=' keep IsValue false
        // and are written back unchanged.
        if (FSections.size() > 1 && equals >= 0 && !IsBlankOrComment(line)) {
            entry.Name = line.left(equals).trimmed();
            // The first of two same-named values counts, as it is the one a reader finds; the other stays
            // in the file as it stood.
            entry.IsValue = !FindIn(FSections, FSections.back().Name, entry.Name);
            // The value is everything after the first '=', trimmed, so "a = b=c" gives name "a"
            // and value "b=c".
            entry.Value = line.mid(equals + 1).trimmed();
        }
        FSections.back().Lines.push_back(std::move(entry));
    }
}

QByteArray TRegIniFile::ReadString(const QByteArray& Section, const QByteArray& Name,
                                   const QByteArray& Default) const {
    const TLine* line = FindIn(FSections, Section, Name);
    return line ? line->Value : Default;
}

std::int32_t TRegIniFile::ReadInteger(const QByteArray& Section, const QByteArray& Name,
                                      std::int32_t Default) const {
    const TLine* line = FindIn(FSections, Section, Name);
    return line ? ParseIntegerText(line->Value, Default) : Default;
}

bool TRegIniFile::ReadBool(const QByteArray& Section, const QByteArray& Name, bool Default) const {
    // Default is passed on as 1 or 0, so a missing or malformed value returns Default unchanged.
    return ReadInteger(Section, Name, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const QByteArray& Section, const QByteArray& Name, const QByteArray& Value) {
    if (TLine* line = FindIn(FSections, Section, Name)) {
        // An unchanged value keeps its line exactly, including the user's spacing around '='.
        if (line->Value == Value) return;
        line->Value = Value;
        // A changed value rewrites the line without spaces, keeping the name as the file spelled
        // it (trimmed) and not the caller's case.
        line->Text = line->Name + '=' + Value;
        return;
    }
    TSection* target = nullptr;
    for (TSection& section : FSections)
        if (!target && !section.Header.isEmpty() && SameName(section.Name, Section)) target = &section;
    if (!target) {
        // Added makes Text put a blank line before this new section. The header uses Section
        // exactly as given.
        FSections.push_back({Section, '[' + Section + ']', {}, true});
        target = &FSections.back();
    }
    // A new value joins the section's last value, ahead of the blank lines and comments that end it.
    auto place = target->Lines.end();
    // Walks back over trailing blank and comment lines. With lines "a=1", "" and ";note", the new
    // value lands right after "a=1"; in a section of only comments it goes to the top.
    while (place != target->Lines.begin() && IsBlankOrComment(std::prev(place)->Text))
        --place;
    target->Lines.insert(place, TLine{Name + '=' + Value, Name, Value, true});
}

void TRegIniFile::WriteInteger(const QByteArray& Section, const QByteArray& Name, std::int32_t Value) {
    // Negative numbers are written with a minus, so clWindow is stored as -2147483643, which
    // ParseIntegerText reads back.
    WriteString(Section, Name, QByteArray::number(Value));
}

void TRegIniFile::WriteBool(const QByteArray& Section, const QByteArray& Name, bool Value) {
    WriteString(Section, Name, Value ? "1" : "0");
}

// Every line ends in a bare '\n', so a file with CRLF endings is written back with LF endings.
QByteArray TRegIniFile::Text() const {
    QByteArray text;
    for (const TSection& section : FSections) {
        if (!section.Header.isEmpty()) {
            // A section added here stands apart from the one before it.
            if (section.Added && !text.isEmpty() && !text.endsWith("\n\n")) text += '\n';
            text += section.Header + '\n';
        }
        for (const TLine& line : section.Lines)
            text += line.Text + '\n';
    }
    return text;
}

void TRegIniFile::UpdateFile() const {
    const QString dir = QFileInfo(FFileName).absolutePath();
    // The folder is made first because it may not exist yet on a first start.
    if (!QDir().mkpath(dir)) throw Exception("Cannot create the settings folder " + dir.toStdString());
    const QByteArray bytes = Text();
    SaveFileReplacing(QFile::encodeName(FFileName).toStdString(), [&bytes](TStream& stream) {
        stream.WriteBuffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    });
}

TApplicationProperties::TApplicationProperties() {
    // SettingsRegistry must be set, as ReadSettings does, before this runs. A missing Version
    // reads as "0.0" and marks a first start.
    Version = SettingsRegistry->ReadString(ApplicationInformation, "Version", "0.0");
    if (Version != "0.0") return;
    Version = "1.5";
    TFirstTimeNoticeForm notice;
    // A cancelled notice turns off all writing, so the next start shows the notice again, and asks
    // the program to quit.
    if (UserDialogs().Exec(notice) != QDialog::Accepted) {
        SettingsWriteEnabled = false;
        QuitRequested = true;
    }
}

TApplicationProperties::~TApplicationProperties() {
    // SettingsRegistry is null whenever ReadSettings or WriteSettings is not running, so a
    // destructor run at another time writes nothing.
    if (!SettingsWriteEnabled || !SettingsRegistry) return;
    SettingsRegistry->WriteString(ApplicationInformation, "Version", Version);
}

TMainFormProperties::TMainFormProperties() {
    GlobalPalettePath = SettingsRegistry->ReadString(ApplicationPropertiesSection, "GlobalPalettePath",
                                                     ProgramDirectory() + "palette.lmp");
    DiscardBitmapOnPaste =
        SettingsRegistry->ReadBool(ApplicationPropertiesSection, "DiscardBitmapOnPaste", true);
}

TMainFormProperties::~TMainFormProperties() {
    if (!SettingsWriteEnabled || !SettingsRegistry) return;
    SettingsRegistry->WriteString(ApplicationPropertiesSection, "GlobalPalettePath", GlobalPalettePath);
    SettingsRegistry->WriteBool(ApplicationPropertiesSection, "DiscardBitmapOnPaste", DiscardBitmapOnPaste);
}

TBrowserProperties::TBrowserProperties() {
    const TRegIniFile& r = *SettingsRegistry;
    DisplayGraphicWidth = r.ReadInteger(BrowserPropertiesSection, "DisplayGraphicWidth", 128);
    DisplayGraphicHeight = r.ReadInteger(BrowserPropertiesSection, "DisplayGraphicHeight", 128);
    DisplayMaxZoomFactor = r.ReadInteger(BrowserPropertiesSection, "DisplayMaxZoomFactor", 3);
    // The default clWindow is a system colour, which ColorToQColor maps to the palette's Base
    // colour.
    BackGroundColor = r.ReadInteger(BrowserPropertiesSection, "BackGroundColor", clWindow);
    UseWadPalette = r.ReadInteger(BrowserPropertiesSection, "UseWadPalette", 2);
}

TBrowserProperties::~TBrowserProperties() {
    if (!SettingsWriteEnabled || !SettingsRegistry) return;
    TRegIniFile& r = *SettingsRegistry;
    r.WriteInteger(BrowserPropertiesSection, "DisplayGraphicWidth", DisplayGraphicWidth);
    r.WriteInteger(BrowserPropertiesSection, "DisplayGraphicHeight", DisplayGraphicHeight);
    r.WriteInteger(BrowserPropertiesSection, "DisplayMaxZoomFactor", DisplayMaxZoomFactor);
    r.WriteInteger(BrowserPropertiesSection, "BackGroundColor", BackGroundColor);
    r.WriteInteger(BrowserPropertiesSection, "UseWadPalette", UseWadPalette);
}

TEditorProperties::TEditorProperties() {
    const TRegIniFile& r = *SettingsRegistry;
    TileVerticalCount = r.ReadInteger(EditorPropertiesSection, "TileVerticalCount", 3);
    TileHorizontalCount = r.ReadInteger(EditorPropertiesSection, "TileHorizontalCount", 3);
    ZoomRate = r.ReadInteger(EditorPropertiesSection, "ZoomRate", 2);
    BackGroundColor = r.ReadInteger(EditorPropertiesSection, "BackGroundColor", clWindow);
}

TEditorProperties::~TEditorProperties() {
    if (!SettingsWriteEnabled || !SettingsRegistry) return;
    TRegIniFile& r = *SettingsRegistry;
    r.WriteInteger(EditorPropertiesSection, "TileVerticalCount", TileVerticalCount);
    r.WriteInteger(EditorPropertiesSection, "TileHorizontalCount", TileHorizontalCount);
    r.WriteInteger(EditorPropertiesSection, "ZoomRate", ZoomRate);
    r.WriteInteger(EditorPropertiesSection, "BackGroundColor", BackGroundColor);
}

namespace {

// The settings objects live here; the globals point at them.
std::unique_ptr<TApplicationProperties> OwnedApplicationProperties;
std::unique_ptr<TMainFormProperties> OwnedMainFormProperties;
std::unique_ptr<TBrowserProperties> OwnedBrowserProperties;
std::unique_ptr<TEditorProperties> OwnedEditorProperties;

// Sets SettingsRegistry while it lives and clears it on every way out.
class TRegistryScope {
public:
    explicit TRegistryScope(TRegIniFile* Registry) { SettingsRegistry = Registry; }
    ~TRegistryScope() { SettingsRegistry = nullptr; }
    TRegistryScope(const TRegistryScope&) = delete;
    TRegistryScope& operator=(const TRegistryScope&) = delete;
};

// Frees the settings objects in their order; each writes its values into SettingsRegistry, if any.
void FreeSettingsObjects() {
    // Each global is cleared before its object is destroyed, so it never points at a freed object.
    ApplicationProperties = nullptr;
    OwnedApplicationProperties.reset();
    MainFormProperties = nullptr;
    OwnedMainFormProperties.reset();
    BrowserProperties = nullptr;
    OwnedBrowserProperties.reset();
    EditorProperties = nullptr;
    OwnedEditorProperties.reset();
}

} // namespace

void ReadSettings() {
    // Frees the objects from an earlier call while SettingsRegistry is still null, so they write
    // nothing.
    FreeSettingsObjects();
    TRegIniFile registry(SettingsFilePath());
    // The scope sets SettingsRegistry before any constructor reads through it and clears it even
    // if one throws, since registry dies when this function returns.
    TRegistryScope scope(&registry);
    SettingsWriteEnabled = true;
    QuitRequested = false;
    try {
        registry.Load();
    } catch (const Exception& e) {
        // The user's file stays as it is: the program runs on the defaults and writes nothing at exit.
        UserDialogs().ShowError(nullptr, QString::fromStdString(e.Message()) +
                                             "\nTamsel runs on its default settings and will not save them");
        SettingsWriteEnabled = false;
        // A file that exists means this is no first start, so no first-time notice.
        registry.WriteString(ApplicationInformation, "Version", "1.5");
    }
    // TApplicationProperties comes first, so the first-time notice shows before the other settings
    // are read.
    OwnedApplicationProperties = std::make_unique<TApplicationProperties>();
    ApplicationProperties = OwnedApplicationProperties.get();
    OwnedMainFormProperties = std::make_unique<TMainFormProperties>();
    MainFormProperties = OwnedMainFormProperties.get();
    OwnedBrowserProperties = std::make_unique<TBrowserProperties>();
    BrowserProperties = OwnedBrowserProperties.get();
    OwnedEditorProperties = std::make_unique<TEditorProperties>();
    EditorProperties = OwnedEditorProperties.get();
}

bool SettingsQuitRequested() {
    return QuitRequested;
}

void WriteSettings() {
    // The objects are still freed; their destructors see SettingsWriteEnabled false and write
    // nothing.
    if (!SettingsWriteEnabled) {
        FreeSettingsObjects();
        return;
    }
    TRegIniFile registry(SettingsFilePath());
    TRegistryScope scope(&registry);
    try {
        // Values of the file that are not ours are kept.
        registry.Load();
    } catch (const Exception&) {
        // A failed Load has emptied the store, so the destructors write into it, but nothing is
        // saved and the exception goes on to the caller.
        FreeSettingsObjects();
        throw;
    }
    // Freeing the objects is what puts their values into the store: each destructor writes through
    // SettingsRegistry before UpdateFile saves.
    FreeSettingsObjects();
    registry.UpdateFile();
}
