/*
 * Runs the full-screen settings menu on a Console. DrawFixed paints the frame from FixedTexts,
 * ShowValues fills in the current map's values, and Loop then passes one key at a time to
 * HandleKey until Enter or quit. Flags and numbers of each map live in FSettings.Maps at index,
 * while the directories and redirection are shared by all maps. FMaps only supplies the names
 * shown. Handlers write straight into the referenced Settings, at screen cells that match the
 * columns of the fixed text. An end of input inside any prompt throws EEndOfKeys, which Loop turns
 * into a quit.
 */
#include "Menu.h"

#include "Console.h"

#include <string>
#include <string_view>
#include <utility>

namespace {

// Carriage return, the code for Enter: HandleKey starts the run on it, and as the first key of a
// prompt it keeps the old value.
constexpr int kEnter = 13;

// Ties a menu letter to a bool member of MapSettings and to the cell between its [ ] brackets, so
// drawing and flipping share one table.
struct FlagMark {
    char Key;
    bool MapSettings::*Flag;
    int X, Y;
};

// The flags that a key simply flips, and the flags with a value, with their marks.
constexpr FlagMark kMarks[] = {
    {'a', &MapSettings::tog_a, 9, 7},   {'b', &MapSettings::tog_b, 9, 8},
    {'c', &MapSettings::tog_c, 9, 9},   {'d', &MapSettings::tog_d, 9, 10},
    {'e', &MapSettings::tog_e, 32, 7},  {'f', &MapSettings::tog_f, 32, 8},
    {'g', &MapSettings::tog_g, 32, 9},  {'h', &MapSettings::tog_h, 56, 7},
    {'i', &MapSettings::tog_i, 56, 8},  {'j', &MapSettings::tog_j, 28, 16},
    {'k', &MapSettings::tog_k, 28, 17}, {'l', &MapSettings::tog_l, 50, 16},
    {'m', &MapSettings::tog_m, 39, 17}, {'v', &MapSettings::tog_v, 54, 10},
    {'w', &MapSettings::tog_w, 54, 11}, {'x', &MapSettings::tog_x, 54, 12},
};

const FlagMark* MarkOf(char Key) {
    for (const FlagMark& f : kMarks) {
        if (f.Key == Key) return &f;
    }
    return nullptr;
}

// Fill is a string, not a char, because a box-drawing character need not fit in one char, so Count
// counts characters.
std::string Line(const char* Left, const char* Fill, int Count, const char* Right) {
    std::string s = Left;
    for (int i = 0; i < Count; ++i)
        s += Fill;
    return s + Right;
}

struct FixedText {
    int X, Y;
    std::string Text;
};

// The columns here fix the mark and field cells used elsewhere: "c. [ ] Threads <" drawn from
// column 2 puts c's mark at column 9 and its count at 21.
std::vector<FixedText> FixedTexts() {
    return {
        {2, 4, Line("╔", "═", 44, "╗")},
        {2, 5, "║                 QBsp Options               ║"},
        {2, 6, Line("╟", "─", 44, "╢")},
        {2, 7, "║  a. [ ] Nojunc          e. [ ] Draw        ║"},
        {2, 8, "║  b. [ ] Nofill          f. [ ] OnlyEnts    ║"},
        {2, 9, "║  c. [ ] Threads <     > g. [ ] Verbose     ║"},
        {2, 10, "║  d. [ ] Proj <                           > ║"},
        {2, 11, Line("╚", "═", 44, "╝")},
        {50, 4, Line("╔", "═", 24, "╗")},
        {50, 5, "║      Light Options     ║"},
        {50, 6, Line("╟", "─", 24, "╢")},
        {50, 7, "║ h. [ ] Extra           ║"},
        {50, 8, "║ i. [ ] Threads <     > ║"},
        {50, 9, Line("╚", "═", 24, "╝")},
        {50, 10, "v. [ ] Run Vis"},
        {50, 11, "w. [ ] Run Light"},
        {50, 12, "x. [ ] Delete .h1, .h2, .prt"},
        {64, 13, "and .pts files"},
        {24, 19, "z. [ ] Redirect screen output to file"},
        {22, 13, Line("╔", "═", 36, "╗")},
        {22, 14, "║             Vis Options            ║"},
        {22, 15, Line("╟", "─", 36, "╢") + " " + Line("┌", "─", 16, "┐")},
        {22, 16, "║ j. [ ] Level < > 0-4  l. [ ] Fast  ║ │                │"},
        {22, 17, "║ k. [ ] V   m. [ ] Threads <     >  ║ └────────────────┘"},
        {22, 18, Line("╚", "═", 36, "╝")},
        {3, 13, "S-Save as defaults"},
        {3, 14, "R-Restore defaults"},
        {3, 15, "Q-Quit now"},
        {3, 16, "N-Next map"},
        {3, 17, "P-Previous map"},
        {3, 18, "U-Utility directory"},
        {3, 19, "O-Output directory"},
        {3, 20, "T-Texture wad"},
        {6, 3, "Current map: "},
        {3, 23, "Utility directory: "},
        {3, 24, "Output directory: "},
    };
}

// Lowercases ASCII letters only; other codes pass through unchanged.
char Lower(int Key) {
    return (Key >= 'A' && Key <= 'Z') ? static_cast<char>(Key - 'A' + 'a') : static_cast<char>(Key);
}

} // namespace

