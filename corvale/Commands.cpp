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

// Copies File whole into the new file Fd, syncs it and closes Fd. Fd gets the permission bits of the
// file it replaces (Old), or File's when it replaces none. The system's reason when a step failed (a
// short write is followed by the write that says why), else 0.
int CopyInto(const std::string& File, int Fd, const struct stat* Old, const FileCalls& Calls) {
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
    if (error == 0 && fchmod(Fd, (Old != nullptr ? Old->st_mode : st.st_mode) & 0777) != 0) error = errno;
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

// A name of a delivery in the output folder: where it leads (itself when it is no link) and the
// folder of that file as messages name it (the output folder itself when the name is no link).
struct Place {
    std::string Path;
    Replaced Where;
    bool Linked = false, Looped = false;
    std::string Folder;
    std::string Name() const { return fs::path(Where.File).filename().string(); }
};

Place PlaceIn(const std::string& Dir, const std::string& Name) {
    Place p;
    p.Path = InDir(Dir, Name);
    p.Where = WhatIsReplaced(p.Path);
    p.Looped = p.Where.File.empty();
    if (p.Looped) p.Where = {p.Path, InDir(Dir, ""), false, {}};
    p.Linked = p.Where.File != p.Path;
    p.Folder = !p.Linked ? Dir : p.Where.Dir.empty() ? "." : p.Where.Dir.substr(0, p.Where.Dir.size() - 1);
    if (p.Folder.empty()) p.Folder = "/";
    return p;
}

// Why nothing may be delivered through a link in the output folder (empty when it may, or when the
// name is no link): what it leads to is no regular file, or, when a file is to be written there, the
// links go round or the folder they lead into is missing.
std::string LinkFault(const Place& P, bool Written) {
    if (P.Looped) return Written ? std::strerror(ELOOP) : std::string();
    if (!P.Linked) return {};
    if (P.Where.Exists && !S_ISREG(P.Where.Old.st_mode)) {
        const char* kind = NotRegularFile(P.Where.File);
        return std::string("it is ") + (kind != nullptr ? kind : "not a regular file");
    }
    if (!Written) return {};
    struct stat st {};
    if (stat(P.Folder.c_str(), &st) != 0) return std::strerror(errno);
    return S_ISDIR(st.st_mode) ? std::string() : std::strerror(ENOTDIR);
}

// "the old a.bsp and a.lit in out stay as they were", each named in its own folder when they differ.
std::string OldText(const std::vector<const Place*>& Old) {
    const bool oneFolder = Old.size() < 2 || Old[0]->Folder == Old[1]->Folder;
    std::string text = "the old ";
    for (std::size_t i = 0; i < Old.size(); ++i) {
        text += (i == 0 ? "" : " and ") + Old[i]->Name();
        if (!oneFolder) text += " in " + Old[i]->Folder;
    }
    if (oneFolder) text += " in " + Old[0]->Folder;
    return text + (Old.size() > 1 ? " stay as they were" : " stays as it was");
}

} // namespace

