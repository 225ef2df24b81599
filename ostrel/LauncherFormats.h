#pragma once
// Plain rules of the launcher: number conversions, field corrections, the command line and the
// byte layouts of every file it reads or writes. No widget appears here.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel {

inline constexpr const char* kVersion = "4.0";
inline constexpr int kSlotCount = 20;

// One server slot; "-Empty-" in Address marks a free one.
struct ServerRecord {
    QString Address;
    QString Description;
    QString ModDir;
    QString Port;
    std::int16_t ConnType = 0;
    bool operator==(const ServerRecord&) const = default;
};
using ServerArray = std::array<ServerRecord, kSlotCount>;

bool SlotInUse(const ServerRecord& slot);
void MakeSlotFree(ServerRecord& slot); // address, description and mod only

// What the server list shows for each slot, by the last operation that filled it: after reading the server
// file (or clearing the list) the description of a used slot and "-Empty-" for a free one; after the server
// dialog stored a slot every description; after a slot was emptied the address of a used slot and "-Empty-".
enum class ServerListShows { AsRead, Descriptions, Addresses };
QStringList ServerListEntries(const ServerArray& servers, ServerListShows shows);

// Decimal number at the start of a text (blanks skipped, sign, one point); 0 when there is none.
double NumericValue(const QString& text);
// Shortest decimal form, no blanks: 8, 57600, 8.5.
QString NumberText(double value);
// Rounds halves to even, as the value of a check box or a connection type is taken.
int RoundedValue(double value);

// Field corrections of the main window and the Setup window.
QString PlayersCorrected(const QString& text);
QString QmemCorrected(const QString& text);
QString MspeedCorrected(const QString& text);
QString SkillLabel(int n);
QString SkillChanged(const QString& text);   // both steps, as on every text change
QString SkillLostFocus(const QString& text); // the label step only
QString LevelChanged(const QString& text);
// The map name of a level entry: a title after it ("e1m1: Slipgate Complex") goes.
QString CutLevel(const QString& text);
struct PortRule {
    QString Port;
    QString Irq;
};
PortRule ComPortChosen(const QString& port, const QString& irq);
int ComPortAddress(const QString& port); // 0 when the text names no port

// The game's command line, built piece by piece; every piece ends with one blank.
enum class Connection { Normal = 0, Internet = 1, Modem = 2, IPX = 3 };
struct LaunchOptions {
    Connection Type = Connection::Normal;
    QString Level;              // already cut down to the map name
    std::optional<QString> Mod; // selected entry of the mod list
    QString Qmem;
    bool ListenServ = false, Dedicated = false, Deathmatch = true, Teams = false, Noexit = false;
    QString Players;
    bool Nojoy = false; // the box's value: checked means joystick enabled
};
// A field whose text cannot reach the game as the one value it means: the game would read the rest as
// options or console commands of its own.
enum class LaunchField { Mod, Qmem, Players, Level };
struct LaunchRefusal {
    LaunchField Field;
    QString Text;
    QString Reason; // what is wrong with the text, to follow it in a sentence
};
struct CommandLine {
    QString Text;                         // the whole line as the game's original platform would see it
    QStringList Args;                     // the options after the game program, one argument per piece
    std::optional<LaunchRefusal> Refused; // when set, Text and Args are empty and nothing may be started
};
// The memory and the player count go as their numbers, the level and the mod each as one name that cannot
// begin an option or a console command; a text that cannot is refused. The level and the player count are
// checked only where they are passed, in a server mode.
CommandLine BuildCommandLine(const LaunchOptions& options);
// Why a quick-connect key cannot work in the game, to follow its field's name in a sentence; empty when it
// can. The game binds it and the quick-connect script names an alias for each server after it (key + 1,
// key + 2, ...), so it is one character, a key the game can bind, one pressed without Shift and one the
// console reads as the start of a word that can be typed: a lower-case letter, a digit or , - . / = [ \ ].
QString UnbindableKey(const QString& key);

// Settings file: two lines of quoted-list items.
struct LauncherSettings {
    int Nojoy = 0;
    int CdAuto = 0;
    QString Qmem;
    QString QuakeDir;
    QString BindKey;
    bool operator==(const LauncherSettings&) const = default;
};
// Texts are written in double quotes; one that holds a double quote is written bare where that reads back.
QByteArray SettingsFileText(const LauncherSettings& settings);
// Items in file order; quoted items end at the next quote, bare items are trimmed.
QStringList QuotedListItems(const QByteArray& data);
// A settings file whose first item is a version number other than 4 is of another version; one that holds
// bytes no text file holds, does not begin with a version number, or ends before the five items of its
// second line is damaged.
enum class SettingsState { Usable, OtherVersion, Damaged };
SettingsState CheckSettings(const QByteArray& data, const QStringList& items);
// The values as the launcher takes them from a usable settings file (the flags as 0 or 1, the memory as a
// number); settings is left as it was otherwise.
SettingsState ReadSettings(const QByteArray& data, LauncherSettings& settings);

