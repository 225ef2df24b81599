#include "LauncherFormats.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace ostrel {

namespace {

const char* const kCrLf = "\r\n";
// Marks that the game's console reads as a word of their own, wherever they stand.
constexpr QStringView kOwnWordMarks = u"'(){}:";

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// A bare item of the settings file without the blanks around it; other white space is part of the item.
QString WithoutBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Mid$ with 1-based start; out of range gives the empty text.
QString Mid(const QString& text, qsizetype start, qsizetype count = -1) {
    if (start < 1 || start > text.size()) return {};
    return text.mid(start - 1, count);
}

// What goes into a game file runs in the game's console: it must not close a quoted text or start another
// command.
QByteArray ConsoleSafe(const QString& text) {
    QByteArray bytes = GameBytes(text);
    bytes.removeIf([](char c) { return c == '"' || c == ';' || c == '\r' || c == '\n'; });
    return bytes;
}

void AppendLine(QByteArray& out, const QString& line) {
    AppendGameBytes(out, line);
    out.append(kCrLf);
}

// A command followed by a text from a field or a file.
void AppendCommand(QByteArray& out, const char* command, const QString& value, const char* after = "") {
    out.append(command).append(ConsoleSafe(value)).append(after).append(kCrLf);
}

} // namespace

bool SlotInUse(const ServerRecord& slot) {
    return slot.Address != "-Empty-" && !slot.Address.isEmpty();
}

void MakeSlotFree(ServerRecord& slot) {
    slot.Address = "-Empty-";
    slot.Description = "-Desc-";
    slot.ModDir = "-CMod-";
}

QStringList ServerListEntries(const ServerArray& servers, ServerListShows shows) {
    QStringList entries;
    for (const ServerRecord& slot : servers) {
        const bool free = slot.Address == "-Empty-";
        entries << (shows == ServerListShows::Descriptions ? slot.Description
                    : free                                 ? QString("-Empty-")
                    : shows == ServerListShows::Addresses  ? slot.Address
                                                           : slot.Description);
    }
    return entries;
}

double NumericValue(const QString& text) {
    std::string number;
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-') number += '-';
        ++i;
    }
    bool point = false;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (IsBlank(c)) continue;
        if (c >= u'0' && c <= u'9') {
            number += char(c.unicode());
            digits = true;
        } else if (c == u'.' && !point) {
            number += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0.0;
    double value = 0.0;
    const char* first = number.data();
    if (*first == '-') ++first;
    const auto result = std::from_chars(first, number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // too many digits for a double: a whole part beyond any limit, or a fraction too small to tell from 0
        const std::string whole(
            first, std::find(first, static_cast<const char*>(number.data() + number.size()), '.'));
        value = whole.find_first_not_of('0') == std::string::npos ? 0.0 : std::numeric_limits<double>::max();
    }
    return number[0] == '-' ? -value : value;
}

