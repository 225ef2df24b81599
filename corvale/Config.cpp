#include "Config.h"

#include "Commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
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

Strings WithoutCR(const Strings& Line)
{
    if (Line.Length() > 0 && Line.String_[Line.Length() - 1] == '\r')
        return Strings(std::string(Line.String_, std::size_t(Line.Length()) - 1).c_str());
    return Line;
}

// Reads the file and its lines up to the first one equal to Key; the stream then stands after it.
bool FindKey(const std::string& Path, const Strings& Key, std::istringstream& In)
{
    const std::optional<std::string> text = ReadWholeFile(Path);
    if (!text) {
        std::cerr << "\ncorvale: cannot open " << Path << " to read the settings: " << std::strerror(errno)
                  << "\n";
        std::exit(-1);
    }
    In.str(*text);
    Strings line;
    while (In.good()) {
        line.GetLine(In, kLine, '\n');
        if (WithoutCR(line) == Key && !In.fail())
            return true;
    }
    return false;
}

bool ReadNumber(std::istream& In, int& Value)
{
    long long v = 0;
    if (!(In >> v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    Value = static_cast<int>(v);
    return true;
}

// The number after the key; 0 when the key is there but no number follows it.
std::optional<int> FindInt(const std::string& Path, const Strings& Key)
{
    std::istringstream in;
    if (!FindKey(Path, Key, in))
        return std::nullopt;
    int value = 0;
    if (!ReadNumber(in, value))
        value = 0;
    return value;
}

std::optional<Strings> FindString(const std::string& Path, const Strings& Key)
{
    std::istringstream in;
    if (!FindKey(Path, Key, in))
        return std::nullopt;
    Strings line;
    line.GetLine(in, kLine, '\n');
    return WithoutCR(line);
}

// Lookups that take a default for a key the file lacks and note the key.
struct DefaultingReader {
    const std::string& Path;
    std::vector<std::string> Missing;

    void Flag(const char* Key, bool& Target, bool Default)
    {
        const std::optional<int> v = FindInt(Path, Key);
        Target = v ? *v == 1 : Default;
        if (!v)
            Missing.emplace_back(Key);
    }
    void Int(const char* Key, int& Target, int Default)
    {
        const std::optional<int> v = FindInt(Path, Key);
        Target = v.value_or(Default);
        if (!v)
            Missing.emplace_back(Key);
    }
    void Text(const char* Key, Strings& Target, const Strings& Default)
    {
        const std::optional<Strings> v = FindString(Path, Key);
        Target = v.value_or(Default);
        if (!v)
            Missing.emplace_back(Key);
    }
};

void Pair(std::string& Out, const char* Key, const std::string& Value)
{
    Out += Key;
    Out += "\r\n";
    Out += Value;
    Out += "\r\n";
}

std::string Text(const Strings& S)
{
    return S.IsNull() ? std::string() : std::string(S.String_, std::size_t(S.Length()));
}

std::string Flag(bool On)
{
    return On ? "1" : "0";
}

} // namespace

bool ConfigFile::CanOpen() const
{
    return ReadWholeFile(cfg_file).has_value();
}

bool ConfigFile::GetValue(const Strings& Key) const
{
    return GetInt(Key) == 1;
}

int ConfigFile::GetInt(const Strings& Key) const
{
    return FindInt(cfg_file, Key).value_or(0);
}

Strings ConfigFile::GetString(const Strings& Key) const
{
    return FindString(cfg_file, Key).value_or(Strings(""));
}

std::string ConfigText(const Settings& S, std::size_t Index)
{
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

bool ConfigFile::Save(const Settings& S, std::size_t Index) const
{
    return WriteFileWhole(cfg_file, ConfigText(S, Index));
}

MapSettings DefaultMapSettings()
{
    MapSettings m;
    m.c1 = m.i1 = m.m1 = 124;
    m.j1 = 4;
    m.ProjPath = kDefaultProjPath;
    m.tog_v = m.tog_w = m.tog_x = true;
    m.WadFile = kNoWadFile;
    return m;
}

std::vector<std::string> ConfigFile::Restore(Settings& S, std::size_t Index) const
{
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
    return r.Missing;
}

std::vector<std::string> ConfigFile::Load(Settings& S, std::size_t Index) const
{
    std::vector<std::string> missing = Restore(S, Index);
    DefaultingReader r{cfg_file, {}};
    r.Text("util_dir", S.UtilDir, kDefaultDir);
    r.Text("output_dir", S.OutputDir, kDefaultDir);
    missing.insert(missing.begin(), r.Missing.begin(), r.Missing.end());
    return missing;
}

void DropTrailingSeparator(Strings& Dir)
{
    // An empty answer fails the index test here and ends the program, as it always has.
    const char last = Dir[unsigned(Dir.Length()) - 1];
    if (last == '\\' || last == '/')
        Dir.Delete(unsigned(Dir.Length()) - 1, unsigned(Dir.Length()) - 1);
}

bool WriteProtected(const std::string& Path)
{
    return faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

bool WriteFileWhole(const std::string& Path, const std::string& Text)
{
    const std::string target = FollowLinks(Path);
    if (target.empty() || NotRegularFile(target) || WriteProtected(target))
        return false;
    const std::size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string tmpl = dir + ".corvale.XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    struct stat old {};
    mode_t mode = 0;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < Text.size()) {
        const ssize_t n = write(fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    // On disk before it takes the old file's name, so a crash leaves the old text or the new.
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok) {
        std::remove(tmpl.c_str());
        return false;
    }
    const int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}
