/*
 * Tests of TMy256Palette: reading and writing its 256 entries as 768 raw bytes or as JASC-PAL
 * text, the palette handle it builds from its entries or takes from outside, its reference count,
 * and the nearest-colour lookup of a handle. Helpers turn palettes into flat red, green and blue
 * arrays, make seeded random colours and compose text files, so each load or save is compared with
 * bytes known in advance. The lookup tests hold every answer against PlainScan, a brute-force
 * search, over many palettes and colours and over each processor path this machine has. Errors are
 * compared by their full message text.
 */
#include "library/PaletteUnit.h"

#include "platform/Exceptions.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using TRgb = std::array<std::uint8_t, 768>;

// The string's bytes go in with no terminator, so the loader sees exactly text.size() bytes.
TMemoryStream StreamOf(const std::string& text) {
    return TMemoryStream({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Saves into a fresh memory stream and returns every written byte as a string, so raw zero bytes
// survive.
std::string Saved(TMy256Palette& palette) {
    TMemoryStream out;
    palette.SaveToStream(out);
    return {out.Bytes().begin(), out.Bytes().end()};
}

// Entry i lands at 3i, 3i + 1 and 3i + 2 as red, green and blue, the layout of the raw form; flags
// are left out.
TRgb RgbOf(const TMy256Palette& palette) {
    TRgb rgb;
    for (std::size_t i = 0; i < 256; ++i) {
        rgb[i * 3] = palette.Entries()[i].peRed;
        rgb[i * 3 + 1] = palette.Entries()[i].peGreen;
        rgb[i * 3 + 2] = palette.Entries()[i].peBlue;
    }
    return rgb;
}

// Each byte is the low 8 bits of one draw from a generator seeded by the caller, so a seed always
// gives the same 768 bytes.
TRgb RandomRgb(unsigned seed) {
    std::mt19937 rng(seed);
    TRgb rgb;
    for (auto& v : rgb)
        v = static_cast<std::uint8_t>(rng());
    return rgb;
}

// An ASCII palette text of the given values, laid out by the caller's separator choice.
std::string Jasc(const std::vector<std::string>& values,
                 const std::string& header = "JASC-PAL\r\n0100\r\n256\r\n",
                 const std::string& separator = " ") {
    // Every value, the last included, is followed by the separator, so the text ends in one.
    std::string text = header;
    for (const std::string& v : values)
        text += v + separator;
    return text;
}

std::vector<std::string> ValuesOf(const TRgb& rgb) {
    std::vector<std::string> values;
    for (const std::uint8_t v : rgb)
        values.push_back(std::to_string(v));
    return values;
}

// Splits on CRLF only; a piece after the last CRLF is kept when not empty, so "a\r\nb\r\n" gives
// two lines while a text without a closing CRLF keeps its tail.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start != text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Entry i is (255 − i, i, 7) with the given flags, so entry 0 is (255, 0, 7); a count below 256
// makes a short palette.
HPALETTE HandleOf(std::size_t count, std::uint8_t flags = 0) {
    std::vector<TPaletteEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i)
        entries[i] = {static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i), 7, flags};
    return CreatePalette(0x300, entries);
}

TEST(Palette, NewPaletteSavesTheDefaultEntriesInBothForms) {
    TMy256Palette palette;
    const std::vector<std::string> lines = Lines(Saved(palette));
    // Three header lines and one line per entry make 259.
    ASSERT_EQ(lines.size(), 259u);
    EXPECT_EQ(lines[0], "JASC-PAL");
    EXPECT_EQ(lines[1], "0100");
    EXPECT_EQ(lines[2], "256");
    // The checked lines fit entry i being red i, green i / 2 and blue 255 − i: entry 128 gives 128
    // 64 127.
    EXPECT_EQ(lines[3], "0 0 255");
    EXPECT_EQ(lines[3 + 128], "128 64 127");
    EXPECT_EQ(lines[258], "255 127 0");
    // The text ends in CRLF after the last entry, so Lines left no tail.
    EXPECT_EQ(Saved(palette).substr(Saved(palette).size() - 2), "\r\n");

    palette.SaveFormat = TMy256Palette::sfRaw;
    const std::string raw = Saved(palette);
    ASSERT_EQ(raw.size(), 768u);
    // Raw bytes start with entry 0's 0 0 255 and end with entry 255's 255 127 0.
    EXPECT_EQ(raw.substr(0, 3), std::string("\0\0\xff", 3));
    EXPECT_EQ(raw.substr(765), std::string("\xff\x7f\0", 3));
}

TEST(Palette, BothFormsRoundTrip) {
    for (const std::uint8_t format : {TMy256Palette::sfAscii, TMy256Palette::sfRaw}) {
        SCOPED_TRACE(int{format});
        // A seed per format, so the two rounds use different colours.
        const TRgb rgb = RandomRgb(format + 1u);
        TMy256Palette source;
        TMemoryStream raw({rgb.data(), rgb.size()});
        // The random colours go in through the raw form, then come back after a save and load in
        // the format under test.
        source.LoadFromStream(raw);
        source.SaveFormat = format;
        TMemoryStream saved = StreamOf(Saved(source));
        TMy256Palette loaded;
        loaded.LoadFromStream(saved);
        EXPECT_EQ(RgbOf(loaded), rgb);
    }
}

TEST(Palette, LoadAcceptsAnySeparatorsAndSignedValues) {
    const TRgb rgb = RandomRgb(3);
    std::vector<std::string> values = ValuesOf(rgb);
    // A plus sign and leading zeros must still read as the same numbers.
    values[0] = "+" + values[0];
    values[1] = "00" + values[1];
    // Newlines alone, commas and tabs, and runs of spaces and CRLFs all separate fields; the
    // second header has nothing between the magic and the version, so the 8 magic bytes are taken
    // as they stand, and the third gives the count as +256.
    const std::string texts[] = {
        Jasc(values, "JASC-PAL\n0100\n256\n", "\n"),
        Jasc(values, "JASC-PAL0100,256;", ",\t"),
        Jasc(values, "JASC-PAL 0100 +256 ", " \r\n\r\n"),
    };
    for (const std::string& text : texts) {
        TMemoryStream stream = StreamOf(text);
        TMy256Palette palette;
        palette.LoadFromStream(stream);
        EXPECT_EQ(RgbOf(palette), rgb);
    }
}

TEST(Palette, FailedLoadsChangeNothing) {
    const std::vector<std::string> good = ValuesOf(RandomRgb(4));
    // Value 4 is entry 1's green; each copy spoils only that one value.
    std::vector<std::string> word = good, big = good, negative = good, overlong = good;
    word[4] = "red";
    big[4] = "300";
    negative[4] = "-1";
    overlong[4] = "99999999999";
    // 700 values stop the text after entry 233's red, since 700 = 3 × 233 + 1.
    const std::vector<std::string> short700(good.begin(), good.begin() + 700);
    // Text that does not begin with the exact magic, lowercase included, is read as raw bytes, so
    // a short one is a read error; a number too long to parse counts as not a number, while 300
    // and −1 parse and then fail the byte range.
    const struct {
        const char* Name;
        std::string Text, Error;
    } cases[] = {
        {"RawOneByteShort", std::string(767, '\x10'), "Stream read error"},
        {"ShorterThanMagic", "JASC-PA", "Stream read error"},
        {"Version", Jasc(good, "JASC-PAL\r\n0101\r\n256\r\n"),
         "TMy256Palette.LoadFromStream error. Excepted : \"0100\" found \"0101\""},
        {"Count", Jasc(good, "JASC-PAL\r\n0100\r\n255\r\n"),
         "TMy256Palette.LoadFromStream error. Excepted : \"256\" found \"255\""},
        {"CountNotNumber", Jasc(good, "JASC-PAL\r\n0100\r\n2x6\r\n"),
         "TMy256Palette.LoadFromStream error. Excepted : \"256\" found \"2x6\""},
        {"Word", Jasc(word), "TMy256Palette.LoadFromStream error. Excepted number found \"red\""},
        {"EndsAfter700", Jasc(short700), "TMy256Palette.LoadFromStream error. Excepted number found \"\""},
        {"Overlong", Jasc(overlong),
         "TMy256Palette.LoadFromStream error. Excepted number found \"99999999999\""},
        {"Above255", Jasc(big), "Range check error"},
        {"Negative", Jasc(negative), "Range check error"},
        {"MagicIsCaseSensitiveSoRawIsShort", "jasc-pal\r\n0100", "Stream read error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMy256Palette palette;
        // The default entries and a built handle are taken first, so the checks below see whether
        // a failed load touched either.
        const TRgb before = RgbOf(palette);
        palette.GetHandle();
        TMemoryStream stream = StreamOf(c.Text);
        EXPECT_EQ(MESSAGE_OF(palette.LoadFromStream(stream)), c.Error);
        EXPECT_EQ(RgbOf(palette), before);
        // A failed load keeps the handle, whereas a successful one drops it.
        EXPECT_NE(palette.Handle(), nullptr);
    }
}

// A palette file that is cut short says which file and why; the texts of the ASCII form's checks stay as
// they are.
TEST(Palette, FailedFileLoadsNameTheFile) {
    TTempDir dir;
    // An empty file and one without a palette header both run out before 768 raw bytes, and that
    // read error gains the path; a version error in the text form keeps its text without one.
    const struct {
        const char* Name;
        std::string Text, Error;
    } cases[] = {
        {"Empty", "", "Stream read error : # : unexpected end of file"},
        {"NoPalette", "PK\x03\x04 a zip archive", "Stream read error : # : unexpected end of file"},
        {"Version", Jasc(ValuesOf(RandomRgb(4)), "JASC-PAL\r\n0101\r\n256\r\n"),
         "TMy256Palette.LoadFromStream error. Excepted : \"0100\" found \"0101\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File(std::string(c.Name) + ".lmp");
        WriteFileBytes(path, c.Text);
        std::string error = c.Error;
        // '#' in an expected message stands for the file's path, known only once the temporary
        // directory exists.
        if (const std::size_t mark = error.find('#'); mark != std::string::npos) error.replace(mark, 1, path);
        TMy256Palette palette;
        EXPECT_EQ(MESSAGE_OF(palette.LoadFromFile(path)), error);
    }
}

TEST(Palette, RawLoadStopsAfter768BytesAndKeepsFlagsAndSaveFormat) {
    TMy256Palette palette;
    // A foreign handle whose entries carry flag 4, with the raw save format chosen.
    palette.SetHandle(HandleOf(256, 4));
    palette.SaveFormat = TMy256Palette::sfRaw;
    std::string text = Jasc(ValuesOf(RandomRgb(5)));
    TMemoryStream ascii = StreamOf(text);
    // The text is recognised by its magic whatever SaveFormat holds, and the load drops the
    // handle.
    palette.LoadFromStream(ascii);
    EXPECT_EQ(palette.Handle(), nullptr);
    // Only the colours come from the file: entry flags stay 4 and show as GetColor's top byte, and
    // the raw save format still writes 768 bytes.
    EXPECT_EQ(palette.Entries()[9].peFlags, 4);
    EXPECT_EQ(palette.GetColor(9) >> 24, 4u);
    EXPECT_EQ(Saved(palette).size(), 768u);

    std::string raw(800, '\x01');
    TMemoryStream stream = StreamOf(raw);
    palette.LoadFromStream(stream);
    // Raw loading reads exactly 768 bytes and leaves the rest of a longer stream unread.
    EXPECT_EQ(stream.Position(), 768);
}

TEST(Palette, UnknownSaveFormatWritesNothing) {
    TMy256Palette palette;
    // Only the two known formats are written; format 2 throws before any byte goes out.
    palette.SaveFormat = 2;
    TMemoryStream out;
    EXPECT_EQ(MESSAGE_OF(palette.SaveToStream(out)), "TMy256Palette.Save error : unknown save format");
    EXPECT_EQ(out.Size(), 0);
}

TEST(Palette, HandleFollowsTheEntries) {
    TMy256Palette palette;
    // The handle is built on first request from the entries, with 256 entries and version 0x300,
    // and later requests return that same handle.
    const HPALETTE first = palette.GetHandle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Count(), 256u);
    EXPECT_EQ(first->Version(), 0x300);
    EXPECT_EQ(first->Entries()[128], (TPaletteEntry{128, 64, 127, 0}));
    EXPECT_EQ(palette.GetHandle(), first);

    const TRgb rgb = RandomRgb(6);
    TMemoryStream raw({rgb.data(), rgb.size()});
    // A load discards the built handle; the next GetHandle builds one from the loaded entries, and
    // the palette owns it.
    palette.LoadFromStream(raw);
    EXPECT_EQ(palette.Handle(), nullptr);
    EXPECT_EQ(palette.GetHandle()->Entries()[1], (TPaletteEntry{rgb[3], rgb[4], rgb[5], 0}));
    EXPECT_TRUE(palette.OwnsHandle());

    // CopyHandle makes a separate handle with the same entries; copying a null palette handle
    // gives null.
    const HPALETTE copy = palette.CopyHandle();
    EXPECT_NE(copy, palette.GetHandle());
    EXPECT_TRUE(
        std::equal(copy->Entries().begin(), copy->Entries().end(), palette.GetHandle()->Entries().begin()));
    EXPECT_EQ(TMy256Palette::CopyPalette(nullptr), nullptr);
}

TEST(Palette, ForeignAndCopiedHandles) {
    TMy256Palette palette;
    const HPALETTE foreign = HandleOf(256, 4);
    // A handle set from outside is not owned, and the entries are read from it, flags included.
    palette.SetHandle(foreign);
    EXPECT_EQ(palette.Handle(), foreign);
    EXPECT_FALSE(palette.OwnsHandle());
    EXPECT_EQ(palette.Entries()[0], (TPaletteEntry{255, 0, 7, 4}));
    // GetColor puts red in the low byte, then green, blue and the flags on top: (255, 0, 7, 4) is
    // 0x040700FF; the quad holds blue, green, red and the flags in that order.
    EXPECT_EQ(palette.GetColor(0), 0x040700FFu);
    EXPECT_EQ(palette.GetRGBQuad(0), (TRGBQuad{7, 0, 255, 4}));

    TMy256Palette other;
    const HPALETTE small = HandleOf(16);
    const TRgb before = RgbOf(other);
    const std::string lessThan =
        "TMy256Palette.ConvertHPaletteToEntries error : Palette contains less then 256 colors";
    // A 16-entry handle is refused by message but still held, and setting the handle already held
    // does nothing, so no second error.
    EXPECT_EQ(MESSAGE_OF(other.SetHandle(small)), lessThan);
    EXPECT_EQ(other.Handle(), small);
    EXPECT_EQ(MESSAGE_OF(other.SetHandle(small)), ""); // the handle it holds: nothing happens

    // Copying it fails the same way yet leaves an owned 16-entry copy while the entries stay the
    // defaults; the nearest-index search then goes by the handle, whose entry 0 is exactly (255,
    // 0, 7), not by the default entries.
    EXPECT_EQ(MESSAGE_OF(other.AssignHandleCopy(small)), lessThan);
    ASSERT_NE(other.Handle(), nullptr);
    EXPECT_NE(other.Handle(), small);
    EXPECT_EQ(other.Handle()->Count(), 16u);
    EXPECT_TRUE(other.OwnsHandle());
    EXPECT_EQ(RgbOf(other), before);
    EXPECT_EQ(other.NearestIndex(RGB(255, 0, 7)), 0);

    // Copying a null handle leaves none, and entry 0 reads as the default (0, 0, 255) again rather
    // than the foreign handle's.
    palette.AssignHandleCopy(nullptr);
    EXPECT_EQ(palette.Handle(), nullptr);
    EXPECT_EQ(palette.Entries()[0], (TPaletteEntry{0, 0, 255, 0}));
}

TEST(Palette, SharedByReferenceCount) {
    // Releasing null is accepted and does nothing.
    TMy256Palette::Release(nullptr);
    auto* palette = new TMy256Palette();
    // A new palette starts at a count of 1; AddRef and Release move it by one each.
    EXPECT_EQ(palette->RefCount(), 1);
    TMy256Palette::AddRef(palette);
    TMy256Palette::Release(palette);
    EXPECT_EQ(palette->RefCount(), 1);
    {
        // Each TPaletteRef, copies included, adds one reference and gives it back when it goes out
        // of scope: 1 + 2 = 3 inside, 1 after.
        TPaletteRef holder(palette);
        TPaletteRef second = holder;
        EXPECT_EQ(palette->RefCount(), 3);
    }
    EXPECT_EQ(palette->RefCount(), 1);
    TMy256Palette::Release(palette); // the last: leak checkers see whether it went

    // Create hands back a palette held only by the new ref.
    TPaletteRef created = TPaletteRef::Create();
    EXPECT_EQ(created->RefCount(), 1);
}

// Squared distance over red, green and blue; the strict comparison keeps the lowest index among
// equals, and an empty list gives 0. The start of 1 << 30 is above the largest distance, 3 × 255²
// = 195075, so entry 0 is always taken first.
std::uint32_t PlainScan(std::span<const TPaletteEntry> entries, TColor c) {
    std::uint32_t best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int dr = entries[i].peRed - GetRValue(c), dg = entries[i].peGreen - GetGValue(c),
                  db = entries[i].peBlue - GetBValue(c);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<std::uint32_t>(i);
        }
    }
    return best;
}