QString NumberText(double value) {
    if (value == 0.0) value = 0.0; // no "-0"
    // plain digits, never an exponent: 100000 stays 100000; the largest double needs 309 digits
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

int RoundedValue(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (rounded > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return int(rounded);
}

QString PlayersCorrected(const QString& text) {
    QString result = text;
    if (NumericValue(result) > 16) result = "16";
    if (NumericValue(result) < 1) result = "1";
    return result;
}

QString QmemCorrected(const QString& text) {
    return NumericValue(text) < 8 ? QString("8") : text;
}

QString MspeedCorrected(const QString& text) {
    return NumericValue(text) == 0 ? QString("12") : text;
}

QString SkillLabel(int n) {
    static const char* const kLabels[] = {"0 - Easy", "1 - Normal", "2 - Hard", "3 - Nightmare"};
    return n >= 0 && n <= 3 ? QString(kLabels[n]) : QString();
}

QString SkillLostFocus(const QString& text) {
    QString result = text;
    for (int n = 0; n <= 3; ++n)
        if (NumericValue(result) == n && result != SkillLabel(n)) result = SkillLabel(n);
    return result;
}

QString SkillChanged(const QString& text) {
    const double n = NumericValue(text);
    return SkillLostFocus(n < 0 || n > 3 ? SkillLabel(1) : text);
}

QString LevelChanged(const QString& text) {
    return text == "Start" ? QString("start") : text;
}

QString CutLevel(const QString& text) {
    // the tests are meant for the built-in entries, whose title follows the map name after a blank or a
    // colon; a map that merely begins the same way (e1m10, dm3_remix, start_e0) is a map of its own
    const auto titled = [&text](qsizetype length) {
        return text.size() == length || text[length] == u' ' || text[length] == u':';
    };
    if (Mid(text, 1, 1) == "e" && Mid(text, 3, 1) == "m" && NumericValue(Mid(text, 2, 1)) != 0 &&
        NumericValue(Mid(text, 4, 1)) != 0 && titled(4))
        return text.left(4);
    if (text.left(2) == "dm" && NumericValue(Mid(text, 3, 1)) != 0 && titled(3)) return text.left(3);
    if (text.startsWith("end") && titled(3)) return "end";
    if (text.startsWith("start") && titled(5)) return "start";
    return text;
}

PortRule ComPortChosen(const QString& port, const QString& irq) {
    PortRule rule{port.toUpper(), irq};
    if (rule.Port == "COM1" || rule.Port == "COM3") rule.Irq = "4";
    if (rule.Port == "COM2" || rule.Port == "COM4") rule.Irq = "3";
    const double last = NumericValue(rule.Port.right(1));
    if (last > 4 || last < 1) rule.Port = "COM1";
    return rule;
}

int ComPortAddress(const QString& port) {
    if (port == "COM1") return 1016;
    if (port == "COM2") return 760;
    if (port == "COM3") return 1000;
    if (port == "COM4") return 744;
    return 0;
}

namespace {

// The number a memory size or a player count means, written as the game reads it; none when the text,
// blanks around it aside, is more than a number.
std::optional<QString> NumberArgument(const QString& text) {
    const QString number = WithoutBlanks(text);
    bool digits = false;
    bool point = false;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digits) return std::nullopt;
    return NumberText(NumericValue(number));
}

QString ConsoleSyntax(QChar c) {
    return QString("holds a ") + (c == u'"' ? "double quote" : "semicolon") +
           ", which the game's console reads as its own syntax";
}

// Why a level or mod name cannot go to the game as one argument; empty when it can. The game runs as a
// console command whatever follows a + anywhere on its command line, up to the next + or -, and takes a
// word that begins with - for an option.
QString UnsafeName(const QString& name) {
    if (name.startsWith(u'+') || name.startsWith(u'-'))
        return "begins with " + name.left(1) + ", which the game reads as the start of " +
               (name.startsWith(u'+') ? "a console command" : "an option");
    for (const QChar c : name) {
        if (c == u'+') return "holds a +, where the game begins a console command";
        if (c.isSpace()) return "holds a blank, which would part it into more than one argument";
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return "holds a control character";
        if (c == u'"' || c == u';') return ConsoleSyntax(c);
    }
    return {};
}

} // namespace

QString UnbindableKey(const QString& key) {
    if (key.isEmpty()) return "cannot be empty: the game has no key without a name";
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return "cannot be a control character: the game has no key of that name";
        if (c.unicode() > 0x7F)
            return "cannot be \"" + key +
                   "\": the game's keys are plain ASCII characters, so it has no such key";
    }
    if (key.size() > 1) return "takes a single character: the game binds one key";
    const QChar c = key[0];
    // the key and the names it gives the servers, each between quotes so that a lone mark reads as one
    const QString shown = '"' + key + '"', n1 = '"' + key + "1\"", n2 = '"' + key + "2\"";
    if (c == u' ')
        return "cannot be a blank: the game's console reads a blank as the end of a word, so the game could not "
               "bind it";
    if (c == u'"' || c == u';')
        return QString("cannot be a ") + (c == u'"' ? "double quote" : "semicolon") +
               ": the game's console reads it as its own syntax, so the game could not bind it";
    if (kOwnWordMarks.contains(c))
        return "cannot be " + shown + ": the game binds it, but its console reads " + shown +
               " as a word of its own, so the names of the servers in the list (" + n1 + ", " + n2 +
               ", ...) could not be typed";
    if (c == u'$')
        return "cannot be \"$\": the quick-connect script names its own lines of the list \"$1\", \"$2\", ..., which would "
               "take the place of the servers' names";
    if (c == u'`' || c == u'~')
        return "cannot be " + shown +
               ": it is the game's console key, which opens the console and is never "
               "typed into it, so the names of the servers in the list (" +
               n1 + ", " + n2 + ", ...) could not be typed";
    if (c.isUpper())
        return "cannot be a capital letter: the game binds the lower-case key, so " + shown +
               " would be a key no one can press; type \"" + key.toLower() + "\" instead";
    if (c == u'+')
        return "cannot be \"+\": the game runs a key's command that begins with + again when the key is let go, "
               "with - in its place, and there is no such command";
    // the game binds a key as pressed without Shift, as it does for capital letters: Shift+1 runs the binding
    // of 1
    if (!c.isLower() && !c.isDigit() && !QStringView(u",-./=[\\]").contains(c))
        return "cannot be " + shown +
               ": it is typed with Shift, and the game binds the key pressed without Shift, so " + shown +
               " would be a key no one can press";
    return {};
}

