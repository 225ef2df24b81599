#include "Config.h"

#include "Commands.h"
#include "Console.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kLine = 1024;

Strings WithoutCR(const Strings& Line) {
    if (Line.Length() > 0 && Line.String_[Line.Length() - 1] == '\r')
        return Strings(std::string(Line.String_, std::size_t(Line.Length()) - 1).c_str());
    return Line;
}

// Reads the file and its lines up to the first one equal to Key; the stream then stands after it.
bool FindKey(const std::string& Path, const Strings& Key, std::istringstream& In) {
    const std::optional<std::string> text = ReadWholeFile(Path);
    if (!text) {
        const int error = errno;
        LeaveScreen();
        errno = error;
        std::cerr << "\ncorvale: cannot open " << Path << " to read the settings: " << std::strerror(errno)
                  << "\n";
        std::exit(-1);
    }
    In.str(*text);
    Strings line;
    while (In.good()) {
        line.GetLine(In, kLine, '\n');
        if (WithoutCR(line) == Key && !In.fail()) return true;
    }
    return false;
}

bool ReadNumber(std::istream& In, int& Value) {
    long long v = 0;
    if (!(In >> v) || v < INT32_MIN || v > INT32_MAX) return false;
    Value = static_cast<int>(v);
    return true;
}

enum class Found { Missing, NotANumber, Number };

// The number after the key, when one that fits follows it.
Found FindInt(const std::string& Path, const Strings& Key, int& Value) {
    std::istringstream in;
    if (!FindKey(Path, Key, in)) return Found::Missing;
    return ReadNumber(in, Value) ? Found::Number : Found::NotANumber;
}

std::optional<Strings> FindString(const std::string& Path, const Strings& Key) {
    std::istringstream in;
    if (!FindKey(Path, Key, in)) return std::nullopt;
    Strings line;
    line.GetLine(in, kLine, '\n');
    return WithoutCR(line);
}

// Lookups that take a default for a key the file lacks, or whose number is none or does not fit,
// and note the key.
struct DefaultingReader {
    const std::string& Path;
    ConfigGaps Gaps;

    bool Number(const char* Key, int& Value) {
        switch (FindInt(Path, Key, Value)) {
        case Found::Missing: Gaps.Missing.emplace_back(Key); return false;
        case Found::NotANumber: Gaps.NotNumbers.emplace_back(Key); return false;
        case Found::Number: break;
        }
        return true;
    }
    void Flag(const char* Key, bool& Target, bool Default) {
        int v = 0;
        Target = Number(Key, v) ? v == 1 : Default;
    }
    void Int(const char* Key, int& Target, int Default) {
        int v = 0;
        Target = Number(Key, v) ? v : Default;
    }
    void Text(const char* Key, Strings& Target, const Strings& Default) {
        const std::optional<Strings> v = FindString(Path, Key);
        Target = v.value_or(Default);
        if (!v) Gaps.Missing.emplace_back(Key);
    }
};

void Pair(std::string& Out, const char* Key, const std::string& Value) {
    Out += Key;
    Out += "\r\n";
    Out += Value;
    Out += "\r\n";
}

std::string Text(const Strings& S) {
    return S.IsNull() ? std::string() : std::string(S.String_, std::size_t(S.Length()));
}

std::string Flag(bool On) {
    return On ? "1" : "0";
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
    int value = 0;
    return FindInt(cfg_file, Key, value) == Found::Number ? value : 0;
}

Strings ConfigFile::GetString(const Strings& Key) const {
    return FindString(cfg_file, Key).value_or(Strings(""));
}

std::string ConfigText(const Settings& S, std::size_t Index) {
    const MapSettings& m = S.Maps.at(Index);
    std::string out;
    Pair(out, "util_dir", Text(S.UtilDir));
    Pair(out, "output_dir", Text(S.OutputDir));
    Pair(out, "tog_a", Flag(m.tog_a));
    Pair(out, "tog_b", Flag(m.tog_b));
    Pair(out, "tog_c", Flag(m.tog_c));
    Pair(out, "qbsp_threads", std::to_string(m.c1));
    Pair(out, "tog_d", Flag(m.tog_d));
    Pair(out, "project_path", Text(m.ProjPath));
    Pair(out, "tog_e", Flag(m.tog_e));
    Pair(out, "tog_f", Flag(m.tog_f));
    Pair(out, "tog_g", Flag(m.tog_g));
    Pair(out, "tog_h", Flag(m.tog_h));
    Pair(out, "tog_i", Flag(m.tog_i));
    Pair(out, "light_threads", std::to_string(m.i1));
    Pair(out, "tog_j", Flag(m.tog_j));
    Pair(out, "level", std::to_string(m.j1));
    Pair(out, "tog_k", Flag(m.tog_k));
    Pair(out, "tog_l", Flag(m.tog_l));
    Pair(out, "tog_m", Flag(m.tog_m));
    Pair(out, "vis_threads", std::to_string(m.m1));
    Pair(out, "tog_v", Flag(m.tog_v));
    Pair(out, "tog_w", Flag(m.tog_w));
    Pair(out, "tog_x", Flag(m.tog_x));
    Pair(out, "redirect", Flag(S.redir));
    Pair(out, "redirect_file", Text(S.RedirectFile));
    Pair(out, "tog_t", Flag(m.tog_t));
    Pair(out, "wad_file", Text(m.WadFile));
    return out;
}

