// Until the texture tool's window exists, the program lists what the model layer reads: the items of
// WAD2 libraries and BSP levels, and the messages it would show.
#include "library/LibBspFileUnit.h"
#include "library/LibFileUnit.h"
#include "library/LibWadFileUnit.h"
#include "platform/Exceptions.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const char* TypeName(std::int32_t entryType) {
    switch (entryType) {
    case etConsolePicture: return "console picture";
    case etFlatSizeGraphic: return "picture";
    case etMipMap: return "mip texture";
    case etPalette: return "palette";
    default: return "unknown";
    }
}

std::unique_ptr<TLibFile> LibraryFor(const std::string& fileName) {
    std::string ext = std::filesystem::path(fileName).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".wad") return std::make_unique<TQuickWadFile>();
    if (ext == ".bsp") return std::make_unique<TQuickBspFile>();
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::printf("Tamsel Texture Editor: the window is not built yet; this build lists the items of WAD2 "
                "libraries (.wad) and BSP levels (.bsp).\n");
    if (argc < 2) {
        std::fprintf(stderr, "usage: tamsel FILE.wad|FILE.bsp ...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string fileName = argv[i];
        std::unique_ptr<TLibFile> library = LibraryFor(fileName);
        if (!library) {
            std::fprintf(stderr, "%s: not a .wad or .bsp file\n", fileName.c_str());
            status = 1;
            continue;
        }
        try {
            library->LoadFromFile(fileName);
            std::unique_ptr<TLibFileEntryInfoList> entries = library->GetEntryInfoList();
            std::printf("\n%s: %zu items\n", fileName.c_str(), entries->Count());
            for (std::size_t k = 0; k < entries->Count(); ++k) {
                const TLibFileEntryInfo& entry = *(*entries)[k];
                std::printf("  %-16s %-16s %10d\n", entry.Id.c_str(), TypeName(entry.EntryType), entry.Size);
            }
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %s\n", fileName.c_str(), e.what());
            status = 1;
        }
    }
    return status;
}