CommandLine BuildCommandLine(const LaunchOptions& o) {
    CommandLine line;
    const auto refuse = [&line](LaunchField field, const QString& text, const QString& reason) {
        line = CommandLine{};
        line.Refused = LaunchRefusal{field, text, reason};
        return line;
    };
    const bool server = o.ListenServ || o.Dedicated;
    const bool withMod = o.Mod && *o.Mod != "*NONE*";
    if (withMod) {
        const QString why = UnsafeName(*o.Mod);
        if (!why.isEmpty()) return refuse(LaunchField::Mod, *o.Mod, why);
    }
    const std::optional<QString> qmem = NumberArgument(o.Qmem);
    if (!qmem) return refuse(LaunchField::Qmem, o.Qmem, "is not a number");
    std::optional<QString> players;
    if (server) {
        players = NumberArgument(o.Players);
        if (!players) return refuse(LaunchField::Players, o.Players, "is not a number");
        const QString why = UnsafeName(o.Level);
        if (!why.isEmpty()) return refuse(LaunchField::Level, o.Level, why);
    }

    line.Text = "quake.exe ";
    const auto add = [&line](const QString& word) {
        line.Text += word + ' ';
        line.Args << word;
    };
    if (o.Type == Connection::IPX) add("-noserial");
    // The network launcher wraps the game; on this platform the game is started directly.
    if (o.Type == Connection::Internet) line.Text = "qlaunch quakeudp.dll " + line.Text + "-mpath ";
    if (withMod) {
        add("-game");
        add(*o.Mod);
    }
    add("-winmem");
    add(*qmem);
    if (server) {
        add(o.Deathmatch ? "+deathmatch" : "+coop");
        add("1");
        if (o.Teams) {
            add("+teamplay");
            add("1");
        }
        if (o.Noexit) {
            add("+noexit");
            add("1");
        }
        add(o.Dedicated ? "-dedicated" : "-listen");
        add(*players);
        add(o.Level);
    }
    if (!o.Nojoy) add("-nojoy");
    return line;
}

QByteArray SettingsFileText(const LauncherSettings& s) {
    QByteArray out;
    const auto item = [&out](const QString& text) {
        // a double quote would end a quoted text early; such a text is written bare where the reader takes it
        // back whole, so that what was read is written back as it was
        const bool bare = text.contains(u'"') && !text.startsWith(u'"') && !text.contains(u',') &&
                          !text.contains(u'\r') && !text.contains(u'\n') && text == WithoutBlanks(text);
        if (!bare) out.append('"');
        AppendGameBytes(out, text);
        if (!bare) out.append('"');
    };
    item(kVersion);
    out.append(kCrLf).append(GameBytes(NumberText(s.Nojoy))).append(',');
    out.append(GameBytes(NumberText(s.CdAuto))).append(',');
    item(s.Qmem);
    out.append(',');
    item(s.QuakeDir);
    out.append(',');
    item(s.BindKey);
    out.append(kCrLf);
    return out;
}

