/*
 * Keeps a program-wide table of registered clipboard format names and an in-memory clipboard. A
 * registered id is 0xC000 plus the name's place in the table, so an id never changes once given. A
 * name is found again in any letter case. TClipboard::Assign gets the format, block and palette
 * from the graphic before it touches the clipboard.
 */
#include "platform/Clipboard.h"

#include "platform/Graphic.h"

#include <cctype>

namespace {

constexpr TClipboardFormat kFirstRegisteredFormat = 0xC000;

std::vector<std::string>& FormatNames() {
    // Names live for the whole program in the order they were registered; none is ever removed.
    static std::vector<std::string> names;
    return names;
}

bool SameName(const std::string& a, const std::string& b) {
    // Compares byte by byte after the C library's tolower; texts of different lengths never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

TClipboardFormat RegisterClipboardFormat(const std::string& Name) {
    if (Name.empty()) return 0;
    auto& names = FormatNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], Name)) return static_cast<TClipboardFormat>(kFirstRegisteredFormat + i);
    // Ids must fit the 16-bit format type, so the table holds at most 0x4000 names; after that a
    // new name gets 0.
    if (names.size() >= 0x10000u - kFirstRegisteredFormat) return 0;
    names.push_back(Name);
    return static_cast<TClipboardFormat>(kFirstRegisteredFormat + names.size() - 1);
}

std::string GetClipboardFormatName(TClipboardFormat Format) {
    const auto& names = FormatNames();
    // Ids below 0xC000, or past the last registered name, have no name.
    if (Format < kFirstRegisteredFormat ||
        static_cast<std::size_t>(Format - kFirstRegisteredFormat) >= names.size())
        return {};
    return names[Format - kFirstRegisteredFormat];
}

void TClipboard::Assign(TGraphic& Graphic) {
    TClipboardFormat format = 0;
    TClipboardData data;
    TClipboardPalette palette{};
    // The graphic fills these in first, so if it throws, the clipboard keeps what it held.
    Graphic.SaveToClipboardFormat(format, data, palette);
    Clear();
    SetAsHandle(format, std::move(data));
    // Only a palette the graphic actually gave is put on the clipboard.
    if (palette) SetPalette(std::move(palette));
}

void TMemoryClipboard::Clear() {
    FData.clear();
    FPalette = {};
}

bool TMemoryClipboard::HasFormat(TClipboardFormat Format) {
    return FData.contains(Format);
}

TClipboardData TMemoryClipboard::GetAsHandle(TClipboardFormat Format) {
    auto it = FData.find(Format);
    return it == FData.end() ? TClipboardData() : it->second;
}

void TMemoryClipboard::SetAsHandle(TClipboardFormat Format, TClipboardData Data) {
    // A second block for the same format replaces the first.
    FData[Format] = std::move(Data);
}

TClipboardPalette TMemoryClipboard::GetPalette() {
    return FPalette;
}

void TMemoryClipboard::SetPalette(TClipboardPalette Palette) {
    FPalette = std::move(Palette);
}
