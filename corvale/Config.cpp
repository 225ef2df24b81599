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
    std::istringstream in;
    int value = 0;
    if (FindKey(cfg_file, Key, in) && !ReadNumber(in, value))
        value = 0;
    return value;
}

Strings ConfigFile::GetString(const Strings& Key) const
{
    std::istringstream in;
    if (!FindKey(cfg_file, Key, in))
        return Strings("");
    Strings line;
    line.GetLine(in, kLine, '\n');
    return WithoutCR(line);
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

void ConfigFile::Restore(Settings& S, std::size_t Index) const
{
    MapSettings& m = S.Maps.at(Index);
    m.tog_a = GetValue("tog_a");
    m.tog_b = GetValue("tog_b");
    m.tog_c = GetValue("tog_c");
    m.tog_d = GetValue("tog_d");
    m.tog_e = GetValue("tog_e");
    m.tog_f = GetValue("tog_f");
    m.tog_g = GetValue("tog_g");
    m.tog_h = GetValue("tog_h");
    m.tog_i = GetValue("tog_i");
    m.tog_j = GetValue("tog_j");
    m.tog_k = GetValue("tog_k");
    m.tog_l = GetValue("tog_l");
    m.tog_m = GetValue("tog_m");
    m.tog_v = GetValue("tog_v");
    m.tog_w = GetValue("tog_w");
    m.tog_x = GetValue("tog_x");
    m.tog_t = GetValue("tog_t");
    S.redir = GetValue("redirect");
    m.c1 = GetInt("qbsp_threads");
    m.i1 = GetInt("light_threads");
    m.m1 = GetInt("vis_threads");
    m.j1 = GetInt("level");
    m.ProjPath = GetString("project_path");
    m.WadFile = GetString("wad_file");
    S.RedirectFile = GetString("redirect_file");
}

void ConfigFile::Load(Settings& S, std::size_t Index) const
{
    Restore(S, Index);
    S.UtilDir = GetString("util_dir");
    S.OutputDir = GetString("output_dir");
}

void DropTrailingSeparator(Strings& Dir)
{
    // An empty answer fails the index test here and ends the program, as it always has.
    const char last = Dir[unsigned(Dir.Length()) - 1];
    if (last == '\\' || last == '/')
        Dir.Delete(unsigned(Dir.Length()) - 1, unsigned(Dir.Length()) - 1);
}

bool WriteFileWhole(const std::string& Path, const std::string& Text)
{
    const std::size_t slash = Path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
    std::string tmpl = dir + ".corvale.XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    struct stat old {};
    mode_t mode = 0;
    if (stat(Path.c_str(), &old) == 0) {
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
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(tmpl.c_str(), Path.c_str()) == 0;
    if (!ok)
        std::remove(tmpl.c_str());
    return ok;
}
