// corvale.cfg as it may come from outside: every lookup and the start-up read must cope with it.
#include "Config.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string Folder;

void RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
}

// The file each input is written to, in a folder of its own that goes at exit.
const std::string& InputPath() {
    static const std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvale-fuzz-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        Folder = tmpl;
        std::atexit(RemoveFolder);
        return tmpl + "/corvale.cfg";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    std::ofstream(InputPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
    const ConfigFile cfg(InputPath());
    Settings s(2);
    const ConfigGaps gaps = cfg.Load(s, 1);
    // Each of the 27 keys is read once, so it is named once at the most.
    if (gaps.Missing.size() + gaps.NotNumbers.size() > 27) std::abort();
    cfg.Restore(s, 0);
    cfg.GetValue("tog_a");
    cfg.GetInt("level");
    cfg.GetString("wad_file");
    ConfigText(s, 1);
    return 0;
}
