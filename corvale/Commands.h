#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// One outside tool to start: the program's path, its arguments, and the file that receives its
// standard output (appended) when there is one.
struct ToolCommand {
    std::vector<std::string> Argv;
    std::optional<std::string> AppendTo;
};

// How a tool ended: started or not, and its exit status or the signal that ended it.
struct ToolResult {
    bool Started = false;
    bool Exited = false; // false: ended by signal Status
    int Status = 0;
    bool Ok() const { return Started && Exited && Status == 0; }
};

// Starts the tool directly (no shell sees the arguments) and waits for it. When it cannot be
// started a message goes to Err.
ToolResult RunTool(const ToolCommand& Command, std::ostream& Err);

// "del": removes the file; a file that is not there is no error.
void DeleteFile(const std::string& Path, std::ostream& Err);

// The system calls through which a level is delivered, in one place so that a test can see their
// order or make one of them fail as a full disk does.
struct FileCalls {
    std::function<ssize_t(int Fd, const void* Data, std::size_t Size)> Write;
    std::function<int(int Fd)> Fsync, Close;
    std::function<int(const char* From, const char* To)> Rename;
    std::function<int(const char* Path)> Unlink;
    static FileCalls System();
};

// What becomes of the coloured-light file when a level is delivered: light wrote it in this run
// (New: it goes with the level), light wrote none (None: an old one would give the new level old
// colours, so it goes), or the level kept the lighting of its earlier build, as an entities-only
// rebuild without light does (Kept: an old one stays as it is).
enum class Lighting { New, None, Kept };

// "copy ... /Y" and "del" of a compiled level: moves Level (a name in the current directory) into the
// directory Dir together with its coloured-light file Lit as Light says. A name in Dir that is a
// symbolic link is delivered where the link leads, and the link stays; a file that is replaced keeps its
// permission bits, and its owner and group as far as this user may give them. A name in Dir that leads
// back to the new file here (a link, or another name of the same file) has it in place already: that
// file stays here and nothing removes it; one that leads to the other new file here, or a level and
// coloured-light file whose names lead to one file, is refused (one would take the other's place); so is
// a Lit that would go as an old one when its name leads to the new level, here or where that goes. The
// pair arrives whole or not at all: both are copied to hidden files in the folders they go to and
// synced, then the old Lit is set aside, the new one renamed into place and the level last; should a
// step fail, what was done is undone, the old files stay, the new ones stay here and a message on Err
// names them and the system's reason (false). A link that leads into a missing folder, round in a loop
// or to something other than a regular file is such a failure. Only once the folders are synced are the
// files here deleted.
bool DeliverLevel(const std::string& Level, const std::string& Lit, Lighting Light, const std::string& Dir,
                  std::ostream& Out, std::ostream& Err, const FileCalls& Calls = FileCalls::System());

// The whole content of a regular file; empty when it cannot be opened or read, or when it is not a
// regular file (a directory, a named pipe or a device is never opened for reading).
std::optional<std::string> ReadWholeFile(const std::string& Path);

// What a path names when that is something other than a regular file ("a directory", "a named
// pipe", ...), following symbolic links; null for a regular file or a name that is not there.
const char* NotRegularFile(const std::string& Path);

// The file a path finally names: its symbolic links followed, each relative to the link's own
// directory. The path itself when it is no link; empty when the links go round in a loop.
std::string FollowLinks(const std::string& Path);

// The file that a write to Path replaces: where Path's links lead (empty when they go round in a
// loop), that file's folder (ending in '/', empty for the current one), and what stands there now.
struct Replaced {
    std::string File, Dir;
    bool Exists = false;
    struct stat Old {};
};
Replaced WhatIsReplaced(const std::string& Path);

// True when the two paths name the same directory.
bool SameDirectory(const std::string& A, const std::string& B);