QStringList QuotedListItems(const QByteArray& data) {
    // the separators are ASCII, which is never part of a longer UTF-8 sequence: each item is cut out as bytes
    // and only then made text, so the whole file is never held as text
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = data.size();
    const auto isBlank = [&](qsizetype k) { return data[k] == ' ' || data[k] == '\t'; };
    const auto isLineEnd = [&](qsizetype k) { return data[k] == '\r' || data[k] == '\n'; };
    const auto skipSeparator = [&] {
        if (i >= n) return;
        if (data[i] == '\r') {
            ++i;
            if (i < n && data[i] == '\n') ++i;
        } else {
            ++i; // a comma or a lone LF
        }
    };
    while (true) {
        while (i < n && isBlank(i))
            ++i;
        if (i >= n) break;
        if (data[i] == '"') {
            const qsizetype close = data.indexOf('"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            items << GameText(QByteArrayView(data).sliced(i + 1, end - i - 1));
            i = close < 0 ? n : close + 1;
            while (i < n && data[i] != ',' && !isLineEnd(i))
                ++i; // what follows the quote is ignored
        } else {
            const qsizetype start = i;
            while (i < n && data[i] != ',' && !isLineEnd(i))
                ++i;
            items << WithoutBlanks(GameText(QByteArrayView(data).sliced(start, i - start)));
        }
        skipSeparator();
    }
    return items;
}

SettingsState CheckSettings(const QByteArray& data, const QStringList& items) {
    const bool binary = std::any_of(data.begin(), data.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F;
    });
    if (binary || items.isEmpty()) return SettingsState::Damaged;
    const QString version = items[0].trimmed();
    const qsizetype digits = version.startsWith('+') || version.startsWith('-') ? 1 : 0;
    const bool number =
        version.size() > digits &&
        (version[digits].isDigit() ||
         (version[digits] == u'.' && version.size() > digits + 1 && version[digits + 1].isDigit()));
    if (!number) return SettingsState::Damaged;
    if (NumericValue(version) != 4) return SettingsState::OtherVersion;
    return items.size() < 6 ? SettingsState::Damaged : SettingsState::Usable;
}

SettingsState ReadSettings(const QByteArray& data, LauncherSettings& settings) {
    const QStringList items = QuotedListItems(data);
    const SettingsState state = CheckSettings(data, items);
    if (state == SettingsState::Usable) {
        settings.Nojoy = RoundedValue(NumericValue(items[1])) != 0 ? 1 : 0;
        settings.CdAuto = RoundedValue(NumericValue(items[2])) != 0 ? 1 : 0;
        settings.Qmem = NumberText(NumericValue(items[3]));
        settings.QuakeDir = items[4];
        settings.BindKey = items[5];
    }
    return state;
}

QByteArray ServerFileText(const ServerArray& servers) {
    QByteArray out;
    for (const ServerRecord& slot : servers) {
        for (const QString* field : {&slot.Address, &slot.Description, &slot.ModDir, &slot.Port}) {
            AppendGameBytes(out, *field);
            out.append(kCrLf);
        }
        // a number gets a blank in place of its sign
        if (slot.ConnType >= 0) out.append(' ');
        out.append(QByteArray::number(slot.ConnType)).append(kCrLf);
    }
    return out;
}

QList<QByteArrayView> SplitLines(const QByteArray& data) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < data.size()) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines << QByteArrayView(data).sliced(start, i - start);
            ++i;
            if (c == '\r' && i < data.size() && data[i] == '\n') ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < data.size()) lines << QByteArrayView(data).sliced(start);
    return lines;
}

ServerArray ParseServerFile(const QByteArray& data) {
    const QList<QByteArrayView> lines = SplitLines(data);
    ServerArray servers;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        ServerRecord& record = servers[slot];
        const qsizetype first = qsizetype(slot) * 5;
        if (first + 5 <= lines.size()) {
            record.Address = GameText(lines[first]);
            record.Description = GameText(lines[first + 1]);
            record.ModDir = GameText(lines[first + 2]);
            record.Port = GameText(lines[first + 3]);
            const int type = RoundedValue(NumericValue(GameText(lines[first + 4])));
            record.ConnType = type < std::numeric_limits<std::int16_t>::min() ||
                                      type > std::numeric_limits<std::int16_t>::max()
                                  ? std::int16_t{0}
                                  : std::int16_t(type);
        } else {
            record.Address = "-Empty-"; // the file ended before this slot
        }
        if (record.Address == "-Empty-") {
            MakeSlotFree(record);
            record.Port = "26000";
            record.ConnType = 0;
        }
    }
    return servers;
}

namespace {

// The lines of a server's mode, as the launcher writes them; the reader takes exactly these as its own.
const QStringList kServerModeLines = {"coop 1", "deathmatch 1", "teamplay 1", "noexit 1"};

std::vector<const char*> ServerModeLines(const AutoexecValues& v) {
    if (!v.Server) return {};
    std::vector<const char*> lines{v.Deathmatch ? "deathmatch 1" : "coop 1"};
    if (v.Teams) lines.push_back("teamplay 1");
    if (v.Noexit) lines.push_back("noexit 1");
    return lines;
}

} // namespace

