#include "MapRun.h"

#include "Console.h"
#include "Fatal.h"

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sys/stat.h>

namespace {

std::string Text(const Strings& S) {
    return S.IsNull() ? std::string() : std::string(S.String_, std::size_t(S.Length()));
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// One option on the shown line and in the argument list.
struct LineBuilder {
    Strings Line;
    ToolCommand Command;

    LineBuilder(const Strings& UtilDir, const char* Tool) {
        Line = UtilDir & Strings("/") & Strings(Tool) & Strings(" ");
        Command.Argv.push_back(Text(UtilDir) + "/" + Tool);
    }
    void Option(bool On, const char* Word) {
        if (!On) return;
        Line = Line & Strings(Word) & Strings(" ");
        Command.Argv.push_back(Word);
    }
    void Option(bool On, const char* Word, const Strings& Value) {
        if (!On) return;
        Line = Line & Strings(Word) & Strings(" ") & Value & Strings(" ");
        Command.Argv.push_back(Word);
        Command.Argv.push_back(Text(Value));
    }
    // A file name; one that starts with "-" reaches the tool as "./-..." so that no tool takes it
    // for an option.
    void Argument(const Strings& Value, bool LastOne) {
        Line = Line & Value;
        if (!LastOne) Line = Line & Strings(" ");
        const std::string name = Text(Value);
        Command.Argv.push_back(name.starts_with('-') ? "./" + name : name);
    }
    void Redirect(const Settings& S) {
        if (!S.redir) return;
        Line = Line & Strings(" >> ") & S.RedirectFile;
        Command.AppendTo = Text(S.RedirectFile);
    }
};

// A name without ".map" has always stopped the driver with these lines on the error stream.
[[noreturn]] void StopAtNameWithoutMap(const Strings& Name, bool WadInsertion) {
    std::string message;
    if (!WadInsertion) {
        if (Name.Length() <= 2) message += std::string(Strings::LastTooBig) + "Delete.\n";
        message += std::string(Strings::FirstPastLast) + "Delete.\n";
    }
    throw EFatal(message + Strings::PastEnd);
}

} // namespace

std::optional<MapName> SplitMapName(const Strings& Name) {
    int pos = Name.Position(Strings(".map"));
    if (pos < 0) pos = Name.Position(Strings(".MAP"));
    if (pos < 0) return std::nullopt;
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

MapCommands BuildCommands(const Settings& S, std::size_t Index, const MapName& Map) {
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

bool IsWadLine(std::string_view Line) {
    const std::size_t open = Line.find_first_not_of(" \t");
    if (open == std::string_view::npos || Line[open] != '"') return false;
    const std::size_t close = Line.find('"', open + 1);
    if (close == std::string_view::npos || close - open - 1 != 3) return false;
    const std::string_view key = Line.substr(open + 1, 3);
    const char* wad = "wad";
    for (std::size_t i = 0; i < 3; ++i) {
        if ((key[i] | 0x20) != wad[i]) return false;
    }
    return true;
}

std::string ReplaceWadLines(const std::string& MapText, const Strings& WadFile, bool* Found) {
    // The line written ends as the file's first line does.
    const std::size_t firstEnd = MapText.find('\n');
    const char* eol =
        firstEnd != std::string::npos && firstEnd > 0 && MapText[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    std::string out;
    out.reserve(MapText.size() + 64);
    // Only the first entity (the worldspawn) names the wad that the compilers read; its brushes
    // stand one level deeper.
    int depth = 0;
    bool pastFirst = false;
    std::size_t start = 0;
    while (start < MapText.size()) {
        std::size_t end = MapText.find('\n', start);
        const bool ended = end != std::string::npos;
        if (!ended) end = MapText.size();
        const std::string_view line(MapText.data() + start, end - start);
        if (!pastFirst && depth == 1 && IsWadLine(line)) {
            out += "  \"wad\" \"" + Text(WadFile) + "\"";
            out += eol;
            if (Found) *Found = true;
        } else {
            out += line;
            out += ended ? "\n" : eol;
        }
        const std::size_t lead = line.find_first_not_of(" \t");
        if (lead != std::string_view::npos && line[lead] == '{') {
            ++depth;
        } else if (lead != std::string_view::npos && line[lead] == '}' && depth > 0) {
            --depth;
            pastFirst = pastFirst || depth == 0;
        }
        start = end + 1;
    }
    return out;
}

std::string WadPathFault(const Strings& WadFile) {
    for (const char c : Text(WadFile)) {
        if (c == '"') return "a double quote";
        if (c == '\n' || c == '\r') return "a line break";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned char>(c));
            return std::string("a control character (") + code + ")";
        }
    }
    return {};
}

bool InsertWad(const Strings& MapPath, const Strings& WadFile, std::ostream& Err) {
    const std::string path = Text(MapPath);
    if (WadFile.Length() == 0 || WadFile == Strings(kNoWadFile)) {
        Err << "corvale: no texture wad is set (the wad path is \"" << Text(WadFile)
            << "\"); the wad line of " << path << " was left as it was.\n";
        Err.flush();
        return false;
    }
    if (const std::string fault = WadPathFault(WadFile); !fault.empty()) {
        Err << "corvale: the wad path " << Shown(Text(WadFile)) << " holds " << fault
            << ", which cannot stand between the double quotes of a map's wad line; the wad line of " << path
            << " was left as it was.\n";
        Err.flush();
        return false;
    }
    const std::string target = FollowLinks(path);
    if (!target.empty() && WriteProtected(target)) {
        Err << "corvale: " << path << " is write-protected; the wad path was not written into it.\n";
        Err.flush();
        return false;
    }
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        Err << "corvale: cannot read " << path << "; the wad path was not written into it.\n";
        Err.flush();
        return false;
    }
    bool found = false;
    const std::string rewritten = ReplaceWadLines(*text, WadFile, &found);
    // No line is added: the map stays as it is, but a level compiled without its textures must not
    // pass in silence.
    if (!found) {
        Err << "corvale: " << path << " has no \"wad\" line in its worldspawn; the texture wad "
            << Text(WadFile) << " was not written into it, and the map is compiled as it is.\n";
        Err.flush();
        return false;
    }
    if (!WriteFileWhole(path, rewritten)) {
        Err << "corvale: cannot write the wad path into " << path << "; the map was left as it was.\n";
        Err.flush();
        return false;
    }
    return true;
}

namespace {

// Runs one tool of a map; false, with a message naming the tool, the map and the status, when it
// could not be started or did not end with status 0.
bool ToolRan(const ToolCommand& Command, const char* Tool, const std::string& Map, std::ostream& Err) {
    const ToolResult result = RunTool(Command, Err);
    if (result.Ok()) return true;
    Err << "corvale: " << Tool;
    if (!result.Started)
        Err << " could not be started for " << Map;
    else if (result.Exited)
        Err << " failed on " << Map << " with status " << result.Status;
    else
        Err << " was ended by signal " << result.Status << " on " << Map;
    Err << "; the later steps for this map are skipped.\n";
    Err.flush();
    return false;
}

// What stands at a path, to tell whether a tool wrote it: a file that a tool writes gets a new
// change time (and, written anew, a new inode).
struct FileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{}, Changed{};
};

FileStamp StampOf(const std::string& Path) {
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool WrittenSince(const FileStamp& Before, const std::string& Path) {
    const FileStamp now = StampOf(Path);
    const auto same = [](const timespec& A, const timespec& B) {
        return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
    };
    return now.Exists && (!Before.Exists || now.Device != Before.Device || now.Inode != Before.Inode ||
                          now.Size != Before.Size || !same(now.Modified, Before.Modified) ||
                          !same(now.Changed, Before.Changed));
}

// Takes away a coloured-light file of an earlier build, which the engine would load with the new
// level; false (with a message) when it cannot.
bool RemoveOldLit(const std::string& Path, std::ostream& Out, std::ostream& Err) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(Path, ec))) return true;
    std::filesystem::remove(Path, ec);
    if (ec) {
        Err << "corvale: cannot delete " << Path << ", left by an earlier build: " << ec.message() << "\n";
        return false;
    }
    Out << "\nRemoved " << Path
        << ": it was left by an earlier build, and light wrote none for this level.\n";
    return true;
}