// Settings, configuration file and console are held by reference and must outlive the menu; only
// the map names are owned.
Menu::Menu(Settings& S, const ConfigFile& Cfg, Console& Con, std::vector<Strings> Maps)
    : FSettings(S), FCfg(Cfg), FCon(Con), FMaps(std::move(Maps)) {}

void Menu::DrawFixed() {
    for (const FixedText& t : FixedTexts())
        FCon.WriteAt(t.X, t.Y, t.Text);
}

// Marks are written only when set because the fresh frame already shows a blank between the
// brackets; RedrawMap is the variant that also clears.
void Menu::ShowValues() {
    WriteField(FSettings.UtilDir, 22, 23, 55);
    WriteField(FSettings.OutputDir, 21, 24, 55);
    const MapSettings& m = Current();
    WriteField(m.ProjPath, 18, 10, 27);
    WriteNumber(m.c1, 21, 9, 5, false);
    WriteNumber(m.i1, 68, 8, 5, false);
    WriteNumber(m.m1, 51, 17, 5, false);
    WriteNumber(m.j1, 38, 16, 1, false);
    for (const FlagMark& f : kMarks) {
        if (m.*f.Flag) WriteX(f.X, f.Y);
    }
    if (m.tog_t) WriteWadLine();
    if (FSettings.redir) {
        WriteX(28, 19);
        FCon.WriteAt(61, 19, ":");
        WriteField(FSettings.RedirectFile, 33, 20, 45);
    }
}

// Example: with Missing {a, b} and NotNumbers {c}, the row reads "<path> lacks a, b and has no
// usable number for c; their defaults are used.", fitted to 79 columns. The row is blanked first
// so a shorter text leaves no tail.
void Menu::ShowMissing(const ConfigGaps& Gaps) {
    FCon.Blank(1, 25, 79);
    if (Gaps.Empty()) return;
    const auto list = [](const std::vector<std::string>& Keys) {
        std::string s;
        for (std::size_t k = 0; k < Keys.size(); ++k)
            s += (k == 0 ? " " : ", ") + Keys[k];
        return s;
    };
    std::string text = FCfg.Path();
    if (!Gaps.Missing.empty()) text += " lacks" + list(Gaps.Missing);
    if (!Gaps.Missing.empty() && !Gaps.NotNumbers.empty()) text += " and";
    if (!Gaps.NotNumbers.empty()) text += " has no usable number for" + list(Gaps.NotNumbers);
    FCon.WriteAt(1, 25, FitToField(text + "; their defaults are used.", 79));
}

Menu::Result Menu::Loop() {
    try {
        for (;;) {
            // The name is redrawn on every pass because n, N and p change index and RedrawMap does
            // not draw it.
            FCon.Blank(19, 3, 48);
            WriteField(FMaps.at(index), 19, 3, 48);
            FCon.WriteAt(21, 21, "Enter letter to toggle or <ENTER> to go. ");
            const int toggle = FCon.GetKey(false);
            // Cleared only after the next key arrives, so a message from the previous key stays
            // visible until then.
            FCon.Blank(62, 16, 16);
            const Step step = HandleKey(toggle);
            if (step == Step::Go) return Result::Go;
            if (step == Step::Quit) break;
        }
    } catch (const EEndOfKeys&) {
    }
    // Reached on q, Q or EEndOfKeys; Go returns without clearing the screen.
    FCon.ClrScr();
    FCon.WriteAt(31, 4, "Corvale aborted.\n\n\n\n");
    FCon.Flush();
    return Result::Quit;
}

