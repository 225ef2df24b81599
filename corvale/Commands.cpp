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
#include <utility>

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

// Gives the new file Fd the owner and group of the file it replaces, as far as this user may: both
// (root), else the group when the user belongs to it, else neither, and it stays the user's.
void TakeOwnerOf(int Fd, const struct stat& Old) {
    struct stat made {};
    if (fstat(Fd, &made) != 0 || (made.st_uid == Old.st_uid && made.st_gid == Old.st_gid)) return;
    if (fchown(Fd, Old.st_uid, Old.st_gid) == 0 || made.st_gid == Old.st_gid) return;
    // The group alone, which a member may give; failing that, the file stays as made.
    if (fchown(Fd, static_cast<uid_t>(-1), Old.st_gid) != 0) return;
}

// Copies File whole into the new file Fd, syncs it and closes Fd. Fd gets the owner, group and
// permission bits of the file it replaces (Old), or File's permission bits when it replaces none. The
// system's reason when a step failed (a short write is followed by the write that says why), else 0.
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
    // The owner first: a change of owner clears the set-id bits.
    if (error == 0 && Old != nullptr) TakeOwnerOf(Fd, *Old);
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

// A file as the system knows it: its device and inode, or, while it is not there, its folder's and its
// name. Two names of one file give the same, whatever links lead to it.
struct FileId {
    bool Known = false, Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Name;
    bool operator==(const FileId&) const = default;
};

// Where a path's name stands: its folder's device and inode, and its last part. Two paths to one name
// give the same; two hard links of one file do not.
FileId NameOf(const std::string& Path) {
    struct stat st {};
    const fs::path path(Path);
    const std::string dir = path.parent_path().empty() ? "." : path.parent_path().string();
    if (stat(dir.c_str(), &st) != 0) return {};
    return {true, false, st.st_dev, st.st_ino, path.filename().string()};
}

FileId IdOf(const std::string& Path) {
    struct stat st {};
    if (stat(Path.c_str(), &st) == 0) return {true, true, st.st_dev, st.st_ino, {}};
    return NameOf(Path);
}

bool SameFile(const FileId& A, const FileId& B) {
    return A.Known && A == B;
}

// One file of a delivery: its name here and the place its name takes in the output folder.
struct Item {
    std::string Source;
    Place To;
    FileId From, At;      // the source's file, and the file its place leads to
    bool Written = false; // a new one goes there
    bool Stays = false;   // written, and its place leads back to the source: it is where it goes already
    std::string Copy;     // the hidden copy in its place's folder, once made
    bool Placed = false;  // the copy has taken its place
    bool Goes() const { return Written && !Stays; }
};

// The steps of DeliverLevel and the state they share; each step says why when it fails, after
// taking away what the steps before it did.
class Delivery {
public:
    Delivery(const std::string& Level, const std::string& Lit, Lighting Light, const std::string& Dir,
             std::ostream& Out, std::ostream& Err, const FileCalls& Calls)
        : FDir(Dir), FLight(Light), FOut(Out), FErr(Err), FCalls(Calls) {
        std::error_code ec;
        FHere = fs::current_path(ec).string();
        FLevel.Source = Level;
        FLevel.To = PlaceIn(Dir, Level);
        FLevel.Written = true;
        FLit.Source = Lit;
        FLit.To = PlaceIn(Dir, Lit);
        FLit.Written = Light == Lighting::New;
        FFiles.push_back(Level);
        if (FLit.Written) FFiles.push_back(Lit);
        for (Item* item : {&FLevel, &FLit}) {
            item->From = IdOf(item->Source);
            item->At = IdOf(item->To.Where.File);
            item->Stays = item->Written && SameFile(item->From, item->At);
        }
        FindCrossing();
        for (const Item* item : {&FLevel, &FLit}) {
            if (item->To.Where.Exists && !item->Stays && item != FCrossed) FOld.push_back(&item->To);
        }
    }

    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    // The output folder is there, and every link in it leads where a file may be written or removed.
    bool CanDeliver() {
        // A folder that is there but cannot be reached says so, not that it is missing.
        struct stat dir {};
        if (stat(FDir.c_str(), &dir) != 0) {
            const int error = errno;
            return CopyFailed(FLevel.Source, FDir, error);
        }
        if (!S_ISDIR(dir.st_mode)) return CopyFailed(FLevel.Source, FDir, ENOTDIR);
        for (const Item* item : {&FLevel, &FLit}) {
            const Place& to = item->To;
            if (!item->Written && FLight != Lighting::None) continue;
            const std::string why = LinkFault(to, item->Written);
            if (why.empty()) continue;
            const std::string leads = "where the link " + to.Path + " leads";
            if (!item->Written)
                return Fail("cannot remove " + to.Where.File + " (" + leads + "), left by an earlier build",
                            why);
            return Fail("cannot copy " + item->Source + " to " +
                            (to.Looped ? "the link " + to.Path : to.Where.File + ", " + leads),
                        why);
        }
        if (FCrossed != nullptr) {
            const Place& to = FCrossed->To;
            const std::string where =
                to.Linked ? to.Where.File + ", where the link " + to.Path + " leads" : to.Path;
            return Fail(FCrossed->Written ? "cannot copy " + FCrossed->Source + " to " + where
                                          : "cannot remove " + where + (to.Linked ? ", " : " ") +
                                                "as an old " + FCrossed->Source,
                        FCrossing);
        }
        return true;
    }

