#pragma once

#include "Strings.h"

#include <string>
#include <utility>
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

// The configuration file: key lines, each followed by its value line, CR LF line ends. Every lookup
// opens the file anew and takes the value after the first line equal to the key. A lookup that
// cannot open the file ends the program with a message on standard error and status -1.
class ConfigFile {
public:
    explicit ConfigFile(std::string Path = "corvale.cfg") : cfg_file(std::move(Path)) {}

    bool CanOpen() const;
    bool GetValue(const Strings& Key) const;      // true exactly when the number is 1
    int GetInt(const Strings& Key) const;         // 0 when the key or its number is missing
    Strings GetString(const Strings& Key) const;  // empty when the key is missing

    // Writes the 27 pairs with map Index's settings; false (file left as it was) on failure.
    bool Save(const Settings& S, std::size_t Index) const;
    // Settings of map Index and the redirection back from the file; the directories stay. A key the
    // file lacks gives its default; the result names such keys.
    std::vector<std::string> Restore(Settings& S, std::size_t Index) const;
    // Settings of map Index and every setting for all maps, as read at start; as Restore for keys
    // the file lacks.
    std::vector<std::string> Load(Settings& S, std::size_t Index) const;

    const std::string& Path() const { return cfg_file; }

private:
    std::string cfg_file;
};

// The 27 pairs in file order, CR LF line ends.
std::string ConfigText(const Settings& S, std::size_t Index);

// Removes one trailing path separator (either kind).
void DropTrailingSeparator(Strings& Dir);

// Writes Text to Path through a temporary file and one rename; false when that failed. A symbolic
// link is written through: the temporary file goes beside the link's target and replaces the
// target. The new file keeps the old one's permission bits. A file the user may not write, or one
// that is not a regular file, is left alone (false).
bool WriteFileWhole(const std::string& Path, const std::string& Text);

// True when Path names a file that this user may not write.
bool WriteProtected(const std::string& Path);
