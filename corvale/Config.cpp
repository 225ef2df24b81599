#include "Config.h"

#include "Commands.h"
#include "Console.h"
#include "Fatal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines are read as GetLine reads them with its limit of 1024: in pieces of at most 1023 characters.
constexpr std::size_t kPiece = 1023;

std::string ReadConfig(const std::string& Path) {
    std::optional<std::string> text = ReadWholeFile(Path);
    if (!text) {
        throw EFatal("\ncorvale: cannot open " + Path + " to read the settings: " + std::strerror(errno) +
                     "\n");
    }
    return std::move(*text);
}

// Where the value after each key begins: just after the first line equal to the key (a carriage
// return before the line feed is no part of a line), or nothing when no line is. One pass over the
// text, which ends once every key is found.
std::vector<std::optional<std::size_t>> FindKeys(std::string_view Text,
                                                 const std::vector<std::string_view>& Keys) {
    std::vector<std::optional<std::size_t>> after(Keys.size());
    std::size_t shortest = std::string_view::npos, longest = 0, left = Keys.size();
    for (const std::string_view key : Keys) {
        shortest = std::min(shortest, key.size());
        longest = std::max(longest, key.size());
    }
    std::size_t pos = 0;
    while (pos < Text.size() && left > 0) {
        const std::size_t room = std::min(Text.size() - pos, kPiece);
        const void* feed = std::memchr(Text.data() + pos, '\n', room);
        std::size_t end = pos + room, next = end;
        if (feed != nullptr) {
            end = std::size_t(static_cast<const char*>(feed) - Text.data());
            next = end + 1;
        }
        std::string_view line = Text.substr(pos, end - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.size() >= shortest && line.size() <= longest) {
            for (std::size_t k = 0; k < Keys.size(); ++k) {
                if (!after[k] && Keys[k] == line) {
                    after[k] = next;
                    --left;
                }
            }
        }
        pos = next;
    }
    return after;
}

// The line that starts at At, as a lookup reads a text value.
Strings LineAt(std::string_view Text, std::size_t At) {
    const std::size_t room = std::min(Text.size() - At, kPiece);
    std::string_view line = Text.substr(At, room);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Read as a line, so that every byte of it is kept.
    std::istringstream in{std::string(line)};
    Strings value;
    value.GetLine(in, unsigned(kPiece + 1), '\n');
    return value;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The decimal number that starts at At after blanks and line ends, read as a stream reads one; false
// when there is none or it does not fit.
bool NumberAt(std::string_view Text, std::size_t At, int& Value) {
    while (At < Text.size() && IsSpace(Text[At]))
        ++At;
    const char* first = Text.data() + At;
    const char* last = Text.data() + Text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first == last || *first < '0' || *first > '9') return false;
    }
    long long v = 0;
    if (std::from_chars(first, last, v).ec != std::errc() || v < INT32_MIN || v > INT32_MAX) return false;
    Value = static_cast<int>(v);
    return true;
}

std::string_view View(const Strings& S) {
    return S.IsNull() ? std::string_view() : std::string_view(S.String_, std::size_t(S.Length()));
}

// A lookup of one key; nothing when the key is the null string, which no line equals.
std::optional<std::size_t> FindKey(std::string_view Text, const Strings& Key) {
    if (Key.IsNull()) return std::nullopt;
    return FindKeys(Text, {View(Key)}).front();
}

// The setting a key holds, in the settings of map Index.
template <class S, class T> auto& Field(S& Set, std::size_t Index, T MapSettings::*Member) {
    return Set.Maps.at(Index).*Member;
}
template <class S, class T> auto& Field(S& Set, std::size_t, T Settings::*Member) {
    return Set.*Member;
}

std::string Format(bool On) {
    return On ? "1" : "0";
}
std::string Format(int Value) {
    return std::to_string(Value);
}
std::string Format(const Strings& S) {
    return std::string(View(S));
}

// Values read from the file, each into its setting, or its default (noted in Gaps) when the file has
// none that fits.
struct Reader {
    std::string_view Text;
    ConfigGaps& Gaps;

