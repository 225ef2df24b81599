#include "Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

ToolResult RunTool(const ToolCommand& Command, std::ostream& Err) {
    if (Command.Argv.empty()) return {};
    int out = -1;
    if (Command.AppendTo) {
        out = open(Command.AppendTo->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (out < 0) {
            Err << "corvale: cannot open " << *Command.AppendTo << " for the output of " << Command.Argv[0]
                << ": " << std::strerror(errno) << "\n";
            Err.flush();
            return {};
        }
    }
    std::vector<char*> argv;
    for (const std::string& a : Command.Argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out >= 0) close(out);
    if (error != 0) {
        Err << "corvale: cannot start " << Command.Argv[0] << ": " << std::strerror(error) << "\n";
        Err.flush();
        return {};
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return {true, false, 0};
    }
    if (WIFEXITED(status)) return {true, true, WEXITSTATUS(status)};
    return {true, false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

void DeleteFile(const std::string& Path, std::ostream& Err) {
    std::error_code ec;
    fs::remove(Path, ec);
    if (ec) Err << "corvale: cannot delete " << Path << ": " << ec.message() << "\n";
}

FileCalls FileCalls::System() {
    return {::write, ::fsync, ::close, ::rename, ::unlink};
}

namespace {

std::string InDir(const std::string& Dir, const std::string& Name) {
    return (fs::path(Dir) / Name).string();
}

bool IsThere(const std::string& Path) {
    struct stat st {};
    return lstat(Path.c_str(), &st) == 0;
}

// "a.bsp", "a.bsp and a.lit".
std::string Both(const std::vector<std::string>& Names) {
    std::string text;
    for (std::size_t i = 0; i < Names.size(); ++i)
        text += (i == 0 ? "" : " and ") + Names[i];
    return text;
}

// A new hidden file in Dir; empty (errno set) when none can be made there.
std::string HiddenFile(const std::string& Dir, int& Fd) {
    std::string name = InDir(Dir, ".corvale.XXXXXX");
    Fd = mkostemp(name.data(), O_CLOEXEC);
    return Fd < 0 ? std::string() : name;
}

// Copies File whole into the new file Fd with File's permission bits, syncs it and closes Fd. The
// system's reason when a step failed (a short write is followed by the write that says why), else 0.
int CopyInto(const std::string& File, int Fd, const FileCalls& Calls) {
    int error = 0;
    struct stat st {};
    const int in = open(File.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0 || fstat(in, &st) != 0) error = errno;
    char block[65536];
    while (error == 0) {
        const ssize_t n = read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        for (ssize_t done = 0; error == 0 && done < n;) {
            const ssize_t w = Calls.Write(Fd, block + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) error = w < 0 ? errno : EIO;
            done += w > 0 ? w : 0;
        }
    }
    if (in >= 0) close(in);
    if (error == 0 && fchmod(Fd, st.st_mode & 0777) != 0) error = errno;
    // On disk before it takes the old file's name, and before the source goes.
    if (error == 0 && Calls.Fsync(Fd) != 0) error = errno;
    if (Calls.Close(Fd) != 0 && error == 0) error = errno;
    return error;
}

// Fsync of a directory, so that the renames in it are on disk; the system's reason, else 0.
int SyncDir(const std::string& Dir, const FileCalls& Calls) {
    const int fd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = Calls.Fsync(fd) == 0 ? 0 : errno;
    Calls.Close(fd);
    return error;
}

} // namespace

bool DeliverLevel(const std::string& Level, const std::string& Lit, bool LitIsNew, const std::string& Dir,
                  std::ostream& Out, std::ostream& Err, const FileCalls& Calls) {
    std::error_code ec;
    const std::string here = fs::current_path(ec).string();
    const std::string level = InDir(Dir, Level), lit = InDir(Dir, Lit);
    std::vector<std::string> files{Level}, old;
    if (LitIsNew) files.push_back(Lit);
    for (const std::string& name : {Level, Lit}) {
        if (IsThere(InDir(Dir, name))) old.push_back(name);
    }
    std::vector<std::string> made; // hidden files in Dir, gone again when nothing is delivered
    const auto keep = [&](const std::string& Cause, int Error) {
        for (const std::string& f : made)
            Calls.Unlink(f.c_str());
        Err << "corvale: " << Cause << ": " << std::strerror(Error) << "; nothing was delivered: ";
        if (!old.empty()) {
            Err << "the old " << Both(old) << " in " << Dir
                << (old.size() > 1 ? " stay as they were" : " stays as it was") << ", and ";
        }
        Err << "the new " << Both(files) << (files.size() > 1 ? " stay" : " stays") << " in " << here
            << ".\n";
        Err.flush();
        return false;
    };
    const auto copyFailed = [&](const std::string& File, int Error) {
        return keep("cannot copy " + File + " to " + Dir, Error);
    };
    if (!fs::is_directory(Dir, ec)) return copyFailed(Level, fs::exists(Dir, ec) ? ENOTDIR : ENOENT);

    std::vector<std::string> copies;
    for (const std::string& file : files) {
        int fd = -1;
        const std::string copy = HiddenFile(Dir, fd);
        if (copy.empty()) {
            const int error = errno;
            return copyFailed(file, error);
        }
        made.push_back(copy);
        copies.push_back(copy);
        if (const int error = CopyInto(file, fd, Calls); error != 0) return copyFailed(file, error);
    }

    // The level, renamed last, makes the delivery. The old coloured-light file is first set aside
    // under a hidden name, from where it comes back should a later rename fail.
    std::string aside;
    if (IsThere(lit)) {
        int fd = -1;
        aside = HiddenFile(Dir, fd);
        if (aside.empty()) {
            const int error = errno;
            return keep("cannot set aside the old " + lit, error);
        }
        close(fd);
        made.push_back(aside);
        if (Calls.Rename(lit.c_str(), aside.c_str()) != 0) {
            const int error = errno;
            return keep(LitIsNew ? "cannot replace " + lit
                                 : "cannot remove " + lit + ", left by an earlier build",
                        error);
        }
        made.pop_back();
    }
    // Undoes the renames done so far, then says why nothing was delivered.
    const auto undo = [&](const std::string& Target) {
        const int error = errno;
        if (!aside.empty() && Calls.Rename(aside.c_str(), lit.c_str()) != 0) {
            Err << "corvale: the old " << lit << " could not be put back (" << std::strerror(errno)
                << "); it is kept in " << aside << "\n";
            std::erase(old, Lit);
        } else if (aside.empty() && LitIsNew && IsThere(lit) && Calls.Unlink(lit.c_str()) != 0) {
            Err << "corvale: the new " << lit << " could not be taken away again: " << std::strerror(errno)
                << "\n";
        }
        return keep("cannot put the new " + fs::path(Target).filename().string() + " in place in " + Dir,
                    error);
    };
    if (LitIsNew && Calls.Rename(copies[1].c_str(), lit.c_str()) != 0) return undo(lit);
    if (LitIsNew) made.pop_back();
    if (Calls.Rename(copies[0].c_str(), level.c_str()) != 0) return undo(level);

    const int synced = SyncDir(Dir, Calls);
    if (!aside.empty()) {
        if (Calls.Unlink(aside.c_str()) != 0) {
            Err << "corvale: cannot delete the old " << lit << ", set aside as " << aside << ": "
                << std::strerror(errno) << "\n";
        } else if (!LitIsNew) {
            Out << "\nRemoved " << lit
                << ": it was left by an earlier build, and light wrote none for this level.\n";
        }
    }
    if (synced != 0) {
        Err << "corvale: cannot sync " << Dir << ": " << std::strerror(synced) << "; the new " << Both(files)
            << (files.size() > 1 ? " stay" : " stays") << " in " << here << " as well.\n";
        Err.flush();
        return true;
    }
    for (const std::string& file : files) {
        if (Calls.Unlink(file.c_str()) != 0)
            Err << "corvale: cannot delete " << file << ": " << std::strerror(errno) << "\n";
    }
    Err.flush();
    return true;
}

bool SameDirectory(const std::string& A, const std::string& B) {
    std::error_code ec;
    return fs::equivalent(A, B, ec) && !ec && fs::is_directory(A, ec);
}

const char* NotRegularFile(const std::string& Path) {
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

std::string FollowLinks(const std::string& Path) {
    fs::path p = Path;
    // The kernel's own limit on links followed in one name.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return p.string();
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) return p.string();
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return std::string();
}

std::optional<std::string> ReadWholeFile(const std::string& Path) {
    // Opened without waiting, so that a named pipe or a device cannot hold the program; then refused.
    const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return std::nullopt;
    }
    std::string text;
    // Room for the size it has now (it may change while read), up to a bound that a sparse giant
    // cannot push the first allocation past.
    text.reserve(std::size_t(std::min<off_t>(st.st_size, off_t{1} << 28)));
    char block[65536];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            close(fd);
            if (n < 0) {
                errno = error;
                return std::nullopt;
            }
            return text;
        }
        text.append(block, std::size_t(n));
    }
}
