#pragma once

#include "Commands.h"
#include "Config.h"
#include "Strings.h"

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A map name taken apart at the last separator (either kind) before its ".map" (or ".MAP").
struct MapName {
    Strings Name; // as typed on the command line
    bool HasDir = false;
    Strings Dir;      // before that separator
    Strings FilePart; // after it
    Strings Base;     // the file part without ".map"
    Strings LevelFile() const { return Base & Strings(".bsp"); }
};

// Empty when the name holds neither ".map" nor ".MAP".
std::optional<MapName> SplitMapName(const Strings& Name);

// The three command lines of one map: as shown on the screen, and as started.
struct MapCommands {
    Strings QBspCLine, LightCLine, VisCLine;
    ToolCommand QBsp, Light, Vis;
};

MapCommands BuildCommands(const Settings& S, std::size_t Index, const MapName& Map);

// True for a line whose key (its first quoted token) is "wad", letter case ignored.
bool IsWadLine(std::string_view Line);

// The map's text with the wad lines of its first entity (the worldspawn, whose wad the compilers
// read) replaced by one naming WadFile, ended as the file's first line is. Every other line stays.
// *Found, when given, is set when there was such a line.
std::string ReplaceWadLines(const std::string& MapText, const Strings& WadFile, bool* Found = nullptr);

// What keeps a wad path from standing between the double quotes of a map's wad line ("a double
// quote", "a line break", "a control character (0x1b)"); empty when nothing does.
std::string WadPathFault(const Strings& WadFile);

// Writes WadFile into the map file. The map is replaced in one rename once the new text is written
// whole (through a symbolic link, into its target). It stays as it was (false, and a message on
// Err saying why) when the wad path is empty, the placeholder of a declined first run or one that
// cannot stand between double quotes, when the user may not write the map, when its worldspawn has
// no wad line, and when it cannot be read or the new text cannot be written.
bool InsertWad(const Strings& MapPath, const Strings& WadFile, std::ostream& Err);

// Compiles every map in turn: wad insertion, qbsp, light, vis, the move of the level (and of light's
// coloured-light file) to the output directory and the clean-up. A name that is not a regular file
// is refused before anything runs for it; a tool that fails, and a qbsp that wrote no level in this
// run, end that map's steps. A coloured-light file of an earlier build never stays beside a new
// level, unless the level kept that build's lighting (qbsp -onlyents without light). Returns how many maps
// failed (each named on Err). A name without ".map" throws EFatal at its turn, with the messages that the
// string type's misuse gives.
int RunMaps(const Settings& S, const std::vector<Strings>& Names, std::ostream& Out, std::ostream& Err);