    void Take(const char* Key, std::optional<std::size_t> At, bool& Target, bool Default) const {
        int v = 0;
        Target = Number(Key, At, v) ? v == 1 : Default;
    }
    void Take(const char* Key, std::optional<std::size_t> At, int& Target, int Default) const {
        int v = 0;
        Target = Number(Key, At, v) ? v : Default;
    }
    void Take(const char* Key, std::optional<std::size_t> At, Strings& Target, const Strings& Default) const {
        if (At) {
            Target = LineAt(Text, *At);
        } else {
            Target = Default;
            Gaps.Missing.emplace_back(Key);
        }
    }
    bool Number(const char* Key, std::optional<std::size_t> At, int& Value) const {
        if (!At) {
            Gaps.Missing.emplace_back(Key);
            return false;
        }
        if (!NumberAt(Text, *At, Value)) {
            Gaps.NotNumbers.emplace_back(Key);
            return false;
        }
        return true;
    }
};

// What a setting takes when the file has no value for it.
Settings Defaults() {
    Settings d(1);
    d.Maps[0] = DefaultMapSettings();
    d.UtilDir = kDefaultDir;
    d.OutputDir = kDefaultDir;
    d.RedirectFile = kDefaultRedirectFile;
    return d;
}

} // namespace

bool ConfigFile::CanOpen() const {
    return ReadWholeFile(cfg_file).has_value();
}

std::string ConfigFile::Unreadable() const {
    if (ReadWholeFile(cfg_file)) return {};
    const int error = errno;
    if (const char* kind = NotRegularFile(cfg_file)) return std::string("it is ") + kind;
    return error == ENOENT ? std::string() : std::strerror(error);
}

bool ConfigFile::GetValue(const Strings& Key) const {
    return GetInt(Key) == 1;
}

int ConfigFile::GetInt(const Strings& Key) const {
    const std::string text = ReadConfig(cfg_file);
    const std::optional<std::size_t> at = FindKey(text, Key);
    int value = 0;
    return at && NumberAt(text, *at, value) ? value : 0;
}

Strings ConfigFile::GetString(const Strings& Key) const {
    const std::string text = ReadConfig(cfg_file);
    const std::optional<std::size_t> at = FindKey(text, Key);
    return at ? LineAt(text, *at) : Strings("");
}

std::string ConfigText(const Settings& S, std::size_t Index) {
    std::string out;
    for (const ConfigKey& key : kConfigKeys) {
        out += key.Key;
        out += "\r\n";
        out += std::visit([&](auto Member) { return Format(Field(S, Index, Member)); }, key.Setting);
        out += "\r\n";
    }
    return out;
}

Written ConfigFile::Save(const Settings& S, std::size_t Index) const {
    return WriteFileWhole(cfg_file, ConfigText(S, Index));
}

MapSettings DefaultMapSettings() {
    MapSettings m;
    m.c1 = m.i1 = m.m1 = 124;
    m.j1 = 4;
    m.ProjPath = kDefaultProjPath;
    m.tog_v = m.tog_w = m.tog_x = true;
    m.WadFile = kNoWadFile;
    return m;
}

ConfigGaps ConfigFile::Read(Settings& S, std::size_t Index, bool AtStart) const {
    const std::string text = ReadConfig(cfg_file);
    std::vector<const ConfigKey*> keys;
    std::vector<std::string_view> names;
    for (const ConfigKey& key : kConfigKeys) {
        if (!AtStart && !key.Restored) continue;
        keys.push_back(&key);
        names.emplace_back(key.Key);
    }
    const std::vector<std::optional<std::size_t>> at = FindKeys(text, names);
    const Settings defaults = Defaults();
    ConfigGaps gaps;
    const Reader reader{text, gaps};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        std::visit(
            [&](auto Member) {
                reader.Take(keys[k]->Key, at[k], Field(S, Index, Member), Field(defaults, 0, Member));
            },
            keys[k]->Setting);
    }
    return gaps;
}

ConfigGaps ConfigFile::Restore(Settings& S, std::size_t Index) const {
    return Read(S, Index, false);
}

ConfigGaps ConfigFile::Load(Settings& S, std::size_t Index) const {
    return Read(S, Index, true);
}

void DropTrailingSeparator(Strings& Dir) {
    // An empty answer fails the index test here and ends the program, as it always has.
    const char last = Dir[unsigned(Dir.Length()) - 1];
    if (last == '\\' || last == '/') Dir.Delete(unsigned(Dir.Length()) - 1, unsigned(Dir.Length()) - 1);
}

