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

// Starts the tool directly (no shell sees the arguments) and waits for it. Returns its exit
// status, or -1 when it could not be started (a message then goes to Err).
int RunTool(const ToolCommand& Command, std::ostream& Err);

// "del": removes the file; a file that is not there is no error.
void DeleteFile(const std::string& Path, std::ostream& Err);

// "copy ... /Y": copies File into the directory Dir, replacing a file of that name there whole.
// False, with a message on Err, when it could not.
bool CopyIntoDir(const std::string& File, const std::string& Dir, std::ostream& Err);

// The whole content of a file; empty when it cannot be opened or read (a directory, say).
std::optional<std::string> ReadWholeFile(const std::string& Path);

// True when the two paths name the same directory.
bool SameDirectory(const std::string& A, const std::string& B);