QByteArray AutoexecText(const AutoexecValues& v) {
    QByteArray out;
    // the game starts the level the moment it runs the map line, with the skill and the server's mode set
    // by then: the + commands of its command line run only after this script
    if (v.Skill.left(1) != "1") AppendCommand(out, "skill ", v.Skill.left(1));
    for (const char* line : ServerModeLines(v))
        AppendLine(out, line);
    AppendCommand(out, "map ", v.Level);
    AppendLine(out, v.CdAuto ? "cd on" : "cd off");
    if (v.Mlook) AppendLine(out, "+mlook");
    AppendLine(out, "crosshair " + NumberText(v.Crosshairs).right(1));
    AppendCommand(out, "sensitivity ", v.Mspeed);
    if (v.Modem) {
        const int address = ComPortAddress(v.ComPort);
        AppendLine(out, "com1 port " + (address ? QString::number(address) : QString()));
        AppendCommand(out, "com1 irq ", v.Irq);
        AppendCommand(out, "com1 baud ", v.Baud);
        AppendLine(out, "com1 modem");
        AppendLine(out, "com1 enable");
    }
    // the user's own lines of the script: commands by intent
    for (const QString& line : v.ExtraLines)
        AppendLine(out, line);
    for (const char* echo : {" ", "     Thankyou for using OSTREL!", "     Ostrel, the game launcher",
                             "     Free to use and to pass on", " ", " "})
        AppendLine(out, QString("EcHo \"") + echo + '"');
    if (v.QuickConnect) {
        AppendLine(out, "EcHo \"For a quick connect to IP list\"");
        AppendCommand(out, "EcHo \"hit the ", v.BindKey, " Key..\"");
        AppendLine(out, "exec OSTREL.SCR");
    }
    return out;
}

QStringList AutoexecSettings(const AutoexecValues& v) {
    QStringList settings;
    if (v.Skill.left(1) != "1") settings << "the skill " + v.Skill;
    const std::vector<const char*> mode = ServerModeLines(v);
    if (!mode.empty()) {
        QStringList lines;
        for (const char* line : mode)
            lines << line;
        settings << "the server's mode (" + lines.join(", ") + ')';
    }
    settings << "the level " + v.Level;
    settings << (v.CdAuto ? "CD Autoplay on" : "CD Autoplay off");
    if (v.Mlook) settings << "Mouse Look";
    settings << (v.Crosshairs ? "Crosshairs on" : "Crosshairs off");
    settings << "Mouse Speed " + v.Mspeed;
    if (v.Modem) settings << "the Modem Setup of Setup";
    if (!v.ExtraLines.isEmpty())
        settings << QString("the %1 line%2 of Additional Quake AUTOEXEC.CFG Settings")
                        .arg(v.ExtraLines.size())
                        .arg(v.ExtraLines.size() == 1 ? "" : "s");
    if (v.QuickConnect) settings << "the quick-connect list of servers (exec OSTREL.SCR)";
    return settings;
}

AutoexecRead ParseAutoexec(const QByteArray& data) {
    AutoexecRead read;
    for (const QByteArrayView bytes : SplitLines(data)) {
        const QString line = GameText(bytes);
        if (line.startsWith("+mlook")) {
            read.Mlook = true;
        } else if (line.startsWith("crosshair 1")) {
            read.Crosshairs = 1;
        } else if (line.startsWith("crosshair 0")) {
            read.Crosshairs = 0;
        } else if (line.startsWith("sensitivity")) {
            read.Mspeed = NumberText(NumericValue(line.mid(11)));
        } else if (line.startsWith("skill")) {
            read.Skill = NumberText(NumericValue(line.mid(6)));
        } else if (line.startsWith("cd o")) {
            read.CdAuto = line == "cd off" ? 0 : 1;
        } else if (line.startsWith("map ")) {
            read.Level = line.mid(4);
        } else if (line.startsWith("map") || line.startsWith("port") || line.startsWith("com") ||
                   line.startsWith("connect") || line.toUpper() == "EXEC OSTREL.SCR" ||
                   line.startsWith("EcHo") || line == "clear" || kServerModeLines.contains(line)) {
            // the launcher writes these lines itself
        } else if (!line.isEmpty()) {
            read.ExtraLines << line;
        }
    }
    return read;
}

