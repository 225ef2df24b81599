// The wad-line rewrite over a map as it may come from outside: every wad line of the worldspawn
// becomes the line naming the new wad, ended as the file's first line is, and no other line changes.
#include "MapRun.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Line {
    std::string_view Text; // without its line feed
    bool Ended = false;
};

// The line that starts at At, and where the next one starts.
Line LineAt(std::string_view Text, std::size_t& At) {
    const std::size_t end = Text.find('\n', At);
    Line l{Text.substr(At, end == std::string_view::npos ? std::string_view::npos : end - At),
           end != std::string_view::npos};
    At = l.Ended ? end + 1 : Text.size();
    return l;
}

void Require(bool Holds) {
    if (!Holds) std::abort();
}

} // namespace

// The map text; after a NUL byte (which no map holds), the wad path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string input(reinterpret_cast<const char*>(Data), Size);
    const std::size_t nul = input.find('\0');
    const std::string map = input.substr(0, nul);
    const std::string name = nul == std::string::npos ? "/q/gfx/base.wad" : input.substr(nul + 1).c_str();
    const Strings wad(name.c_str());
    // Such a path is refused before any rewrite.
    if (!WadPathFault(wad).empty()) return 0;
    const std::string rewritten = ReplaceWadLines(map, wad);

    const std::size_t firstEnd = map.find('\n');
    const bool crlf = firstEnd != std::string::npos && firstEnd > 0 && map[firstEnd - 1] == '\r';
    const std::string wadLine = "  \"wad\" \"" + name + "\"" + (crlf ? "\r" : "");
    // The worldspawn is the first entity: its key lines stand right inside its braces, its brushes
    // in braces of their own.
    int depth = 0;
    bool pastWorldspawn = false;
    std::size_t in = 0, out = 0;
    while (in < map.size()) {
        const Line was = LineAt(map, in);
        Require(out < rewritten.size());
        const Line now = LineAt(rewritten, out);
        Require(now.Ended);
        if (!pastWorldspawn && depth == 1 && IsWadLine(was.Text)) {
            Require(now.Text == wadLine);
        } else {
            // A last line without its end gets the file's.
            const std::string_view kept = !was.Ended && crlf && now.Text.ends_with('\r')
                                              ? now.Text.substr(0, now.Text.size() - 1)
                                              : now.Text;
            Require(kept == was.Text);
        }
        const std::size_t lead = was.Text.find_first_not_of(" \t");
        if (lead != std::string_view::npos && was.Text[lead] == '{') {
            ++depth;
        } else if (lead != std::string_view::npos && was.Text[lead] == '}' && depth > 0) {
            pastWorldspawn = pastWorldspawn || --depth == 0;
        }
    }
    Require(out == rewritten.size());
    return 0;
}