bool DeliverLevel(const std::string& Level, const std::string& Lit, Lighting Light, const std::string& Dir,
                  std::ostream& Out, std::ostream& Err, const FileCalls& Calls) {
    std::error_code ec;
    const std::string here = fs::current_path(ec).string();
    const bool litIsNew = Light == Lighting::New, litGoes = Light == Lighting::None;
    std::vector<std::string> files{Level};
    if (litIsNew) files.push_back(Lit);
    const Place level = PlaceIn(Dir, Level), lit = PlaceIn(Dir, Lit);
    std::vector<const Place*> old;
    for (const Place* p : {&level, &lit}) {
        if (p->Where.Exists) old.push_back(p);
    }
    std::vector<std::string> made; // hidden files, gone again when nothing is delivered
    bool litStands = false;        // the new coloured-light file beside the old level, not taken away
    const auto keep = [&](const std::string& Cause, const std::string& Why) {
        for (const std::string& f : made)
            Calls.Unlink(f.c_str());
        Err << "corvale: " << Cause << ": " << Why << "; ";
        if (litStands) {
            Err << "only the new " << lit.Where.File << " was delivered";
            if (level.Where.Exists) Err << ", beside the old " << level.Where.File;
            Err << ": ";
        } else {
            Err << "nothing was delivered: ";
        }
        if (!old.empty()) Err << OldText(old) << ", and ";
        Err << "the new " << Both(files) << (files.size() > 1 ? " stay" : " stays") << " in " << here
            << ".\n";
        Err.flush();
        return false;
    };
    const auto keepFor = [&](const std::string& Cause, int Error) {
        return keep(Cause, std::strerror(Error));
    };
    const auto copyFailed = [&](const std::string& File, const std::string& To, int Error) {
        return keepFor("cannot copy " + File + " to " + To, Error);
    };
    // A folder that is there but cannot be reached says so, not that it is missing.
    struct stat dir {};
    if (stat(Dir.c_str(), &dir) != 0) {
        const int error = errno;
        return copyFailed(Level, Dir, error);
    }
    if (!S_ISDIR(dir.st_mode)) return copyFailed(Level, Dir, ENOTDIR);
    for (const Place* p : {&level, &lit}) {
        const bool written = p == &level || litIsNew;
        if (!written && !litGoes) continue;
        const std::string why = LinkFault(*p, written);
        if (why.empty()) continue;
        const std::string leads = "where the link " + p->Path + " leads";
        if (!written)
            return keep("cannot remove " + p->Where.File + " (" + leads + "), left by an earlier build", why);
        const std::string& file = p == &level ? Level : Lit;
        return keep("cannot copy " + file + " to " +
                        (p->Looped ? "the link " + p->Path : p->Where.File + ", " + leads),
                    why);
    }

    std::vector<std::string> copies;
    for (const std::string& file : files) {
        const Place& to = file == Level ? level : lit;
        int fd = -1;
        const std::string copy = HiddenFile(to.Where.Dir, fd);
        if (copy.empty()) {
            const int error = errno;
            return copyFailed(file, to.Folder, error);
        }
        made.push_back(copy);
        copies.push_back(copy);
        // A file replaced keeps its permission bits, as a map rewritten does.
        const bool replaces = to.Where.Exists && S_ISREG(to.Where.Old.st_mode);
        if (const int error = CopyInto(file, fd, replaces ? &to.Where.Old : nullptr, Calls); error != 0)
            return copyFailed(file, to.Folder, error);
    }

    // The level, renamed last, makes the delivery. The old coloured-light file is first set aside
    // under a hidden name, from where it comes back should a later rename fail.
    std::string aside;
    if (Light != Lighting::Kept && lit.Where.Exists) {
        int fd = -1;
        aside = HiddenFile(lit.Where.Dir, fd);
        if (aside.empty()) {
            const int error = errno;
            return keepFor("cannot set aside the old " + lit.Where.File, error);
        }
        close(fd);
        made.push_back(aside);
        if (Calls.Rename(lit.Where.File.c_str(), aside.c_str()) != 0) {
            const int error = errno;
            return keepFor(litIsNew ? "cannot replace " + lit.Where.File
                                    : "cannot remove " + lit.Where.File + ", left by an earlier build",
                           error);
        }
        made.pop_back();
    }
    bool litPlaced = false;
    // Undoes the renames done so far, then says why nothing was delivered.
    const auto undo = [&](const Place& Target) {
        const int error = errno;
        bool putBack = aside.empty();
        if (!putBack) {
            putBack = Calls.Rename(aside.c_str(), lit.Where.File.c_str()) == 0;
            if (!putBack) {
                Err << "corvale: the old " << lit.Where.File << " could not be put back ("
                    << std::strerror(errno) << "); it is kept in " << aside << "\n";
                std::erase(old, &lit);
            }
        }
        // An old one put back took the new one's place; else the new one must not stay with the old level.
        if (litPlaced && (aside.empty() || !putBack) && Calls.Unlink(lit.Where.File.c_str()) != 0) {
            Err << "corvale: the new " << lit.Where.File
                << " could not be taken away again: " << std::strerror(errno) << "\n";
            litStands = true;
        }
        return keepFor("cannot put the new " + Target.Name() + " in place in " + Target.Folder, error);
    };
    if (litIsNew) {
        if (Calls.Rename(copies[1].c_str(), lit.Where.File.c_str()) != 0) return undo(lit);
        litPlaced = true;
        made.pop_back();
    }
    if (Calls.Rename(copies[0].c_str(), level.Where.File.c_str()) != 0) return undo(level);

    std::vector<const Place*> touched{&level};
    if ((litIsNew || !aside.empty()) && lit.Where.Dir != level.Where.Dir) touched.push_back(&lit);
    int synced = 0;
    std::string unsynced;
    for (const Place* p : touched) {
        const int error = SyncDir(p->Where.Dir.empty() ? "." : p->Where.Dir, Calls);
        if (error != 0 && synced == 0) {
            synced = error;
            unsynced = p->Folder;
        }
    }
    if (!aside.empty()) {
        if (Calls.Unlink(aside.c_str()) != 0) {
            Err << "corvale: cannot delete the old " << lit.Where.File << ", set aside as " << aside << ": "
                << std::strerror(errno) << "\n";
        } else if (!litIsNew) {
            Out << "\nRemoved " << lit.Where.File
                << ": it was left by an earlier build, and light wrote none for this level.\n";
        }
    }
    if (synced != 0) {
        Err << "corvale: cannot sync " << unsynced << ": " << std::strerror(synced) << "; the new "
            << Both(files) << (files.size() > 1 ? " stay" : " stays") << " in " << here << " as well.\n";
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

Replaced WhatIsReplaced(const std::string& Path) {
    Replaced r;
    r.File = FollowLinks(Path);
    if (r.File.empty()) return r;
    const std::size_t slash = r.File.find_last_of('/');
    if (slash != std::string::npos) r.Dir = r.File.substr(0, slash + 1);
    r.Exists = stat(r.File.c_str(), &r.Old) == 0;
    return r;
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