namespace {

// A variable of config.cfg that the launcher reads and writes, and the values it stands for.
struct ConfigVariable {
    const char* Name;
    QString ConfigValues::*Value;
    std::optional<QString> ConfigRead::*Found;
};

const ConfigVariable kConfigVariables[] = {
    {"_config_modem_clear", &ConfigValues::ClrString, &ConfigRead::ClrString},
    {"_config_modem_hangup", &ConfigValues::HangupString, &ConfigRead::HangupString},
    {"_config_modem_init", &ConfigValues::InitString, &ConfigRead::InitString},
    {"_config_modem_dialtype", &ConfigValues::DialString, &ConfigRead::DialString},
    {"_config_com_baud", &ConfigValues::Baud, &ConfigRead::Baud},
    {"_cl_name", &ConfigValues::PlayerName, &ConfigRead::PlayerName},
    {"_config_com_irq", &ConfigValues::Irq, &ConfigRead::Irq},
    {"_config_com_port", &ConfigValues::ComPort, &ConfigRead::ComPort},
};

// The first argument of a console line, as the game's console reads it: the text between the quotes (to the
// line's end when the closing quote is missing), else one word. A word ends at a blank or a control
// character, at a semicolon (the end of the command) and at // (a comment); the marks ' ( ) { } : are words
// of their own.
QString ConsoleArgument(QStringView rest) {
    qsizetype i = 0;
    while (i < rest.size() && rest[i].unicode() <= u' ')
        ++i;
    if (i < rest.size() && rest[i] == u'"') {
        const qsizetype close = rest.indexOf(u'"', i + 1);
        return rest.sliced(i + 1, (close < 0 ? rest.size() : close) - i - 1).toString();
    }
    const auto ownWord = [](QChar c) { return kOwnWordMarks.contains(c); };
    if (i < rest.size() && ownWord(rest[i])) return rest.sliced(i, 1).toString();
    const qsizetype start = i;
    while (i < rest.size() && rest[i].unicode() > u' ' && rest[i] != u';' && !ownWord(rest[i]) &&
           !rest.sliced(i).startsWith(u"//"))
        ++i;
    return rest.sliced(start, i - start).toString();
}

// The value of a line that begins with the variable's name, as a field of Setup shows it.
QString ConfigLineValue(const ConfigVariable& variable, const QString& line) {
    QString value = ConsoleArgument(QStringView(line).sliced(qsizetype(std::strlen(variable.Name))));
    if (variable.Value == &ConfigValues::DialString) return "ATD" + value.right(1);
    if (variable.Value == &ConfigValues::Baud || variable.Value == &ConfigValues::Irq)
        return NumberText(NumericValue(value));
    if (variable.Value == &ConfigValues::ComPort) {
        const double address = NumericValue(value);
        return address == 760 ? "COM2" : address == 1000 ? "COM3" : address == 744 ? "COM4" : "COM1";
    }
    return value;
}

} // namespace

QByteArray RewriteConfig(const QByteArray& old, const ConfigValues& v) {
    static const char* const kPorts[] = {"1016.000000", "0760.000000", "1000.000000", "0744.000000"};
    const int port = ComPortAddress(v.ComPort);
    const char* portValue = port == 1016   ? kPorts[0]
                            : port == 760  ? kPorts[1]
                            : port == 1000 ? kPorts[2]
                            : port == 744  ? kPorts[3]
                                           : nullptr;
    // what goes between the quotes, by variable in the order of kConfigVariables; none: the line stays as it
    // is
    const std::optional<QString> values[] = {
        v.ClrString,
        v.HangupString,
        v.InitString,
        // a last letter that the console must not see counts as none
        ConsoleSafe(v.DialString.right(1)).isEmpty() ? std::nullopt
                                                     : std::optional<QString>(v.DialString.right(1)),
        v.Baud + ".000000",
        v.PlayerName,
        v.Irq + ".000000",
        portValue ? std::optional<QString>(portValue) : std::nullopt,
    };
    static_assert(std::size(values) == std::size(kConfigVariables));
    const auto line = [&values](std::size_t i) {
        return QByteArray(kConfigVariables[i].Name) + " \"" + ConsoleSafe(*values[i]) + '"';
    };
    std::array<bool, std::size(kConfigVariables)> found{};
    QByteArray out;
    qsizetype start = 0;
    while (start < old.size()) {
        qsizetype end = start;
        while (end < old.size() && old[end] != '\r' && old[end] != '\n')
            ++end;
        if (end < old.size()) ++end; // the line-end character belongs to the piece
        QByteArray piece = old.mid(start, end - start);
        start = end;
        // a piece ends in its own line end, which is replaced by one CR LF; pieces that are only a line end
        // go (else every CR LF would leave a blank line), and so do blank lines; any text stays
        if (piece.endsWith('\r') || piece.endsWith('\n')) piece.chop(1);
        for (std::size_t i = 0; i < std::size(kConfigVariables); ++i) {
            const ConfigVariable& variable = kConfigVariables[i];
            if (piece.startsWith(variable.Name)) {
                found[i] = true;
                // a line that already holds the value, in whatever form the player or the game wrote it,
                // stays as it is
                if (values[i] && ConfigLineValue(variable, GameText(piece)) != v.*variable.Value)
                    piece = line(i);
                break;
            }
        }
        if (!piece.isEmpty()) out.append(piece).append(kCrLf);
    }
    // the game reads a setting from its line only: a file without one gets it where the value typed is not
    // what a start without the line shows
    const ConfigValues startValues = StartConfigValues();
    for (std::size_t i = 0; i < std::size(kConfigVariables); ++i)
        if (!found[i] && values[i] && v.*kConfigVariables[i].Value != startValues.*kConfigVariables[i].Value)
            out.append(line(i)).append(kCrLf);
    return out;
}