    // Each new file that goes is copied whole to a hidden file in the folder of its place and synced.
    bool CopyEach() {
        for (Item* item : {&FLevel, &FLit}) {
            if (!item->Goes()) continue;
            const Place& to = item->To;
            int fd = -1;
            item->Copy = HiddenFile(to.Where.Dir, fd);
            if (item->Copy.empty()) {
                const int error = errno;
                return CopyFailed(item->Source, to.Folder, error);
            }
            FMade.push_back(item->Copy);
            // A file replaced keeps its permission bits, owner and group, as a map rewritten does.
            const bool replaces = to.Where.Exists && S_ISREG(to.Where.Old.st_mode);
            if (const int error = CopyInto(item->Source, fd, replaces ? &to.Where.Old : nullptr, FCalls);
                error != 0) {
                return CopyFailed(item->Source, to.Folder, error);
            }
        }
        return true;
    }

    // An old coloured-light file that a new one replaces, or that goes, is set aside under a hidden
    // name, from where it comes back should a later rename fail.
    bool SetOldLitAside() {
        const Place& lit = FLit.To;
        if (FLight == Lighting::Kept || !lit.Where.Exists || FLit.Stays) return true;
        int fd = -1;
        FAside = HiddenFile(lit.Where.Dir, fd);
        if (FAside.empty()) {
            const int error = errno;
            return FailFor("cannot set aside the old " + lit.Where.File, error);
        }
        close(fd);
        FMade.push_back(FAside);
        if (FCalls.Rename(lit.Where.File.c_str(), FAside.c_str()) != 0) {
            const int error = errno;
            FAside.clear();
            return FailFor(FLit.Written ? "cannot replace " + lit.Where.File
                                        : "cannot remove " + lit.Where.File + ", left by an earlier build",
                           error);
        }
        FMade.pop_back();
        return true;
    }

    // The new coloured-light file takes its place, then the level, whose rename makes the delivery.
    bool RenameEach() {
        for (Item* item : {&FLit, &FLevel}) {
            if (!item->Goes()) continue;
            if (FCalls.Rename(item->Copy.c_str(), item->To.Where.File.c_str()) != 0) return Undo(item->To);
            std::erase(FMade, item->Copy);
            item->Placed = true;
        }
        return true;
    }

    // The folders of the renames are synced; the first that cannot be is kept to be named.
    void SyncFolders() {
        std::vector<std::string> synced;
        for (const Item* item : {&FLevel, &FLit}) {
            const Place& p = item->To;
            const bool touched = item->Placed || (item == &FLit && !FAside.empty());
            if (!touched || std::find(synced.begin(), synced.end(), p.Where.Dir) != synced.end()) continue;
            synced.push_back(p.Where.Dir);
            const int error = SyncDir(p.Where.Dir.empty() ? "." : p.Where.Dir, FCalls);
            if (error != 0 && FUnsynced == 0) {
                FUnsynced = error;
                FUnsyncedFolder = p.Folder;
            }
        }
    }

    // The old coloured-light file set aside goes for good.
    void DeleteOldLit() {
        if (FAside.empty()) return;
        if (FCalls.Unlink(FAside.c_str()) != 0) {
            FErr << "corvale: cannot delete the old " << FLit.To.Where.File << ", set aside as " << FAside
                 << ": " << std::strerror(errno) << "\n";
        } else if (!FLit.Written) {
            FOut << "\nRemoved " << FLit.To.Where.File
                 << ": it was left by an earlier build, and light wrote none for this level.\n";
        }
    }

