#pragma once

#include "Strings.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

// The settings of one map.
struct MapSettings {
    bool tog_a = false, tog_b = false, tog_c = false, tog_d = false, tog_e = false, tog_f = false,
         tog_g = false, tog_h = false, tog_i = false, tog_j = false, tog_k = false, tog_l = false,
         tog_m = false, tog_v = false, tog_w = false, tog_x = false, tog_t = false;
    int c1 = 0, i1 = 0, j1 = 0, m1 = 0;
    Strings ProjPath, WadFile;
};

// Per-map settings, one entry for each map on the command line, and the settings for all maps.
struct Settings {
    explicit Settings(std::size_t MapCount) : Maps(MapCount) {}
    Strings UtilDir, OutputDir, RedirectFile;
    bool redir = false;
    std::vector<MapSettings> Maps;
};

// The value a setting takes when no file gives it (a first run, a key the file lacks).
inline constexpr const char* kDefaultDir = ".";
inline constexpr const char* kDefaultProjPath = ".";
inline constexpr const char* kDefaultRedirectFile = "corvale.log";
inline constexpr const char* kNoWadFile = "No Wad2 file specified";
MapSettings DefaultMapSettings();

// A setting that a key of corvale.cfg holds: a flag, number or text of a map, or a flag or text for
// all maps.
using SettingRef = std::variant<bool MapSettings::*, int MapSettings::*, Strings MapSettings::*,
                                bool Settings::*, Strings Settings::*>;

// One key of corvale.cfg: its name, the setting it holds, and whether restoring the defaults reads
// it (the directories are read at start only).
struct ConfigKey {
    const char* Key;
    SettingRef Setting;
    bool Restored;
};

// Every key, in the order of the file.
inline constexpr ConfigKey kConfigKeys[] = {
    {"util_dir", &Settings::UtilDir, false},
    {"output_dir", &Settings::OutputDir, false},
    {"tog_a", &MapSettings::tog_a, true},
    {"tog_b", &MapSettings::tog_b, true},
    {"tog_c", &MapSettings::tog_c, true},
    {"qbsp_threads", &MapSettings::c1, true},
    {"tog_d", &MapSettings::tog_d, true},
    {"project_path", &MapSettings::ProjPath, true},
    {"tog_e", &MapSettings::tog_e, true},
    {"tog_f", &MapSettings::tog_f, true},
    {"tog_g", &MapSettings::tog_g, true},
    {"tog_h", &MapSettings::tog_h, true},
    {"tog_i", &MapSettings::tog_i, true},
    {"light_threads", &MapSettings::i1, true},
    {"tog_j", &MapSettings::tog_j, true},
    {"level", &MapSettings::j1, true},
    {"tog_k", &MapSettings::tog_k, true},
    {"tog_l", &MapSettings::tog_l, true},
    {"tog_m", &MapSettings::tog_m, true},
    {"vis_threads", &MapSettings::m1, true},
    {"tog_v", &MapSettings::tog_v, true},
    {"tog_w", &MapSettings::tog_w, true},
    {"tog_x", &MapSettings::tog_x, true},
    {"redirect", &Settings::redir, true},
    {"redirect_file", &Settings::RedirectFile, true},
    {"tog_t", &MapSettings::tog_t, true},
    {"wad_file", &MapSettings::WadFile, true},
};

// The keys whose defaults a read of the configuration file used, in the order of the file: keys the
// file lacks, and keys followed by no number, or by one that does not fit.
struct ConfigGaps {
    std::vector<std::string> Missing, NotNumbers;
    bool Empty() const { return Missing.empty() && NotNumbers.empty(); }
};

// How writing a file ended: written, or why not (the system's reason, or what stands at the path).
struct Written {
    std::string Why; // empty when the file was written
    explicit operator bool() const { return Why.empty(); }
};

// The configuration file: key lines, each followed by its value line, CR LF line ends. A value is the
// one after the first line equal to its key, whichever line of a pair that is. A lookup, Load and
// Restore each read the file once; when it cannot be read they throw EFatal, naming the file and the
// system's reason.
class ConfigFile {
public:
    explicit ConfigFile(std::string Path = "corvale.cfg") : cfg_file(std::move(Path)) {}

    bool CanOpen() const;
    // Why a file that is there cannot be read; empty when it can, or when there is none.
    std::string Unreadable() const;
    bool GetValue(const Strings& Key) const;     // true exactly when the number is 1
    int GetInt(const Strings& Key) const;        // 0 when the key or its number is missing
    Strings GetString(const Strings& Key) const; // empty when the key is missing

    // Writes the 27 pairs with map Index's settings; on failure the file is left as it was.
    Written Save(const Settings& S, std::size_t Index) const;
    // Settings of map Index and the redirection back from the file; the directories stay. A key the
    // file lacks, or whose number is none or does not fit, gives its default; the result names such
    // keys.
    ConfigGaps Restore(Settings& S, std::size_t Index) const;
    // Settings of map Index and every setting for all maps, as read at start; as Restore for keys
    // the file lacks.
    ConfigGaps Load(Settings& S, std::size_t Index) const;

    const std::string& Path() const { return cfg_file; }

private:
    ConfigGaps Read(Settings& S, std::size_t Index, bool AtStart) const;

    std::string cfg_file;
};

// The 27 pairs in file order, CR LF line ends.
std::string ConfigText(const Settings& S, std::size_t Index);

// Removes one trailing path separator (either kind).
void DropTrailingSeparator(Strings& Dir);

// Writes Text to Path whole or not at all, saying why when it could not. A new text goes to a temporary
// file that is synced and renamed over the old file, which keeps the old one's owner, group and
// permission bits. A file with more than one hard link, or one whose owner and group the new file
// cannot be given, is written over in place after its old text was saved to a synced backup beside
// it. A symbolic link is written through: its target is replaced. A file that is not a regular file,
// one that this user may not write and one whose mode lets nobody write it are left alone.
Written WriteFileWhole(const std::string& Path, const std::string& Text);

// True when Path names a file that this user may not write, or whose mode lets nobody write it.
bool WriteProtected(const std::string& Path);
