/*
 * Keeps a reference-counted set of 256 palette entries that reads and writes a raw or a JASC-PAL
 * text form and converts to and from a palette handle. Loading and SetDefaultEntries replace the
 * entries and drop the handle, so the next GetHandle builds one from the new colours. SetHandle
 * and AssignHandleCopy go the other way: they take a handle and read its entries, and FOwnsHandle
 * records whether the handle was given or made here.
 */
#include "library/PaletteUnit.h"

#include "platform/Exceptions.h"

#include <charconv>
#include <cstring>
#include <string>

namespace {

constexpr std::uint16_t kPaletteVersion = 0x300;
constexpr char kJascMagic[8] = {'J', 'A', 'S', 'C', '-', 'P', 'A', 'L'};

// An optional sign and decimal digits whose value fits a signed 32-bit integer.
bool IntegerText(const std::string& token, std::int32_t& value) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') return false;
    }
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

std::array<TPaletteEntry, 256> DefaultEntries() {
    std::array<TPaletteEntry, 256> entries;
    for (int i = 0; i < 256; ++i)
        entries[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                static_cast<std::uint8_t>(i / 2),
                                                static_cast<std::uint8_t>(255 - i), 0};
    return entries;
}

} // namespace

TMy256Palette::TMy256Palette() {
    SetDefaultEntries();
}

TMy256Palette::~TMy256Palette() {
    FreeHandle();
}

void TMy256Palette::Release(TMy256Palette* palette) {
    if (palette == nullptr) return;
    if (--palette->FRefCount == 0) delete palette;
}

void TMy256Palette::SetDefaultEntries() {
    FEntries = DefaultEntries();
    // A handle built from the old entries would no longer match them, so it is let go.
    FreeHandle();
}

void TMy256Palette::LoadFromStream(TStream& stream) {
    // Colours are gathered here and copied into the entries only after every read and check has
    // passed, so a throw leaves the palette unchanged.
    std::array<std::uint8_t, 768> rgb;
    const std::int64_t start = stream.Position();
    char magic[8];
    stream.ReadBuffer(magic, sizeof magic);
    if (std::memcmp(magic, kJascMagic, sizeof magic) == 0) {
        TMyParser parser(stream);
        parser.QuotesEnabled = false;
        parser.GroupsEnabled = false;
        std::string token;
        parser.NextToken(token);
        if (token != "0100")
            throw Exception("TMy256Palette.LoadFromStream error. Excepted : \"0100\" found \"" + token +
                            "\"");
        parser.NextToken(token);
        std::int32_t value = 0;
        if (!IntegerText(token, value) || value != 256)
            throw Exception("TMy256Palette.LoadFromStream error. Excepted : \"256\" found \"" + token + "\"");
        for (std::uint8_t& component : rgb) {
            parser.NextToken(token);
            if (!IntegerText(token, value))
                throw Exception("TMy256Palette.LoadFromStream error. Excepted number found \"" + token +
                                "\"");
            // Once tokens run out they come back as the empty text, which fails IntegerText; a
            // number outside 0..255, such as 300, makes RangeCast throw.
            component = RangeCast<std::uint8_t>(value);
        }
    } else {
        // Without the magic, the 8 bytes already read are the first colours of the raw form, so
        // reading starts over from them.
        stream.SetPosition(start);
        TMyReader reader(stream, 4096);
        for (std::uint8_t& component : rgb)
            component = reader.ReadByte();
    }
    for (std::size_t i = 0; i < 256; ++i) {
        FEntries[i].peRed = rgb[i * 3];
        FEntries[i].peGreen = rgb[i * 3 + 1];
        FEntries[i].peBlue = rgb[i * 3 + 2];
    }
    FreeHandle();
}

void TMy256Palette::SaveToStream(TStream& stream) {
    TMyWriter writer(stream, 4096);
    Save(writer);
    writer.FlushBuffer();
}

void TMy256Palette::Save(TMyWriter& writer) {
    if (SaveFormat == sfAscii) {
        writer.WriteChars("JASC-PAL\r\n0100\r\n256\r\n");
        for (const TPaletteEntry& e : FEntries)
            writer.WriteChars(std::to_string(e.peRed) + ' ' + std::to_string(e.peGreen) + ' ' +
                              std::to_string(e.peBlue) + "\r\n");
    } else if (SaveFormat == sfRaw) {
        for (const TPaletteEntry& e : FEntries) {
            writer.WriteByte(e.peRed);
            writer.WriteByte(e.peGreen);
            writer.WriteByte(e.peBlue);
        }
    } else {
        throw Exception("TMy256Palette.Save error : unknown save format");
    }
}

void TMy256Palette::RebuildHandle() {
    FreeHandle();
    FHandle = CreateHPalette();
    FOwnsHandle = true;
}

HPALETTE TMy256Palette::CreateHPalette() const {
    return CreatePalette(kPaletteVersion, FEntries);
}

void TMy256Palette::FreeHandle() {
    // A foreign handle stays its giver's; an own one goes with the last holder of the palette object.
    FHandle.reset();
}

void TMy256Palette::SetHandle(const HPALETTE& foreign) {
    // Returns at once for the handle already held, leaving the entries and ownership as they are.
    if (foreign == FHandle) return;
    FreeHandle();
    FHandle = foreign;
    FOwnsHandle = false;
    // Runs after the handle is stored, so when it throws the handle is kept with the old entries.
    ConvertHPaletteToEntries();
}

void TMy256Palette::ConvertHPaletteToEntries() {
    if (!FHandle) {
        FEntries = DefaultEntries();
        return;
    }
    std::array<TPaletteEntry, 256> read;
    // Reads into a local array, so a short palette throws with the entries unchanged;
    // GetPaletteEntries returns how many entries it copied.
    if (GetPaletteEntries(FHandle, 0, read.size(), read.data()) != read.size())
        throw Exception(
            "TMy256Palette.ConvertHPaletteToEntries error : Palette contains less then 256 colors");
    FEntries = read;
}

HPALETTE TMy256Palette::CopyPalette(const HPALETTE& palette) {
    if (!palette) return nullptr;
    // No count means the handle is no palette. A count of 0 gives null; otherwise every entry,
    // even past 256, goes into the copy.
    const std::optional<std::size_t> count = GetPaletteEntryCount(palette);
    if (!count) throw Exception("TMy256Palette.CopyPalette error : Source not valid Palette handle");
    if (*count == 0) return nullptr;
    std::vector<TPaletteEntry> entries(*count);
    GetPaletteEntries(palette, 0, entries.size(), entries.data());
    return CreatePalette(kPaletteVersion, entries);
}

void TMy256Palette::AssignHandleCopy(const HPALETTE& foreign) {
    FreeHandle();
    FHandle = CopyPalette(foreign);
    // The copy is new, so it is the palette's own; a null source leaves no handle and the default
    // entries.
    FOwnsHandle = true;
    ConvertHPaletteToEntries();
}