    // The files here that were delivered go, once their folders are on disk; one that stays where it
    // was delivered stays.
    void DeleteSources() {
        if (FUnsynced != 0) {
            FErr << "corvale: cannot sync " << FUnsyncedFolder << ": " << std::strerror(FUnsynced)
                 << "; the new " << Both(FFiles) << (FFiles.size() > 1 ? " stay" : " stays") << " in "
                 << FHere << " as well.\n";
        } else {
            for (const Item* item : {&FLevel, &FLit}) {
                if (item->Placed && FCalls.Unlink(item->Source.c_str()) != 0)
                    FErr << "corvale: cannot delete " << item->Source << ": " << std::strerror(errno) << "\n";
            }
        }
        FErr.flush();
    }

private:
    // A level and coloured-light file that both go, one of whose names leads to the other new file
    // here, or both to one file: one would take the other's place, and that one would be lost. Without a
    // new coloured-light file, an old one that goes must not be the new level, here or where it goes.
    void FindCrossing() {
        if (FLight == Lighting::None && FLit.To.Where.Exists) {
            if (SameFile(FLevel.From, FLit.At)) {
                FCrossing = "it is the new " + FLevel.Source + " here";
            } else if (SameFile(NameOf(FLevel.To.Where.File), NameOf(FLit.To.Where.File))) {
                FCrossing = "it is where the new " + FLevel.Source + " goes";
            }
            if (!FCrossing.empty()) FCrossed = &FLit;
            return;
        }
        if (!FLevel.Written || !FLit.Written) return;
        for (const auto& [item, other] : {std::pair{&FLevel, &FLit}, std::pair{&FLit, &FLevel}}) {
            if (item->Goes() && SameFile(other->From, item->At)) {
                FCrossed = item;
                FCrossing = "it is the new " + other->Source + " here";
                return;
            }
        }
        if (FLevel.Goes() && FLit.Goes() && SameFile(FLevel.At, FLit.At)) {
            FCrossed = FLit.To.Linked || !FLevel.To.Linked ? &FLit : &FLevel;
            FCrossing = "it is where the new " + (FCrossed == &FLit ? FLevel : FLit).Source + " goes as well";
        }
    }

    // Takes away the hidden files made, then says why nothing (or what) was delivered; false.
    bool Fail(const std::string& Cause, const std::string& Why) {
        for (const std::string& f : FMade)
            FCalls.Unlink(f.c_str());
        FErr << "corvale: " << Cause << ": " << Why << "; ";
        if (FLitStands) {
            FErr << "only the new " << FLit.To.Where.File << " was delivered";
            if (FLevel.To.Where.Exists) FErr << ", beside the old " << FLevel.To.Where.File;
            FErr << ": ";
        } else {
            FErr << "nothing was delivered: ";
        }
        if (!FOld.empty()) FErr << OldText(FOld) << ", and ";
        FErr << "the new " << Both(FFiles) << (FFiles.size() > 1 ? " stay" : " stays") << " in " << FHere
             << ".\n";
        FErr.flush();
        return false;
    }
    bool FailFor(const std::string& Cause, int Error) { return Fail(Cause, std::strerror(Error)); }
    bool CopyFailed(const std::string& File, const std::string& To, int Error) {
        return FailFor("cannot copy " + File + " to " + To, Error);
    }

    // Undoes the renames done so far (errno says why Target's failed), then says why nothing was
    // delivered.
    bool Undo(const Place& Target) {
        const int error = errno;
        const std::string& lit = FLit.To.Where.File;
        bool putBack = FAside.empty();
        if (!putBack) {
            putBack = FCalls.Rename(FAside.c_str(), lit.c_str()) == 0;
            if (!putBack) {
                FErr << "corvale: the old " << lit << " could not be put back (" << std::strerror(errno)
                     << "); it is kept in " << FAside << "\n";
                std::erase(FOld, &FLit.To);
            }
        }
        // An old one put back took the new one's place; else the new one must not stay with the old level.
        if (FLit.Placed && (FAside.empty() || !putBack) && FCalls.Unlink(lit.c_str()) != 0) {
            FErr << "corvale: the new " << lit << " could not be taken away again: " << std::strerror(errno)
                 << "\n";
            FLitStands = true;
        }
        return FailFor("cannot put the new " + Target.Name() + " in place in " + Target.Folder, error);
    }

    std::string FDir, FHere;
    Lighting FLight;
    std::ostream &FOut, &FErr;
    const FileCalls& FCalls;
    Item FLevel, FLit;
    std::vector<std::string> FFiles; // the new files here, as messages name them
    std::vector<const Place*> FOld;  // old files in the output folder that a failure leaves
    std::vector<std::string> FMade;  // hidden files, gone again when nothing is delivered
    const Item* FCrossed = nullptr;  // whose place is another's (FindCrossing), and why
    std::string FCrossing;
    std::string FAside;      // the old coloured-light file set aside
    bool FLitStands = false; // the new coloured-light file beside the old level, not taken away
    int FUnsynced = 0;
    std::string FUnsyncedFolder;
};

} // namespace

bool DeliverLevel(const std::string& Level, const std::string& Lit, Lighting Light, const std::string& Dir,
                  std::ostream& Out, std::ostream& Err, const FileCalls& Calls) {
    Delivery d(Level, Lit, Light, Dir, Out, Err, Calls);
    if (!d.CanDeliver() || !d.CopyEach() || !d.SetOldLitAside() || !d.RenameEach()) return false;
    d.SyncFolders();
    d.DeleteOldLit();
    d.DeleteSources();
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
