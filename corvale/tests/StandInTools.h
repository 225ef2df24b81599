#pragma once

#include "TestDir.h"

#include <filesystem>
#include <string>

// Stand-in qbsp, light and vis: each appends its name and its arguments (one [..] each) to
// calls.log beside it and prints a line on standard output. qbsp copies the map into the level
// file and writes the .h1, .h2, .prt and .pts files; light and vis add a line to the level.
inline void WriteStandInTools(const std::filesystem::path& Dir)
{
    std::filesystem::create_directories(Dir);
    const std::string common =
        "#!/bin/sh\n"
        "tool=${0##*/}\n"
        "{ printf '%s' \"$tool\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> \"${0%/*}/calls.log\"\n"
        "map=; level=\n"
        "for a in \"$@\"; do map=$level; level=$a; done\n"
        "echo \"$tool output for $level\"\n";
    WriteFile((Dir / "qbsp").string(), common +
                                           "cat \"$map\" > \"$level\"\n"
                                           "base=${level%.bsp}\n"
                                           "for e in h1 h2 prt pts; do echo \"$e\" > \"$base.$e\"; done\n");
    WriteFile((Dir / "light").string(), common + "echo lit >> \"$level\"\n");
    WriteFile((Dir / "vis").string(), common + "echo vis >> \"$level\"\n");
    for (const char* tool : {"qbsp", "light", "vis"})
        std::filesystem::permissions(Dir / tool, std::filesystem::perms::owner_all);
}
