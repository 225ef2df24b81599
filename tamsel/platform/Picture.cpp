/*
 * Keeps two process-wide registries, each a vector that grows in registration order: one of
 * graphic classes by clipboard format, one of file formats by extension. Registering again
 * replaces the matching entry where it stands. Extensions match with any leading point dropped and
 * letters lowered. Lookups return pointers into the vectors, which a later registration that
 * appends can move.
 */
#include "platform/Picture.h"

#include <algorithm>
#include <cctype>

namespace {

// A function-local static is built on its first call, so registrations made from other files'
// static initialisers find it ready whatever the order of initialisation.
std::vector<TPicture::TClipboardFormatEntry>& ClipboardRegistry() {
    static std::vector<TPicture::TClipboardFormatEntry> formats;
    return formats;
}

std::vector<TPicture::TFileFormat>& FileRegistry() {
    static std::vector<TPicture::TFileFormat> formats;
    return formats;
}

// Drops one leading point only and lowers each byte through unsigned char, since tolower of a
// negative char is undefined: ".PNG" gives "png", "..x" gives ".x".
std::string LowerExtension(const std::string& extension) {
    std::string result = !extension.empty() && extension.front() == '.' ? extension.substr(1) : extension;
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

void TPicture::RegisterClipboardFormat(TClipboardFormat AFormat, const TGraphicClass& AGraphicClass) {
    auto& formats = ClipboardRegistry();
    auto it = std::ranges::find(formats, AFormat, &TClipboardFormatEntry::Format);
    if (it != formats.end())
        it->GraphicClass = AGraphicClass;
    else
        formats.push_back({AFormat, AGraphicClass});
}

void TPicture::RegisterFileFormat(const std::string& AExtension, const std::string& ADescription,
                                  const TGraphicClass& AGraphicClass) {
    auto& formats = FileRegistry();
    const std::string extension = LowerExtension(AExtension);
    // Both sides are normalised, so "PNG" replaces an earlier ".png" at its place, and the stored
    // spelling becomes the new one.
    auto it = std::ranges::find_if(
        formats, [&](const TFileFormat& f) { return LowerExtension(f.Extension) == extension; });
    if (it != formats.end())
        *it = {AExtension, ADescription, AGraphicClass};
    else
        formats.push_back({AExtension, ADescription, AGraphicClass});
}

const std::vector<TPicture::TClipboardFormatEntry>& TPicture::ClipboardFormats() {
    return ClipboardRegistry();
}

const std::vector<TPicture::TFileFormat>& TPicture::FileFormats() {
    return FileRegistry();
}

bool TPicture::SupportsClipboardFormat(TClipboardFormat AFormat) {
    return ClipboardFormatClass(AFormat) != nullptr;
}

const TGraphicClass* TPicture::ClipboardFormatClass(TClipboardFormat AFormat) {
    const auto& formats = ClipboardRegistry();
    auto it = std::ranges::find(formats, AFormat, &TClipboardFormatEntry::Format);
    // Null when the format was never registered.
    return it == formats.end() ? nullptr : &it->GraphicClass;
}

const TPicture::TFileFormat* TPicture::FileFormatForExtension(const std::string& AExtension) {
    const auto& formats = FileRegistry();
    const std::string extension = LowerExtension(AExtension);
    auto it = std::ranges::find_if(
        formats, [&](const TFileFormat& f) { return LowerExtension(f.Extension) == extension; });
    return it == formats.end() ? nullptr : &*it;
}