ConfigRead ParseConfig(const QByteArray& data) {
    ConfigRead read;
    for (const QByteArrayView bytes : SplitLines(data)) {
        const QString line = GameText(bytes);
        for (const ConfigVariable& variable : kConfigVariables) {
            if (line.startsWith(QLatin1String(variable.Name))) {
                read.*variable.Found = ConfigLineValue(variable, line);
                break;
            }
        }
    }
    return read;
}

ConfigValues StartConfigValues() {
    return {"ATZ", "ATH", "ATZ", "ATDT", "57600", "Player", "4", "COM1"};
}

ConfigValues ConfigValuesRead(ConfigValues values, const ConfigRead& read) {
    for (const ConfigVariable& variable : kConfigVariables)
        if (read.*variable.Found) values.*variable.Value = *(read.*variable.Found);
    return values;
}

ConfigValues ConfigValuesWithLines(const ConfigValues& typed, const QByteArray& config) {
    const ConfigRead read = ParseConfig(config);
    ConfigValues kept = StartConfigValues();
    for (const ConfigVariable& variable : kConfigVariables)
        if (read.*variable.Found) kept.*variable.Value = typed.*variable.Value;
    return kept;
}

QStringList SettingsNotStored(const ConfigValues& typed, const ConfigValues& kept) {
    const std::pair<const char*, QString ConfigValues::*> fields[] = {
        {"Handle", &ConfigValues::PlayerName},
        {"Com Port", &ConfigValues::ComPort},
        {"IRQ", &ConfigValues::Irq},
        {"Baud", &ConfigValues::Baud},
        {"Init String", &ConfigValues::InitString},
        {"Hangup", &ConfigValues::HangupString},
        {"Clear String", &ConfigValues::ClrString},
        {"Dial String", &ConfigValues::DialString},
    };
    QStringList labels;
    for (const auto& [label, field] : fields)
        if (typed.*field != kept.*field) labels << label;
    return labels;
}