// 256 entries with flags 0, from RgbOf's layout.
std::vector<TPaletteEntry> EntriesOf(const TRgb& rgb) {
    std::vector<TPaletteEntry> entries;
    for (std::size_t i = 0; i < 256; ++i)
        entries.push_back({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 0});
    return entries;
}

struct TPaletteCase {
    const char* Name;
    std::vector<TPaletteEntry> Entries;
};

// Palettes that make the lookup's lists short, long, tied and crowded.
std::vector<TPaletteCase> PaletteCases() {
    std::vector<TPaletteCase> cases;
    TMy256Palette defaults;
    cases.push_back({"Default", EntriesOf(RgbOf(defaults))});
    cases.push_back({"Random", EntriesOf(RandomRgb(11))});
    // Masking each component with 0xC0 leaves four levels, 0, 64, 128 and 192, so 256 entries
    // share at most 64 colours and ties are many.
    TRgb ties = RandomRgb(12);
    for (auto& v : ties)
        v = static_cast<std::uint8_t>(v & 0xC0); // many equal entries
    cases.push_back({"ManyDuplicates", EntriesOf(ties)});
    TRgb grey{};
    // Value i belongs to entry i / 3 and is that index with its low four bits cleared: 16 greys
    // from 0 to 240, each held by 16 entries.
    for (std::size_t i = 0; i < 768; ++i)
        grey[i] = static_cast<std::uint8_t>((i / 3) & 0xF0);
    cases.push_back({"GreyRamp", EntriesOf(grey)});
    TRgb clustered = RandomRgb(13); // crowded lists: entries packed near one colour
    // Every component falls between 120 and 135.
    for (auto& v : clustered)
        v = static_cast<std::uint8_t>(120 + v % 16);
    cases.push_back({"Clustered", EntriesOf(clustered)});
    cases.push_back({"AllBlack", EntriesOf(TRgb{})});
    // The first two entries are equal, so a colour nearest them must give 0.
    cases.push_back({"Three", {{10, 200, 30, 0}, {10, 200, 30, 0}, {250, 5, 5, 0}}});
    // 512 entries, more than a 256-entry palette holds.
    std::vector<TPaletteEntry> large = EntriesOf(RandomRgb(14));
    for (const TPaletteEntry& e : EntriesOf(RandomRgb(15)))
        large.push_back(e);
    cases.push_back({"MoreThan256", large});
    // The game palette joins only when its sample file is found; otherwise its absence is printed
    // and the other cases still run.
    if (const std::string lmp = FixturePath("librequake/palette.lmp"); !lmp.empty()) {
        TMy256Palette game;
        game.LoadFromFile(lmp);
        cases.push_back({"GamePalette", EntriesOf(RgbOf(game))});
    } else {
        std::printf(
            "sample file librequake/palette.lmp is absent from %s: the game palette case is not run\n",
            TAMSEL_FIXTURES_DIR);
    }
    return cases;
}

