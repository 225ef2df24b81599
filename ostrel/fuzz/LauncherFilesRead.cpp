// Reads any bytes as each of the four files the launcher reads (OSTREL.INI, OSTREL.DAT, autoexec.cfg and
// config.cfg). Whatever the launcher takes from a file it writes; reading that back gives the same values, so
// writing them again gives the same bytes.

#include "LauncherFormats.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace ostrel;

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void SettingsFile(const QByteArray& data) {
    LauncherSettings read;
    if (ReadSettings(data, read) != SettingsState::Usable) return;
    const QByteArray written = SettingsFileText(read);
    LauncherSettings again;
    Check(ReadSettings(written, again) == SettingsState::Usable);
    Check(again == read);
}

void ServerFile(const QByteArray& data) {
    const ServerArray read = ParseServerFile(data);
    Check(ParseServerFile(ServerFileText(read)) == read);
}

// The start-up script's values in the main window and Setup, as the launcher sets them from a file read
// over its start values. The skill goes through the window's correction; only its first character is written.
AutoexecValues AutoexecControls(const AutoexecRead& read) {
    AutoexecValues v;
    v.Level = "start";
    v.Skill = "1 - Normal";
    v.Mspeed = "12";
    v.Crosshairs = 0;
    v.BindKey = "\\";
    if (read.Mlook) v.Mlook = true;
    if (read.Crosshairs) v.Crosshairs = *read.Crosshairs;
    if (read.Mspeed) v.Mspeed = *read.Mspeed;
    if (read.Skill) v.Skill = SkillChanged(*read.Skill);
    if (read.CdAuto) v.CdAuto = *read.CdAuto != 0;
    v.ExtraLines = read.ExtraLines;
    return v;
}

void Autoexec(const QByteArray& data) {
    const AutoexecValues read = AutoexecControls(ParseAutoexec(data));
    const QByteArray written = AutoexecText(read);
    const AutoexecValues again = AutoexecControls(ParseAutoexec(written));
    Check(again.Mlook == read.Mlook && again.Crosshairs == read.Crosshairs && again.Mspeed == read.Mspeed &&
          again.Skill.left(1) == read.Skill.left(1) && again.CdAuto == read.CdAuto &&
          again.ExtraLines == read.ExtraLines);
    Check(AutoexecText(again) == written);
}

// Texts lose what the game's console must not see, and the dial string keeps only its last letter: the values
// read back from a rewritten file are those it holds, and rewriting with them changes nothing.
void Config(const QByteArray& data) {
    const ConfigValues read = ConfigValuesRead(StartConfigValues(), ParseConfig(data));
    const QByteArray written = RewriteConfig(data, read);
    const ConfigValues again = ConfigValuesRead(StartConfigValues(), ParseConfig(written));
    const QByteArray rewritten = RewriteConfig(written, again);
    Check(rewritten == written);
    Check(ConfigValuesRead(StartConfigValues(), ParseConfig(rewritten)) == again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    SettingsFile(data);
    ServerFile(data);
    Autoexec(data);
    Config(data);
    return 0;
}