// Codes outside 0–127 are ignored. Capital N is checked before lowercasing because, unlike n, it
// also announces the last map on arriving there; every other letter ignores case. c, i, m, d and j
// open a prompt after flipping, so the switch takes them before the kMarks lookup, where they
// appear only for drawing.
Menu::Step Menu::HandleKey(int Key) {
    if (Key == kEnter) return Step::Go;
    if (Key < 0 || Key > 127) return Step::Continue;
    if (Key == 'N') {
        Next(true);
        return Step::Continue;
    }
    MapSettings& m = Current();
    switch (Lower(Key)) {
    case 'c': ToggleC(m.tog_c, m.c1); break;
    case 'i': ToggleI(m.tog_i, m.i1); break;
    case 'm': ToggleM(m.tog_m, m.m1); break;
    case 'd': ToggleD(m.tog_d, m.ProjPath); break;
    case 'j': ToggleJ(m.tog_j, m.j1); break;
    case 't': TextureWad(); break;
    case 'z': Redirection(); break;
    case 'u': Directory(FSettings.UtilDir, 22, 23); break;
    case 'o': Directory(FSettings.OutputDir, 21, 24); break;
    case 'n': Next(false); break;
    case 'p': Previous(); break;
    case 's':
        if (FCfg.Save(FSettings, index)) {
            // The file now holds every key.
            ShowMissing({});
            Message(" Configs saved.");
        } else {
            Message(" Save failed!");
        }
        break;
    case 'r':
        // The restored values replace whatever was on screen, so the map's fields and the redirect
        // area are redrawn with clearing, and the keys left at their defaults are named.
        ShowMissing(FCfg.Restore(FSettings, index));
        RedrawMap();
        RedrawRedirect();
        Message(" Configs loaded ");
        break;
    case 'q': return Step::Quit;
    default:
        // Letters with no entry fall through here and the key does nothing.
        if (const FlagMark* f = MarkOf(Lower(Key))) Toggle(m.*f->Flag, f->X, f->Y);
        break;
    }
    return Step::Continue;
}

void Menu::WriteX(int X, int Y) {
    FCon.WriteAt(X, Y, "X");
}

void Menu::WriteS(int X, int Y) {
    FCon.WriteAt(X, Y, " ");
}

// Writes a space as well as an X, so a mark shown on screen can be turned off.
void Menu::WriteMark(bool On, int X, int Y) {
    if (On)
        WriteX(X, Y);
    else
        WriteS(X, Y);
}

void Menu::Toggle(bool& Tog, int X, int Y) {
    Tog = !Tog;
    WriteMark(Tog, X, Y);
}

void Menu::WriteField(const Strings& Value, int X, int Y, int Width) {
    const std::string_view text =
        Value.IsNull() ? std::string_view() : std::string_view(Value.String_, std::size_t(Value.Length()));
    FCon.WriteAt(X, Y, FitToField(text, Width));
}

// Clear blanks the whole field first, so a shorter number cannot leave digits of a longer one
// behind (12 followed by 4).
void Menu::WriteNumber(int Value, int X, int Y, int Width, bool Clear) {
    if (Clear) FCon.Blank(X, Y, Width);
    WriteField(Strings(Value), X, Y, Width);
}

// One typed word, echoed in its field. Input that ends before a word acts as Q.
void Menu::ReadWord(Strings& Target, int X, int Y, int Width) {
    FCon.GotoXY(X, Y);
    FCon.TypedField(X, Y, Width);
    Strings word;
    FCon.Typed() >> word;
    if (word.Length() == 0 && FCon.Typed().eof()) throw EEndOfKeys{};
    // Target is assigned only after a word arrived, so running out of keys leaves the old setting.
    Target = word;
    // The field shows what is stored, not the whole typed line, and as a redraw would.
    FCon.Blank(X, Y, Width);
    WriteField(Target, X, Y, Width);
}

// Turning the flag off keeps the count for the next time it is turned on. With the flag on, Enter
// as the next key keeps the count; any other key opens the five-column field. Example: c while off
// marks (9,9), and a number read there, such as 4, goes into c1 and is shown at (21,9).
void Menu::ToggleThreads(bool& Tog, int& threads, int MarkX, int MarkY, int FieldX, int FieldY) {
    Toggle(Tog, MarkX, MarkY);
    if (!Tog) return;
    FCon.GotoXY(FieldX, FieldY);
    if (FCon.GetKey(false) == kEnter) return;
    FCon.Blank(FieldX, FieldY, 5);
    FCon.GotoXY(FieldX, FieldY);
    FCon.TypedField(FieldX, FieldY, 5);
    int typed = 0;
    // Any value that parses as an int is taken, zero and negatives included.
    if (FCon.Typed() >> typed) {
        threads = typed;
        WriteNumber(threads, FieldX, FieldY, 5, true);
    } else {
        // A failed read at the end of input means the keys ran out, not that a bad number was
        // typed.
        if (FCon.Typed().eof()) throw EEndOfKeys{};
        // Not a number: the count stays, and so that later prompts read, the rest of the line goes.
        FCon.DiscardTypedLine();
        WriteNumber(threads, FieldX, FieldY, 5, true);
    }
}