bool WriteProtected(const std::string& Path) {
    // A file whose mode lets nobody write it stays as it is whoever runs the program, root included.
    struct stat st {};
    if (stat(Path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) return true;
    return faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

namespace {

Written Failed(int Error) {
    return {std::strerror(Error != 0 ? Error : EIO)};
}

// Runs the steps of a write in turn until one fails, keeping the system's reason for that one.
struct Steps {
    int Error = 0;
    bool operator()(bool Done) {
        if (!Done && Error == 0) Error = errno != 0 ? errno : EIO;
        return Done;
    }
    bool Ok() const { return Error == 0; }
};

bool WriteAll(int Fd, const std::string& Text) {
    std::size_t done = 0;
    while (done < Text.size()) {
        const ssize_t n = write(Fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

void SyncDirectory(const std::string& Dir) {
    const int fd = open(Dir.empty() ? "." : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Rewrites the file itself, so that every hard link sees the new text and its owner, group and mode
// stay. Its old text is first written whole to a backup beside it and synced; the backup goes once
// the new text is synced. When the new text cannot be written, the old one is put back; when even
// that fails, the backup stays and is named.
Written RewriteInPlace(const std::string& Target, const std::string& Dir, const std::string& Text) {
    const std::optional<std::string> old = ReadWholeFile(Target);
    if (!old) return Failed(errno);
    std::string backup = Dir + ".corvale.XXXXXX";
    const int kept = mkstemp(backup.data());
    if (kept < 0) return Failed(errno);
    Steps step;
    if (step(WriteAll(kept, *old))) step(fsync(kept) == 0);
    step(close(kept) == 0);
    if (!step.Ok()) {
        std::remove(backup.c_str());
        return Failed(step.Error);
    }
    SyncDirectory(Dir);
    const int fd = open(Target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        std::remove(backup.c_str());
        return Failed(error);
    }
    if (step(WriteAll(fd, Text)) && step(ftruncate(fd, off_t(Text.size())) == 0)) step(fsync(fd) == 0);
    bool restored = step.Ok();
    if (!step.Ok()) {
        restored = lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, *old) &&
                   ftruncate(fd, off_t(old->size())) == 0 && fsync(fd) == 0;
    }
    close(fd);
    if (!restored) {
        std::cerr << "corvale: " << Shown(Target) << " could not be written whole; its old text is kept in "
                  << Shown(backup) << "\n";
        return Failed(step.Error);
    }
    std::remove(backup.c_str());
    SyncDirectory(Dir);
    return step.Ok() ? Written{} : Failed(step.Error);
}

} // namespace

Written WriteFileWhole(const std::string& Path, const std::string& Text) {
    const Replaced replaced = WhatIsReplaced(Path);
    const std::string& target = replaced.File;
    const std::string& dir = replaced.Dir;
    if (target.empty()) return Failed(ELOOP);
    if (const char* kind = NotRegularFile(target)) return {std::string("it is ") + kind};
    if (WriteProtected(target)) return {"it is write-protected"};
    const struct stat& old = replaced.Old;
    const bool exists = replaced.Exists;
    // A new file would split the links.
    if (exists && old.st_nlink > 1) return RewriteInPlace(target, dir, Text);
    std::string tmpl = dir + ".corvale.XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return Failed(errno);
    mode_t mode = 0;
    Steps step;
    if (exists) {
        mode = old.st_mode & 07777;
        struct stat made {};
        if (step(fstat(fd, &made) == 0) && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            fchown(fd, old.st_uid, old.st_gid) != 0) {
            // The new file could not be given the old one's owner and group: the old file is kept
            // and written over instead.
            close(fd);
            std::remove(tmpl.c_str());
            return RewriteInPlace(target, dir, Text);
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // After the owner, which clears the set-id bits.
    if (step.Ok() && step(fchmod(fd, mode) == 0) && step(WriteAll(fd, Text))) {
        // On disk before it takes the old file's name, so a crash leaves the old text or the new.
        step(fsync(fd) == 0);
    }
    step(close(fd) == 0);
    if (step.Ok()) step(std::rename(tmpl.c_str(), target.c_str()) == 0);
    if (!step.Ok()) {
        std::remove(tmpl.c_str());
        return Failed(step.Error);
    }
    SyncDirectory(dir);
    return {};
}
