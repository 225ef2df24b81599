#pragma once

#include <iosfwd>
#include <optional>
#include <string>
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

// "copy ... /Y": copies File into the directory Dir, replacing a file of that name there whole.
// False, with a message on Err, when it could not.
bool CopyIntoDir(const std::string& File, const std::string& Dir, std::ostream& Err);

// The whole content of a regular file; empty when it cannot be opened or read, or when it is not a
// regular file (a directory, a named pipe or a device is never opened for reading).
std::optional<std::string> ReadWholeFile(const std::string& Path);

// What a path names when that is something other than a regular file ("a directory", "a named
// pipe", ...), following symbolic links; null for a regular file or a name that is not there.
const char* NotRegularFile(const std::string& Path);

// The file a path finally names: its symbolic links followed, each relative to the link's own
// directory. The path itself when it is no link; empty when the links go round in a loop.
std::string FollowLinks(const std::string& Path);

// True when the two paths name the same directory.
bool SameDirectory(const std::string& A, const std::string& B);