bool ConfigFile::Save(const Settings& S, std::size_t Index) const {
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

ConfigGaps ConfigFile::Restore(Settings& S, std::size_t Index) const {
    MapSettings& m = S.Maps.at(Index);
    const MapSettings d = DefaultMapSettings();
    DefaultingReader r{cfg_file, {}};
    r.Flag("tog_a", m.tog_a, d.tog_a);
    r.Flag("tog_b", m.tog_b, d.tog_b);
    r.Flag("tog_c", m.tog_c, d.tog_c);
    r.Flag("tog_d", m.tog_d, d.tog_d);
    r.Flag("tog_e", m.tog_e, d.tog_e);
    r.Flag("tog_f", m.tog_f, d.tog_f);
    r.Flag("tog_g", m.tog_g, d.tog_g);
    r.Flag("tog_h", m.tog_h, d.tog_h);
    r.Flag("tog_i", m.tog_i, d.tog_i);
    r.Flag("tog_j", m.tog_j, d.tog_j);
    r.Flag("tog_k", m.tog_k, d.tog_k);
    r.Flag("tog_l", m.tog_l, d.tog_l);
    r.Flag("tog_m", m.tog_m, d.tog_m);
    r.Flag("tog_v", m.tog_v, d.tog_v);
    r.Flag("tog_w", m.tog_w, d.tog_w);
    r.Flag("tog_x", m.tog_x, d.tog_x);
    r.Flag("tog_t", m.tog_t, d.tog_t);
    r.Flag("redirect", S.redir, false);
    r.Int("qbsp_threads", m.c1, d.c1);
    r.Int("light_threads", m.i1, d.i1);
    r.Int("vis_threads", m.m1, d.m1);
    r.Int("level", m.j1, d.j1);
    r.Text("project_path", m.ProjPath, d.ProjPath);
    r.Text("wad_file", m.WadFile, d.WadFile);
    r.Text("redirect_file", S.RedirectFile, kDefaultRedirectFile);
    return r.Gaps;
}

ConfigGaps ConfigFile::Load(Settings& S, std::size_t Index) const {
    const ConfigGaps gaps = Restore(S, Index);
    DefaultingReader r{cfg_file, {}};
    r.Text("util_dir", S.UtilDir, kDefaultDir);
    r.Text("output_dir", S.OutputDir, kDefaultDir);
    r.Gaps.Missing.insert(r.Gaps.Missing.end(), gaps.Missing.begin(), gaps.Missing.end());
    r.Gaps.NotNumbers = gaps.NotNumbers;
    return r.Gaps;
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

bool WriteAll(int Fd, const std::string& Text) {
    std::size_t done = 0;
    while (done < Text.size()) {
        const ssize_t n = write(Fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR) continue;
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
bool RewriteInPlace(const std::string& Target, const std::string& Dir, const std::string& Text) {
    const std::optional<std::string> old = ReadWholeFile(Target);
    if (!old) return false;
    std::string backup = Dir + ".corvale.XXXXXX";
    const int kept = mkstemp(backup.data());
    if (kept < 0) return false;
    bool ok = WriteAll(kept, *old) && fsync(kept) == 0;
    ok = close(kept) == 0 && ok;
    if (!ok) {
        std::remove(backup.c_str());
        return false;
    }
    SyncDirectory(Dir);
    const int fd = open(Target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::remove(backup.c_str());
        return false;
    }
    ok = WriteAll(fd, Text) && ftruncate(fd, off_t(Text.size())) == 0 && fsync(fd) == 0;
    bool restored = ok;
    if (!ok) {
        restored = lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, *old) &&
                   ftruncate(fd, off_t(old->size())) == 0 && fsync(fd) == 0;
    }
    close(fd);
    if (!restored) {
        std::cerr << "corvale: " << Target << " could not be written whole; its old text is kept in "
                  << backup << "\n";
        return false;
    }
    std::remove(backup.c_str());
    SyncDirectory(Dir);
    return ok;
}

} // namespace

bool WriteFileWhole(const std::string& Path, const std::string& Text) {
    const std::string target = FollowLinks(Path);
    if (target.empty() || NotRegularFile(target) || WriteProtected(target)) return false;
    const std::size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    // A new file would split the links.
    if (exists && old.st_nlink > 1) return RewriteInPlace(target, dir, Text);
    std::string tmpl = dir + ".corvale.XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    mode_t mode = 0;
    bool ok = true;
    if (exists) {
        mode = old.st_mode & 07777;
        struct stat made {};
        ok = fstat(fd, &made) == 0;
        if (ok && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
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
    ok = ok && fchmod(fd, mode) == 0;
    ok = ok && WriteAll(fd, Text);
    // On disk before it takes the old file's name, so a crash leaves the old text or the new.
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok) {
        std::remove(tmpl.c_str());
        return false;
    }
    SyncDirectory(dir);
    return true;
}
