// The wad-line rewrite over a map as it may come from outside: nothing but the worldspawn's wad lines
// may change, each into the line naming the new wad, ended as the file's first line is.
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
    std::string wad = nul == std::string::npos ? "/q/gfx/base.wad" : input.substr(nul + 1);
    // A wad path never holds a line end: it is one typed word or one line of corvale.cfg.
    std::erase(wad, '\n');
    const std::string rewritten = ReplaceWadLines(map, Strings(wad.c_str()));
    const std::string name = wad.c_str();

    const std::size_t firstEnd = map.find('\n');
    const bool crlf = firstEnd != std::string::npos && firstEnd > 0 && map[firstEnd - 1] == '\r';
    const std::string wadLine = "  \"wad\" \"" + name + "\"" + (crlf ? "\r" : "");
    std::size_t in = 0, out = 0;
    while (in < map.size()) {
        const Line was = LineAt(map, in);
        Require(out < rewritten.size());
        const Line now = LineAt(rewritten, out);
        Require(now.Ended);
        // A last line without its end gets the file's.
        const std::string_view kept = !was.Ended && crlf && now.Text.ends_with('\r')
                                          ? now.Text.substr(0, now.Text.size() - 1)
                                          : now.Text;
        if (kept != was.Text) Require(IsWadLine(was.Text) && now.Text == wadLine);
    }
    Require(out == rewritten.size());
    return 0;
}