namespace {

// A signed little-endian 32-bit number of the pak file; none when it is negative, which no offset or length
// is.
std::optional<qint64> PakNumber(QByteArrayView bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (qsizetype i = 4; i-- > 0;)
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    if (value > std::uint32_t(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return qint64(value);
}

// Whether length bytes from offset lie inside a file of size bytes.
bool Inside(qint64 offset, qint64 length, qint64 size) {
    return offset <= size && length <= size - offset;
}

} // namespace

std::optional<PakDirectory> PakDirectoryOf(QByteArrayView header, qint64 fileSize) {
    if (header.size() < kPakHeaderSize || !header.startsWith("PACK")) return std::nullopt;
    const std::optional<qint64> offset = PakNumber(header, 4);
    const std::optional<qint64> length = PakNumber(header, 8);
    if (!offset || !length || !Inside(*offset, *length, fileSize)) return std::nullopt;
    return PakDirectory{*offset, *length / kPakEntrySize};
}

bool PakEntriesHold(QByteArrayView entries, qint64 fileSize, QByteArrayView name) {
    constexpr qsizetype kNameSize = 56;
    for (qsizetype at = 0; kPakEntrySize <= entries.size() - at; at += kPakEntrySize) {
        const QByteArrayView field = entries.sliced(at, kNameSize);
        const qsizetype end = field.indexOf('\0');
        const QByteArrayView entryName = end < 0 ? field : field.first(end);
        const std::optional<qint64> offset = PakNumber(entries, at + kNameSize);
        const std::optional<qint64> length = PakNumber(entries, at + kNameSize + 4);
        if (entryName == name && offset && length && Inside(*offset, *length, fileSize)) return true;
    }
    return false;
}

bool PakHolds(QByteArrayView pak, QByteArrayView name) {
    const std::optional<PakDirectory> directory = PakDirectoryOf(pak, pak.size());
    return directory &&
           PakEntriesHold(pak.sliced(directory->Offset, directory->Count * kPakEntrySize), pak.size(), name);
}

QByteArray ServerScriptText(const ServerArray& servers, const QString& key, int selected) {
    const QByteArray k = ConsoleSafe(key);
    struct Slot {
        QByteArray Address, Port, Description;
    };
    std::array<Slot, kSlotCount> texts;
    qsizetype size = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const ServerRecord& s = servers[slot];
        if (!SlotInUse(s)) continue;
        texts[slot] = {ConsoleSafe(s.Address), ConsoleSafe(s.Port), ConsoleSafe(s.Description)};
        size += 2 * (texts[slot].Address.size() + texts[slot].Port.size()) + texts[slot].Description.size();
    }
    QByteArray out;
    // one allocation for the whole script: a server text may be megabytes long
    out.reserve(size * 3 / 2 + 20 * (2 * k.size() + 80) + 200);
    QByteArray list;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!SlotInUse(servers[slot])) continue;
        const QByteArray n = QByteArray::number(slot + 1);
        const QByteArray &a = texts[slot].Address, &p = texts[slot].Port, &d = texts[slot].Description;
        out.append("alias ").append(k).append(n).append(" \"port ").append(p).append(";connect ").append(a);
        out.append('"').append(kCrLf);
        out.append("alias $").append(n).append(" \"echo ").append(k).append(n).append(" Server:").append(a);
        out.append('-').append(p).append(";echo Description ").append(d).append(";echo;\"").append(kCrLf);
        list.append('$').append(n).append(';');
    }
    out.append("alias ").append(k).append(" \"clear;disconnect;").append(list).append('"').append(kCrLf);
    out.append("bind ").append(k).append(" \"").append(k).append('"').append(kCrLf);
    const ServerRecord& chosen = servers[selected];
    if (NumericValue(chosen.Port) != 26000)
        out.append("port ").append(ConsoleSafe(chosen.Port)).append(kCrLf);
    if (SlotInUse(chosen)) out.append("connect ").append(texts[selected].Address).append(' ').append(kCrLf);
    return out;
}

QString GameText(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized); // never more UTF-16 units than bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            *out++ = lead;
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07, least = 0x10000;
        }
        bool valid = length > 0 && length <= n - i;
        for (int k = 1; valid && k < length; ++k) {
            valid = (in[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (in[i + k] & 0x3F);
        }
        valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            *out++ = char16_t(0xDC00 + lead);
            ++i;
        } else if (code >= 0x10000) {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
            i += length;
        } else {
            *out++ = char16_t(code);
            i += length;
        }
    }
    text.truncate(out - reinterpret_cast<const char16_t*>(text.constData()));
    return text;
}

QByteArray GameBytes(const QString& text) {
    QByteArray bytes;
    AppendGameBytes(bytes, text);
    return bytes;
}

void AppendGameBytes(QByteArray& bytes, const QString& text) {
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    // the exact size first: a text may be hundreds of megabytes, and three bytes a unit would triple it
    qsizetype size = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = in[i];
        if (unit < 0x80 || (unit >= 0xDC80 && unit <= 0xDCFF)) {
            size += 1;
        } else if (unit < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    const qsizetype start = bytes.size();
    if (bytes.capacity() < start + size)
        bytes.reserve(start + size); // just enough: no doubling of a long text
    bytes.resize(start + size);
    char* out = bytes.data() + start;
    const auto put = [&out](char32_t code) {
        if (code < 0x80) {
            *out++ = char(code);
        } else if (code < 0x800) {
            *out++ = char(0xC0 | (code >> 6));
            *out++ = char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out++ = char(0xE0 | (code >> 12));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
            *out++ = char(0x80 | (code & 0x3F));
        } else {
            *out++ = char(0xF0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3F));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
            *out++ = char(0x80 | (code & 0x3F));
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = in[i];
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            put(QChar::surrogateToUcs4(unit, in[i + 1]));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            *out++ = char(unit - 0xDC00); // a byte that was not UTF-8 when it was read
        } else if (QChar::isSurrogate(unit)) {
            put(0xFFFD);
        } else {
            put(unit);
        }
    }
    assert(out == bytes.constData() + start + size);
}

} // namespace ostrel