// Random colours, and colours on both sides of cell edges.
std::vector<TColor> SampleColors() {
    std::mt19937 rng(99);
    std::vector<TColor> colors;
    // 20000 random colours in the low 24 bits.
    for (int i = 0; i < 20000; ++i)
        colors.push_back(rng() & 0xFFFFFF);
    // 18 steps of 15 from 0 to 255 on each axis, each with 0, 3 or 4 OR-ed into all three
    // components: 18³ × 3 = 17496 more colours.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
                for (const int edge : {0, 3, 4})
                    colors.push_back(RGB(static_cast<std::uint8_t>(r | edge),
                                         static_cast<std::uint8_t>(g | edge),
                                         static_cast<std::uint8_t>(b | edge)));
    return colors;
}

// The lookup structure must give exactly what a plain scan gives, ties to the lowest index included.
TEST(Palette, NearestIndexEqualsAPlainScan) {
    const std::vector<TColor> colors = SampleColors();
    for (const TPaletteCase& c : PaletteCases()) {
        SCOPED_TRACE(c.Name);
        const HPALETTE handle = CreatePalette(0x300, c.Entries);
        std::size_t mismatches = 0;
        // The 0xAB top byte must be ignored: the answer is compared with a scan of the plain
        // colour, over every case including the 512-entry one.
        for (const TColor color : colors)
            if (GetNearestPaletteIndex(handle, color | 0xAB000000) != PlainScan(c.Entries, color))
                ++mismatches;
        EXPECT_EQ(mismatches, 0u);
    }

    TMy256Palette palette;                              // through the palette: its handle follows a load
    // Default entries 2 (2, 1, 253) and 3 (3, 1, 252) are both at squared distance 1, so the lower
    // index must win.
    EXPECT_EQ(palette.NearestIndex(RGB(2, 1, 252)), 2); // entries 2 and 3 equally near
    const TRgb rgb = RandomRgb(16);
    TMemoryStream raw({rgb.data(), rgb.size()});
    // After a load the palette's lookup must follow the new entries, checked against a scan of
    // them.
    palette.LoadFromStream(raw);
    std::mt19937 rng(100);
    for (int i = 0; i < 1000; ++i) {
        const TColor color = rng() & 0xFFFFFF;
        ASSERT_EQ(palette.NearestIndex(color), PlainScan(EntriesOf(rgb), color));
    }
}

