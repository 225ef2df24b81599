#include "MapRun.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace {

std::string Text(const Strings& S)
{
    return S.IsNull() ? std::string() : std::string(S.String_, std::size_t(S.Length()));
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// One option on the shown line and in the argument list.
struct LineBuilder {
    Strings Line;
    ToolCommand Command;

    LineBuilder(const Strings& UtilDir, const char* Tool)
    {
        Line = UtilDir & Strings("/") & Strings(Tool) & Strings(" ");
        Command.Argv.push_back(Text(UtilDir) + "/" + Tool);
    }
    void Option(bool On, const char* Word)
    {
        if (!On)
            return;
        Line = Line & Strings(Word) & Strings(" ");
        Command.Argv.push_back(Word);
    }
    void Option(bool On, const char* Word, const Strings& Value)
    {
        if (!On)
            return;
        Line = Line & Strings(Word) & Strings(" ") & Value & Strings(" ");
        Command.Argv.push_back(Word);
        Command.Argv.push_back(Text(Value));
    }
    void Argument(const Strings& Value, bool LastOne)
    {
        Line = Line & Value;
        if (!LastOne)
            Line = Line & Strings(" ");
        Command.Argv.push_back(Text(Value));
    }
    void Redirect(const Settings& S)
    {
        if (!S.redir)
            return;
        Line = Line & Strings(" >> ") & S.RedirectFile;
        Command.AppendTo = Text(S.RedirectFile);
    }
};

// A name without ".map" has always stopped the driver with these lines on the error stream.
[[noreturn]] void StopAtNameWithoutMap(const Strings& Name, bool WadInsertion)
{
    if (!WadInsertion) {
        if (Name.Length() <= 2)
            std::fprintf(stderr, "%sDelete.\n", Strings::LastTooBig);
        std::fprintf(stderr, "%sDelete.\n", Strings::FirstPastLast);
    }
    std::fputs(Strings::PastEnd, stderr);
    std::fflush(stderr);
    std::exit(-1);
}

} // namespace

std::optional<MapName> SplitMapName(const Strings& Name)
{
    int pos = Name.Position(Strings(".map"));
    if (pos < 0)
        pos = Name.Position(Strings(".MAP"));
    if (pos < 0)
        return std::nullopt;
    MapName m;
    m.Name = Name;
    int sep = pos - 1;
    while (sep >= 0 && !IsSeparator(Name.String_[sep]))
        --sep;
    m.HasDir = sep >= 0;
    m.Dir = sep > 0 ? Name(0, unsigned(sep) - 1) : Strings("");
    m.FilePart = Name(unsigned(sep + 1), unsigned(Name.Length()) - 1);
    m.Base = m.FilePart;
    const unsigned at = unsigned(pos - (sep + 1));
    m.Base.Delete(at, at + 3);
    return m;
}

MapCommands BuildCommands(const Settings& S, std::size_t Index, const MapName& Map)
{
    const MapSettings& m = S.Maps.at(Index);
    const Strings level = Map.LevelFile();

    LineBuilder qbsp(S.UtilDir, "qbsp");
    qbsp.Option(m.tog_a, "-nojunc");
    qbsp.Option(m.tog_b, "-nofill");
    qbsp.Option(m.tog_c, "-threads", Strings(m.c1));
    qbsp.Option(m.tog_d, "-proj", m.ProjPath);
    qbsp.Option(m.tog_e, "-draw");
    qbsp.Option(m.tog_f, "-onlyents");
    qbsp.Option(m.tog_g, "-verbose");
    qbsp.Argument(Map.Name, false);
    qbsp.Argument(level, true);
    qbsp.Redirect(S);

    LineBuilder light(S.UtilDir, "light");
    light.Option(m.tog_h, "-extra");
    light.Option(m.tog_i, "-threads", Strings(m.i1));
    light.Argument(level, true);
    light.Redirect(S);

    LineBuilder vis(S.UtilDir, "vis");
    vis.Option(m.tog_j, "-level", Strings(m.j1));
    vis.Option(m.tog_k, "-v");
    vis.Option(m.tog_l, "-fast");
    vis.Option(m.tog_m, "-threads", Strings(m.m1));
    vis.Argument(level, true);
    vis.Redirect(S);

    return {qbsp.Line, light.Line, vis.Line, qbsp.Command, light.Command, vis.Command};
}

bool IsWadLine(std::string_view Line)
{
    const std::size_t open = Line.find_first_not_of(" \t");
    if (open == std::string_view::npos || Line[open] != '"')
        return false;
    const std::size_t close = Line.find('"', open + 1);
    if (close == std::string_view::npos || close - open - 1 != 3)
        return false;
    const std::string_view key = Line.substr(open + 1, 3);
    const char* wad = "wad";
    for (std::size_t i = 0; i < 3; ++i) {
        if ((key[i] | 0x20) != wad[i])
            return false;
    }
    return true;
}

std::string ReplaceWadLines(const std::string& MapText, const Strings& WadFile)
{
    std::string out;
    out.reserve(MapText.size() + 64);
    std::size_t start = 0;
    while (start < MapText.size()) {
        std::size_t end = MapText.find('\n', start);
        if (end == std::string::npos)
            end = MapText.size();
        std::string_view line(MapText.data() + start, end - start);
        if (IsWadLine(line)) {
            out += "  \"wad\" \"" + Text(WadFile) + "\"";
            if (!line.empty() && line.back() == '\r')
                out += '\r';
        } else {
            out += line;
        }
        out += '\n';
        start = end + 1;
    }
    return out;
}

bool InsertWad(const Strings& MapPath, const Strings& WadFile, std::ostream& Err)
{
    const std::string path = Text(MapPath);
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        Err << "corvale: cannot read " << path << "; the wad path was not written into it.\n";
        Err.flush();
        return false;
    }
    if (!WriteFileWhole(path, ReplaceWadLines(*text, WadFile))) {
        Err << "corvale: cannot write the wad path into " << path << "; the map was left as it was.\n";
        Err.flush();
        return false;
    }
    return true;
}

void RunMaps(const Settings& S, const std::vector<Strings>& Names, std::ostream& Out, std::ostream& Err)
{
    for (std::size_t k = 0; k < Names.size(); ++k) {
        const MapSettings& m = S.Maps.at(k);
        const std::optional<MapName> map = SplitMapName(Names[k]);
        if (!map) {
            Out.flush();
            StopAtNameWithoutMap(Names[k], m.tog_t);
        }

        if (m.tog_t)
            InsertWad(map->Name, m.WadFile, Err);

        const MapCommands lines = BuildCommands(S, k, *map);
        Out << "\nQbspLine: " << lines.QBspCLine << "\n";
        Out.flush();
        RunTool(lines.QBsp, Err);
        if (m.tog_w) {
            Out << "\nLightLine: " << lines.LightCLine << "\n";
            Out.flush();
            RunTool(lines.Light, Err);
        }
        if (m.tog_v) {
            Out << "\nVisLine: " << lines.VisCLine << "\n";
            Out.flush();
            RunTool(lines.Vis, Err);
        }

        const std::string level = Text(map->LevelFile());
        std::error_code ec;
        const std::string here = std::filesystem::current_path(ec).string();
        if (!SameDirectory(Text(S.OutputDir), here) && CopyIntoDir(level, Text(S.OutputDir), Err))
            DeleteFile(level, Err);

        if (m.tog_x) {
            for (const char* ext : {".h1", ".h2", ".prt", ".pts"})
                DeleteFile(Text(map->Base) + ext, Err);
        }
    }
}