// Moves the level, and the coloured-light file that light wrote beside it in this run, into the
// output directory together; an older coloured-light file that would stand beside the new level
// there is removed, unless the level kept its lighting. False (with a message) when the level is not
// there or the pair could not be delivered; then the output directory keeps its old files and the
// new ones stay here.
bool MoveLevel(const std::string& Level, const std::string& Lit, Lighting Light, const std::string& OutputDir,
               std::ostream& Out, std::ostream& Err) {
    std::error_code ec;
    const bool here = SameDirectory(OutputDir, std::filesystem::current_path(ec).string());
    if (!std::filesystem::is_regular_file(Level, ec)) {
        Err << "corvale: " << Level << " was not written";
        if (!here) Err << "; there is no level to copy to " << OutputDir;
        Err << "\n";
        return false;
    }
    if (here) return Light != Lighting::None || RemoveOldLit(Lit, Out, Err);
    return DeliverLevel(Level, Lit, Light, OutputDir, Out, Err);
}

} // namespace

int RunMaps(const Settings& S, const std::vector<Strings>& Names, std::ostream& Out, std::ostream& Err) {
    std::vector<std::string> failed;
    for (std::size_t k = 0; k < Names.size(); ++k) {
        const MapSettings& m = S.Maps.at(k);
        const std::optional<MapName> map = SplitMapName(Names[k]);
        if (!map) {
            Out.flush();
            StopAtNameWithoutMap(Names[k], m.tog_t);
        }
        const std::string name = Text(map->Name);
        if (const char* kind = NotRegularFile(name)) {
            Out.flush();
            Err << "corvale: " << name << " is " << kind << ", not a map file; nothing is run for it.\n";
            Err.flush();
            failed.push_back(name);
            continue;
        }

        if (m.tog_t) InsertWad(map->Name, m.WadFile, Err);

        const MapCommands lines = BuildCommands(S, k, *map);
        const std::string level = Text(map->LevelFile()), lit = Text(map->Base) + ".lit";
        Out << "\nQbspLine: " << lines.QBspCLine << "\n";
        Out.flush();
        // A level or coloured-light file counts as this run's only when its tool wrote it now: one
        // left by an earlier run must not pass for it.
        const FileStamp levelBefore = StampOf(level);
        bool ok = ToolRan(lines.QBsp, "qbsp", name, Err);
        if (ok && !WrittenSince(levelBefore, level)) {
            Out.flush();
            Err << "corvale: qbsp wrote no level for " << name << "; light and vis are not run on it";
            if (levelBefore.Exists) Err << " (the " << level << " there is from an earlier run)";
            Err << ".\n";
            Err.flush();
            ok = false;
        }
        // qbsp -onlyents keeps the level's lighting: without light, its coloured-light file still fits.
        Lighting lighting = m.tog_f && !m.tog_w ? Lighting::Kept : Lighting::None;
        if (ok && m.tog_w) {
            Out << "\nLightLine: " << lines.LightCLine << "\n";
            Out.flush();
            const FileStamp litBefore = StampOf(lit);
            ok = ToolRan(lines.Light, "light", name, Err);
            if (ok && WrittenSince(litBefore, lit)) lighting = Lighting::New;
        }
        if (ok && m.tog_v) {
            Out << "\nVisLine: " << lines.VisCLine << "\n";
            Out.flush();
            ok = ToolRan(lines.Vis, "vis", name, Err);
        }
        if (!ok) {
            failed.push_back(name);
            continue;
        }

        if (!MoveLevel(level, lit, lighting, Text(S.OutputDir), Out, Err)) failed.push_back(name);

        if (m.tog_x) {
            for (const char* ext : {".h1", ".h2", ".prt", ".pts"})
                DeleteFile(Text(map->Base) + ext, Err);
        }
    }
    if (!failed.empty()) {
        Out.flush();
        Err << "\ncorvale: " << failed.size() << " of " << Names.size() << " maps failed:";
        for (const std::string& name : failed)
            Err << " " << name;
        Err << "\n";
        Err.flush();
    }
    return int(failed.size());
}