// Server file: five lines a slot.
QByteArray ServerFileText(const ServerArray& servers);
// Slots read from the file; a slot the file does not hold completely comes back free.
ServerArray ParseServerFile(const QByteArray& data);

// Lines ended by CR LF, a lone CR or a lone LF; the line end is not part of the line. The lines are views
// into data.
QList<QByteArrayView> SplitLines(const QByteArray& data);

// The game's start-up script.
struct AutoexecValues {
    QString Level;
    bool CdAuto = false;
    bool Mlook = false;
    int Crosshairs = 1;
    QString Skill;
    QString Mspeed;
    bool Modem = false;
    QString ComPort, Irq, Baud;
    QStringList ExtraLines;
    // A listen or dedicated server, and the mode it starts its first level in.
    bool Server = false;
    bool Deathmatch = true, Teams = false, Noexit = false;
    bool QuickConnect = false; // not a single player game and no server mode checked
    QString BindKey;
};
QByteArray AutoexecText(const AutoexecValues& values);
// What the start-up script written from the values sets, in Setup's and the main window's words, in the
// script's order.
QStringList AutoexecSettings(const AutoexecValues& values);

struct AutoexecRead {
    bool Mlook = false; // only ever switches it on
    std::optional<int> Crosshairs;
    std::optional<QString> Mspeed;
    std::optional<QString> Skill;
    std::optional<int> CdAuto;
    std::optional<QString> Level; // the text of the last "map " line
    QStringList ExtraLines;
};
AutoexecRead ParseAutoexec(const QByteArray& data);

// The launcher's values in the game's configuration. Every text that reaches a game file (these, and the
// fields of the start-up script but the user's own extra lines) leaves out double quotes, semicolons and
// line breaks, which would end a quoted text or start another console command.
struct ConfigValues {
    QString ClrString, HangupString, InitString, DialString, Baud, PlayerName, Irq, ComPort;
    bool operator==(const ConfigValues&) const = default;
};
// The file with the launcher's lines replaced where they do not hold the value already (a line that reads as
// the value stays as it is); a setting it has no line for is added at its end when the value differs from the
// start value, which a start shows without the line.
QByteArray RewriteConfig(const QByteArray& old, const ConfigValues& values);

struct ConfigRead {
    std::optional<QString> ClrString, HangupString, InitString, PlayerName, DialString, Baud, Irq, ComPort;
};
// Each value as the game's console reads its line: the text between the quotes, or the first word when the
// value is not quoted (_cl_name Ranger, _config_com_baud 57600).
ConfigRead ParseConfig(const QByteArray& data);
// The values of a start that finds no config.cfg.
ConfigValues StartConfigValues();
// The values after reading a config.cfg over the given ones: what the file does not hold stays.
ConfigValues ConfigValuesRead(ConfigValues values, const ConfigRead& read);
// The values typed where config holds their lines, the start values where it holds none: what the next start
// shows of what was typed after config was written.
ConfigValues ConfigValuesWithLines(const ConfigValues& typed, const QByteArray& config);
// Setup's captions of the values typed that differ from those kept, in the window's order.
QStringList SettingsNotStored(const ConfigValues& typed, const ConfigValues& kept);

// A pak file of the game: "PACK", then its directory's offset and length in bytes; the directory holds
// entries of a 56-byte name (up to its first NUL), the data's offset and its length. Numbers are
// little-endian signed 32-bit values. Every number comes from the file and is checked before it is used.
inline constexpr qsizetype kPakHeaderSize = 12;
inline constexpr qsizetype kPakEntrySize = 64;
struct PakDirectory {
    qint64 Offset = 0;
    qint64 Count = 0; // whole entries
};
// The directory of a pak file of fileSize bytes whose first bytes are header; none when it is no pak file or
// its directory does not lie inside it.
std::optional<PakDirectory> PakDirectoryOf(QByteArrayView header, qint64 fileSize);
// Whether one of the directory entries (whole entries, as read from the directory) is a file of exactly that
// name, as the game looks it up, whose data lies inside the pak file of fileSize bytes.
bool PakEntriesHold(QByteArrayView entries, qint64 fileSize, QByteArrayView name);
// Both, over a whole pak file in memory.
bool PakHolds(QByteArrayView pak, QByteArrayView name);

// Quick-connect script for the game's console; selected is the chosen slot (0 to 19).
QByteArray ServerScriptText(const ServerArray& servers, const QString& key, int selected);

// The launcher's and the game's files are bytes. Read as UTF-8, each byte that is not part of valid UTF-8
// becomes the lone surrogate U+DC00 + byte, which no typed text holds; written back, such a character gives
// its byte again and every other character its UTF-8 form. So what was read is written back byte for byte
// and what the user types goes out as UTF-8.
QString GameText(QByteArrayView bytes);
QByteArray GameBytes(const QString& text);
void AppendGameBytes(QByteArray& bytes, const QString& text);

} // namespace ostrel