// Names each path in test names and skip messages; the fallback shows only for a value outside the
// three.
const char* PathName(TNearestPath path) {
    switch (path) {
    case TNearestPath::Portable: return "Portable";
    case TNearestPath::Avx2: return "Avx2";
    case TNearestPath::Avx512: return "Avx512";
    }
    return "?";
}

// Why the path cannot run here, or nothing when it can.
std::string AbsenceOf(TNearestPath path) {
    // Empty when the path can run; otherwise the reason, from the build first and then the
    // processor.
    if (TLogicalPalette::PathPresent(path)) return {};
    if (!KIT_WIDE_VECTORS) return "this build has no such path (only x86-64 builds by GCC or clang do)";
    return std::string("this processor lacks ") +
           (path == TNearestPath::Avx2 ? "AVX2" : "AVX-512 F, BW or VL");
}

} // namespace

// ctest names each path's test by this, with the reason when it is skipped here
void PrintTo(TNearestPath path, std::ostream* out) {
    *out << PathName(path);
    if (const std::string absent = AbsenceOf(path); !absent.empty()) *out << ", skipped: " << absent;
}

namespace {

class NearestIndicesByPath : public testing::TestWithParam<TNearestPath> {};

// The call for many colours at once has a path for each kind of processor: each one the processor here has
// must give what a plain scan gives.
TEST_P(NearestIndicesByPath, EqualAPlainScan) {
    const TNearestPath path = GetParam();
    // A path this build or processor cannot run is skipped with its reason rather than failed.
    if (const std::string absent = AbsenceOf(path); !absent.empty()) GTEST_SKIP() << absent;
    const std::vector<TColor> colors = SampleColors();
    std::vector<TColor> marked = colors; // the highest byte is ignored
    for (TColor& color : marked)
        color |= 0xAB000000;
    // Counts answers that differ from the scan; the scan gets the unmarked colour even where the
    // path was asked the marked one.
    const auto mismatchesOf = [](const std::vector<TPaletteEntry>& entries, const std::vector<TColor>& asked,
                                 const std::vector<std::uint8_t>& answers) {
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < asked.size(); ++i)
            mismatches += answers[i] != PlainScan(entries, asked[i]);
        return mismatches;
    };
    {
        // every colour, where a plain scan is cheap enough
        const std::vector<TPaletteEntry> few = {
            {10, 200, 30, 0}, {10, 200, 30, 0}, {250, 5, 5, 0}, {128, 128, 128, 0}, {0, 0, 0, 0}};
        // All 2^24 = 16777216 colours, each answered for five entries that include a tie between
        // the first two.
        std::vector<TColor> all(std::size_t{1} << 24);
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<TColor>(i);
        std::vector<std::uint8_t> many(all.size());
        CreatePalette(0x300, few)->NearestIndices(all, many.data(), path);
        EXPECT_EQ(mismatchesOf(few, all, many), 0u);
    }
    // Whole planes of colour space: every cell edge on two axes, and runs of unsure colours of every
    // length, so that colours measured several at a time meet long lists. Calls of every length up to
    // 40 cover what is left over after whole registers.
    std::vector<TColor> planes;
    // 7 red levels × 256 × 256 gives 458752 colours.
    for (const int r : {0, 3, 4, 127, 128, 201, 255})
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
                planes.push_back(RGB(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(b)));
    for (const TPaletteCase& c : PaletteCases()) {
        // Answers are single bytes, so the 512-entry palette is left out here.
        if (c.Entries.size() > 256) continue;
        SCOPED_TRACE(c.Name);
        // from a fresh handle, so that it builds the lookup itself
        const HPALETTE handle = CreatePalette(0x300, c.Entries);
        std::vector<std::uint8_t> many(marked.size());
        handle->NearestIndices(marked, many.data(), path);
        EXPECT_EQ(mismatchesOf(c.Entries, colors, many), 0u);
        many.resize(planes.size());
        handle->NearestIndices(planes, many.data(), path);
        // Run k starts at 9973 × (k − 1) and is k colours long, for k from 1 to 40; the 40th
        // starts at 388947, well inside the 458752 colours.
        for (std::size_t at = 0, length = 1; at + length <= planes.size() && length <= 40;
             at += 9973, ++length) {
            for (std::size_t i = at; i < at + length; ++i) // a wrong answer, so that one left unwritten shows
                many[i] = static_cast<std::uint8_t>(PlainScan(c.Entries, planes[i]) + 1);
            // Each short call overwrites its run in place, so the final check covers the
            // whole-plane call and these runs together.
            handle->NearestIndices({planes.data() + at, length}, many.data() + at, path);
        }
        EXPECT_EQ(mismatchesOf(c.Entries, planes, many), 0u);
    }
}

