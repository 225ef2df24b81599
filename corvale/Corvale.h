#pragma once

#include "Config.h"
#include "Strings.h"

#include <iosfwd>
#include <vector>

class Console;

// Asks for the tools and output directories and the texture wad, then writes the configuration
// file with the first-run defaults. False when the user declines to create the file; throws EFatal,
// naming the file and the reason, when it cannot be written.
bool FirstRunDialogue(Console& Con, const ConfigFile& Cfg);

// The first-run settings of map 0 and of all maps, the directories and the wad left to the caller.
void FirstRunDefaults(Settings& S);

// The whole program for the given map names: banner, configuration, menu, run. Returns the exit
// status (0 after the usage line and after a run, 1 after a run in which a map failed, -1 after
// quitting, declining the file, or finding a file that is there but cannot be read). What ends the
// program otherwise (a fatal misuse of a Strings, a configuration file that cannot be written at the
// first run or read afterwards, a map name without ".map") is thrown as EFatal.
int RunCorvale(const std::vector<Strings>& Maps, Console& Con, std::ostream& Err, const ConfigFile& Cfg);
