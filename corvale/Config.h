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

// The keys whose defaults a read of the configuration file used: keys the file lacks, and keys
// followed by no number, or by one that does not fit.
struct ConfigGaps {
    std::vector<std::string> Missing, NotNumbers;
    bool Empty() const { return Missing.empty() && NotNumbers.empty(); }
};

// The configuration file: key lines, each followed by its value line, CR LF line ends. Every lookup
// opens the file anew and takes the value after the first line equal to the key. A lookup that
// cannot open the file ends the program with a message on standard error and status -1.
class ConfigFile {
public:
    explicit ConfigFile(std::string Path = "corvale.cfg") : cfg_file(std::move(Path)) {}

    bool CanOpen() const;
    // Why a file that is there cannot be read; empty when it can, or when there is none.
    std::string Unreadable() const;
    bool GetValue(const Strings& Key) const;     // true exactly when the number is 1
    int GetInt(const Strings& Key) const;        // 0 when the key or its number is missing
    Strings GetString(const Strings& Key) const; // empty when the key is missing

    // Writes the 27 pairs with map Index's settings; false (file left as it was) on failure.
    bool Save(const Settings& S, std::size_t Index) const;
    // Settings of map Index and the redirection back from the file; the directories stay. A key the
    // file lacks, or whose number is none or does not fit, gives its default; the result names such
    // keys.
    ConfigGaps Restore(Settings& S, std::size_t Index) const;
    // Settings of map Index and every setting for all maps, as read at start; as Restore for keys
    // the file lacks.
    ConfigGaps Load(Settings& S, std::size_t Index) const;

    const std::string& Path() const { return cfg_file; }

private:
    std::string cfg_file;
};

// The 27 pairs in file order, CR LF line ends.
std::string ConfigText(const Settings& S, std::size_t Index);

// Removes one trailing path separator (either kind).
void DropTrailingSeparator(Strings& Dir);

// Writes Text to Path whole or not at all; false when it could not. A new text goes to a temporary
// file that is synced and renamed over the old file, which keeps the old one's owner, group and
// permission bits. A file with more than one hard link, or one whose owner and group the new file
// cannot be given, is written over in place after its old text was saved to a synced backup beside
// it. A symbolic link is written through: its target is replaced. A file that is not a regular file,
// one that this user may not write and one whose mode lets nobody write it are left alone (false).
bool WriteFileWhole(const std::string& Path, const std::string& Text);

// True when Path names a file that this user may not write, or whose mode lets nobody write it.
bool WriteProtected(const std::string& Path);