// Runs the test once per path, each named by PathName.
INSTANTIATE_TEST_SUITE_P(Palette, NearestIndicesByPath,
                         testing::Values(TNearestPath::Portable, TNearestPath::Avx2, TNearestPath::Avx512),
                         [](const testing::TestParamInfo<TNearestPath>& param) {
                             return PathName(param.param);
                         });

TEST(Palette, OutsideRawAndAsciiFilesGiveTheSameColours) {
    REQUIRE_FIXTURE(lmp, "librequake/palette.lmp");
    REQUIRE_FIXTURE(pal, "generated/lq_palette_jasc.pal");
    TMy256Palette raw, ascii;
    raw.LoadFromFile(lmp);
    ascii.LoadFromFile(pal);
    EXPECT_EQ(RgbOf(raw), RgbOf(ascii));
    // The raw file's first entry is black and its last is (159, 91, 83).
    EXPECT_EQ(raw.Entries()[0], (TPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(raw.Entries()[255], (TPaletteEntry{159, 91, 83, 0}));

    TTempDir dir;
    raw.SaveFormat = TMy256Palette::sfRaw;
    // Saving raw must reproduce the sample file byte for byte.
    raw.SaveToFile(dir.File("copy.lmp"));
    EXPECT_EQ(ReadFileBytes(dir.File("copy.lmp")), ReadFileBytes(lmp));
}

} // namespace
