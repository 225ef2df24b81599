#pragma once

#include "TestDir.h"

#include <filesystem>
#include <string>

// Stand-in qbsp, light and vis: each appends its name and its arguments (one [..] each) to
// calls.log beside it and prints a line on standard output. qbsp copies the map into the level
// file and writes the .h1, .h2, .prt and .pts files; with -onlyents it keeps the level there (its
// lighting with it) and adds the line "onlyents", failing with status 1 when there is none; light
// adds a line to the level and writes the coloured-light file beside it; vis adds a line. Words in
// the map make them fail as real tools do: "qbsp fails" (status 3), "qbsp writes nothing" (status 0,
// no level), "light fails" (status 2), "vis crashes" (ended by SIGSEGV); "no coloured light" keeps
// light from writing the coloured-light file; each fails with status 1 on a file it cannot read.
inline void WriteStandInTools(const std::filesystem::path& Dir) {
    std::filesystem::create_directories(Dir);
    const std::string common =
        "#!/bin/sh\n"
        "tool=${0##*/}\n"
        "{ printf '%s' \"$tool\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> \"${0%/*}/calls.log\"\n"
        "map=; level=\n"
        "for a in \"$@\"; do map=$level; level=$a; done\n"
        "echo \"$tool output for $level\"\n";
    WriteFile((Dir / "qbsp").string(),
              common +
                  "[ -f \"$map\" ] && [ -r \"$map\" ] || { echo \"qbsp: cannot read $map\" >&2; exit 1; }\n"
                  "grep -q 'qbsp fails' \"$map\" && exit 3\n"
                  "grep -q 'qbsp writes nothing' \"$map\" && exit 0\n"
                  "case \" $* \" in *' -onlyents '*)\n"
                  "  [ -f \"$level\" ] || { echo \"qbsp: cannot open $level\" >&2; exit 1; }\n"
                  "  echo onlyents >> \"$level\"; exit 0 ;;\n"
                  "esac\n"
                  "cat \"$map\" > \"$level\"\n"
                  "base=${level%.bsp}\n"
                  "for e in h1 h2 prt pts; do echo \"$e\" > \"$base.$e\"; done\n");
    const std::string needLevel =
        "[ -f \"$level\" ] || { echo \"$tool: cannot open $level\" >&2; exit 1; }\n";
    WriteFile((Dir / "light").string(),
              common + needLevel +
                  "grep -q 'light fails' \"$level\" && exit 2\n"
                  "echo lit >> \"$level\"\n"
                  "grep -q 'no coloured light' \"$level\" || echo colours > \"${level%.bsp}.lit\"\n");
    WriteFile((Dir / "vis").string(), common + needLevel +
                                          "grep -q 'vis crashes' \"$level\" && kill -SEGV $$\n"
                                          "echo vis >> \"$level\"\n");
    // Others may run them too: some tests run the program as an ordinary user.
    for (const char* tool : {"qbsp", "light", "vis"})
        std::filesystem::permissions(Dir / tool, std::filesystem::perms(0755));
}