void Menu::ToggleD(bool& Tog, Strings& path) {
    Toggle(Tog, 9, 10);
    if (!Tog) return;
    FCon.GotoXY(18, 10);
    if (FCon.GetKey(false) == kEnter) return;
    FCon.Blank(18, 10, 27);
    ReadWord(path, 18, 10, 27);
}

// One key sets the level. Enter as the first key keeps it; after any other key, only a digit 0 to
// 4 ends the wait, with the cursor put back for each refused key.
void Menu::ToggleJ(bool& Tog, int& level) {
    Toggle(Tog, 28, 16);
    if (!Tog) return;
    FCon.GotoXY(38, 16);
    int key = FCon.GetKey(true);
    if (key == kEnter) return;
    while (key < '0' || key > '4') {
        FCon.GotoXY(38, 16);
        key = FCon.GetKey(true);
    }
    level = key - '0';
}

void Menu::WriteWadLine() {
    FCon.WriteAt(3, 22, "Using texture wad: ");
    WriteField(Current().WadFile, 22, 22, 55);
}

// t has no bracket mark; the wad row shows the setting. Turning it off clears the row but keeps
// WadFile, so turning it on again offers the same path, which Enter accepts.
void Menu::TextureWad() {
    MapSettings& m = Current();
    if (m.tog_t) {
        m.tog_t = false;
        FCon.Blank(3, 22, 74);
        return;
    }
    m.tog_t = true;
    WriteWadLine();
    FCon.GotoXY(22, 22);
    if (FCon.GetKey(false) == kEnter) return;
    FCon.Blank(22, 22, 55);
    ReadWord(m.WadFile, 22, 22, 55);
}

// Redirection is one setting for all maps. When on, a colon after the label at column 61 leads to
// the file-name field on row 20; when off, both are blanked but RedirectFile is kept.
void Menu::Redirection() {
    Toggle(FSettings.redir, 28, 19);
    if (!FSettings.redir) {
        FCon.WriteAt(61, 19, " ");
        FCon.Blank(33, 20, 45);
        return;
    }
    FCon.WriteAt(61, 19, ":");
    FCon.Blank(33, 20, 45);
    WriteField(FSettings.RedirectFile, 33, 20, 45);
    FCon.GotoXY(33, 20);
    if (FCon.GetKey(false) == kEnter) return;
    FCon.Blank(33, 20, 45);
    ReadWord(FSettings.RedirectFile, 33, 20, 45);
}

// There is no Enter-to-keep step here: u and o always read a word. It is drawn again after
// DropTrailingSeparator because that may shorten what was typed.
void Menu::Directory(Strings& Dir, int X, int Y) {
    FCon.Blank(X, Y, 55);
    ReadWord(Dir, X, Y, 55);
    DropTrailingSeparator(Dir);
    FCon.Blank(X, Y, 55);
    WriteField(Dir, X, Y, 55);
}

// Stops at the last map instead of wrapping. Example with 3 maps at index 1: N moves to 2 and
// shows "Last map", while n moves silently and reports it only when pressed again at 2.
void Menu::Next(bool AtArrival) {
    const std::size_t last = FMaps.size() - 1;
    if (index >= last) {
        index = last;
        Message("Last map", 65);
        return;
    }
    ++index;
    if (AtArrival && index == last) Message("Last map", 65);
    RedrawMap();
}

void Menu::Previous() {
    if (index == 0) {
        Message("First map", 65);
        return;
    }
    --index;
    RedrawMap();
}

// Every field is cleared or fully rewritten and every mark is drawn as X or blank, so nothing of
// the previous map remains; the one-column level digit needs no clearing.
void Menu::RedrawMap() {
    const MapSettings& m = Current();
    FCon.Blank(3, 22, 74);
    if (m.tog_t) WriteWadLine();
    FCon.Blank(18, 10, 27);
    WriteField(m.ProjPath, 18, 10, 27);
    WriteNumber(m.c1, 21, 9, 5, true);
    WriteNumber(m.i1, 68, 8, 5, true);
    WriteNumber(m.m1, 51, 17, 5, true);
    WriteNumber(m.j1, 38, 16, 1, false);
    for (const FlagMark& f : kMarks)
        WriteMark(m.*f.Flag, f.X, f.Y);
}

void Menu::RedrawRedirect() {
    WriteMark(FSettings.redir, 28, 19);
    FCon.WriteAt(61, 19, FSettings.redir ? ":" : " ");
    FCon.Blank(33, 20, 45);
    if (FSettings.redir) WriteField(FSettings.RedirectFile, 33, 20, 45);
}

// The default column 62 is inside the small box that Loop clears after each key.
void Menu::Message(const char* Text, int X) {
    FCon.WriteAt(X, 16, Text);
}
