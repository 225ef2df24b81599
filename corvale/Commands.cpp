#include "Commands.h"

#include <algorithm>
#include <cerrno>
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

bool CopyIntoDir(const std::string& File, const std::string& Dir, std::ostream& Err) {
    std::error_code ec;
    if (!fs::is_regular_file(File, ec)) {
        Err << "corvale: cannot copy " << File << " to " << Dir << ": " << File << " is not there\n";
        return false;
    }
    if (!fs::is_directory(Dir, ec)) {
        Err << "corvale: cannot copy " << File << " to " << Dir << ": not a directory\n";
        return false;
    }
    const fs::path target = fs::path(Dir) / fs::path(File).filename();
    std::string tmpl = (fs::path(Dir) / ".corvale.XXXXXX").string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        Err << "corvale: cannot copy " << File << " to " << Dir << ": " << std::strerror(errno) << "\n";
        return false;
    }
    close(fd);
    // The copy is made whole beside the target first, so a failed copy never leaves half a level.
    fs::copy_file(File, tmpl, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmpl, target, ec);
    if (ec) {
        Err << "corvale: cannot copy " << File << " to " << Dir << ": " << ec.message() << "\n";
        std::error_code ignored;
        fs::remove(tmpl, ignored);
        return false;
    }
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
