#include "Console.h"

#include "Strings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <istream>
#include <locale.h>
#include <ostream>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
constexpr int kEscape = 0x1b;
constexpr int kEnd = -1;
constexpr int kTimedOut = -2;
constexpr int kIgnored = -3;
// The bytes of one key arrive together; a lone Escape is told from a sequence by this pause.
constexpr int kSequenceWaitMs = 100;

// The terminal state of the process, shared with the signal handlers.
struct TTerminal {
    int Fd = -1;
    termios Saved{};
    termios Keys{};
    bool HaveSaved = false;
    volatile sig_atomic_t InKeyMode = 0;
    int WakeRead = -1, WakeWrite = -1;
    volatile sig_atomic_t Resized = 0, Continued = 0;
    char Bottom[32] = ""; // cursor to the last row, written on suspend and on a stop
    volatile sig_atomic_t BottomLength = 0;
    std::ostream* Screen = nullptr; // the screen stream of the console in key mode
};
TTerminal Terminal;

void RestoreSavedTerminal() {
    if (Terminal.HaveSaved && Terminal.InKeyMode) tcsetattr(Terminal.Fd, TCSADRAIN, &Terminal.Saved);
}

void Wake(char Why) {
    if (Terminal.WakeWrite >= 0) {
        const ssize_t ignored = write(Terminal.WakeWrite, &Why, 1);
        (void)ignored;
    }
}

void Handle(int Signal, void (*Handler)(int)) {
    struct sigaction action {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a blocked read comes back to look at the events
    sigaction(Signal, &action, nullptr);
}

// The terminal in its own mode, the cursor below the screen on a fresh line, so that what the shell
// or a message writes next does not land inside the menu. Safe in a signal handler.
void GiveTerminalBack() {
    if (!Terminal.InKeyMode) return;
    tcsetattr(Terminal.Fd, TCSADRAIN, &Terminal.Saved);
    const sig_atomic_t length = Terminal.BottomLength;
    std::atomic_signal_fence(std::memory_order_acquire);
    const ssize_t ignored = write(STDOUT_FILENO, Terminal.Bottom, std::size_t(length));
    (void)ignored;
}

extern "C" void RestoreOnSignal(int Signal) {
    GiveTerminalBack();
    Handle(Signal, SIG_DFL);
    std::raise(Signal);
}

extern "C" void OnSuspend(int) {
    const int savedErrno = errno;
    GiveTerminalBack();
    // Stop as the default action would; execution goes on here after the resume.
    Handle(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    std::raise(SIGTSTP);
    Handle(SIGTSTP, OnSuspend);
    errno = savedErrno;
}

extern "C" void OnContinue(int) {
    const int savedErrno = errno;
    Terminal.Continued = 1;
    Wake('c');
    errno = savedErrno;
}

extern "C" void OnResize(int) {
    const int savedErrno = errno;
    Terminal.Resized = 1;
    Wake('w');
    errno = savedErrno;
}

// Columns a character takes on a UTF-8 terminal: 0 for combining marks, 2 for wide characters, -1
// for characters that are not shown. The program writes UTF-8 whatever the user's locale says.
int CharWidth(char32_t C) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (C < 0x20 || (C >= 0x7f && C < 0xa0)) return -1;
    if (C < 0x7f || utf8 == locale_t(nullptr)) return 1;
    const locale_t old = uselocale(utf8);
    const int w = wcwidth(static_cast<wchar_t>(C));
    uselocale(old);
    return w;
}

// One character of a text: its bytes, its code point (or none for a byte that is no UTF-8).
struct TChar {
    std::string_view Bytes;
    char32_t Code = 0;
    bool Valid = false;
};

TChar DecodeAt(std::string_view Text, std::size_t At) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(Text[i]); };
    const unsigned lead = b(At);
    if (lead < 0x80) return {Text.substr(At, 1), lead, true};
    const std::size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
                            : lead >= 0xE0 && lead <= 0xEF ? 3
                            : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                           : 0;
    if (len == 0 || len > Text.size() - At) return {Text.substr(At, 1), 0, false};
    char32_t code = lead & (0x7Fu >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((b(At + i) & 0xC0) != 0x80) return {Text.substr(At, 1), 0, false};
        code = (code << 6) | (b(At + i) & 0x3Fu);
    }
    if ((len == 3 && code < 0x800) || (len == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return {Text.substr(At, 1), 0, false};
    return {Text.substr(At, len), code, true};
}

// The cells of a text as shown: each character with its width. Control characters and bytes that
// are no UTF-8 are shown as "?", or left out when Skip is set.
struct TShown {
    std::string Bytes;
    int Width;
};

std::vector<TShown> ShownChars(std::string_view Text, bool SkipUnshown) {
    std::vector<TShown> out;
    for (std::size_t i = 0; i < Text.size();) {
        const TChar c = DecodeAt(Text, i);
        i += c.Bytes.size();
        const int w = c.Valid ? CharWidth(c.Code) : -1;
        if (w < 0) {
            if (!SkipUnshown) out.push_back({"?", 1});
        } else {
            out.push_back({std::string(c.Bytes), w});
        }
    }
    return out;
}

int WidthOf(const std::vector<TShown>& Chars) {
    int w = 0;
    for (const TShown& c : Chars)
        w += c.Width;
    return w;
}

// The end of a typed line as its field shows it: all of it when it fits, else "…" and its last
// characters.
std::string FitTail(const std::vector<TShown>& Chars, int Width) {
    if (WidthOf(Chars) <= Width) {
        std::string s;
        for (const TShown& c : Chars)
            s += c.Bytes;
        return s;
    }
    std::size_t first = Chars.size();
    int used = 0;
    while (first > 0 && used + Chars[first - 1].Width <= Width - 1)
        used += Chars[--first].Width;
    // A mark standing alone would begin the field.
    while (first < Chars.size() && Chars[first].Width == 0)
        ++first;
    std::string s = "…";
    for (std::size_t i = first; i < Chars.size(); ++i)
        s += Chars[i].Bytes;
    return s;
}

} // namespace

void LeaveScreen() {
    if (Terminal.Screen != nullptr) Terminal.Screen->flush();
    GiveTerminalBack();
    Terminal.InKeyMode = 0;
}

std::string FitToField(std::string_view Text, int Width) {
    const std::vector<TShown> chars = ShownChars(Text, false);
    std::string s;
    if (WidthOf(chars) <= Width) {
        for (const TShown& c : chars)
            s += c.Bytes;
        return s;
    }
    if (Width <= 0) return s;
    int used = 0;
    for (const TShown& c : chars) {
        if (used + c.Width > Width - 1) break;
        s += c.Bytes;
        used += c.Width;
    }
    return s + "…";
}

std::string Shown(std::string_view Text) {
    std::string s;
    for (const TShown& c : ShownChars(Text, false))
        s += c.Bytes;
    return s;
}

ShownStream::ShownStream(std::ostream& Target) : std::ostream(nullptr), FBuf(Target) {
    rdbuf(&FBuf);
}

ShownStream::~ShownStream() {
    FBuf.PassAll();
}

void ShownStream::TBuf::PassAll() {
    Pass(true);
    FTarget.flush();
}

ShownStream::TBuf::int_type ShownStream::TBuf::overflow(int_type C) {
    if (traits_type::eq_int_type(C, traits_type::eof())) return traits_type::not_eof(C);
    FWaiting.push_back(traits_type::to_char_type(C));
    Pass(false);
    return C;
}

std::streamsize ShownStream::TBuf::xsputn(const char* Text, std::streamsize Count) {
    FWaiting.append(Text, std::size_t(Count));
    Pass(false);
    return Count;
}

int ShownStream::TBuf::sync() {
    Pass(false);
    FTarget.flush();
    return FTarget ? 0 : -1;
}

void ShownStream::TBuf::Pass(bool All) {
    std::size_t end = FWaiting.size();
    if (!All) {
        // The bytes of a UTF-8 character that has begun but not ended wait for the rest.
        for (std::size_t back = 1; back <= 3 && back <= FWaiting.size(); ++back) {
            const auto b = static_cast<unsigned char>(FWaiting[FWaiting.size() - back]);
            if ((b & 0xC0) == 0x80) continue;
            const std::size_t len = b >= 0xC2 && b <= 0xDF   ? 2
                                    : b >= 0xE0 && b <= 0xEF ? 3
                                    : b >= 0xF0 && b <= 0xF4 ? 4
                                                             : 0;
            if (len > back) end = FWaiting.size() - back;
            break;
        }
    }
    std::string out;
    std::size_t from = 0;
    while (from < end) {
        const std::size_t feed = std::min(FWaiting.find('\n', from), end);
        out += Shown(std::string_view(FWaiting).substr(from, feed - from));
        if (feed < end) out += '\n';
        from = feed + 1;
    }
    FWaiting.erase(0, end);
    FTarget << out;
}

Console::Console(std::istream& Keys, std::ostream& Screen, int TerminalFd)
    : FKeys(Keys), FScreen(Screen), FTerminalFd(TerminalFd), FCells(std::size_t(Columns * Rows), " "),
      FLineBuf(*this), FTyped(&FLineBuf) {
    // A quit asked for inside a typed read leaves the stream as what it is, not as a failed read.
    FTyped.exceptions(std::ios_base::badbit);
}

Console::~Console() {
    Restore();
}

void Console::BeginScreen() {
    if (FTerminalFd < 0 || FScreenMode) return;
    EnterKeyMode();
    if (Terminal.WakeRead < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            Terminal.WakeRead = fds[0];
            Terminal.WakeWrite = fds[1];
        }
    }
    Terminal.Resized = 0;
    Terminal.Continued = 0;
    Handle(SIGTSTP, OnSuspend);
    Handle(SIGCONT, OnContinue);
    Handle(SIGWINCH, OnResize);
    Terminal.Screen = &FScreen;
    FScreenMode = true;
    CheckSize();
}

void Console::Restore() {
    FScreen.flush();
    if (FScreenMode) {
        for (int s : {SIGTSTP, SIGCONT, SIGWINCH})
            Handle(s, SIG_DFL);
        Terminal.Screen = nullptr;
        FScreenMode = false;
    }
    FHidden = false;
    RestoreSavedTerminal();
    Terminal.InKeyMode = 0;
}

void Console::EnterKeyMode() {
    if (Terminal.InKeyMode || FTerminalFd < 0) return;
    termios mode{};
    if (tcgetattr(FTerminalFd, &mode) != 0) return;
    if (!Terminal.HaveSaved) {
        Terminal.Fd = FTerminalFd;
        Terminal.Saved = mode;
        Terminal.HaveSaved = true;
        std::atexit(RestoreSavedTerminal);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            Handle(s, RestoreOnSignal);
    }
    // Keys one at a time, no echo by the terminal (echo is ours), Enter as carriage return.
    mode.c_lflag &= ~tcflag_t(ICANON | ECHO);
    mode.c_iflag &= ~tcflag_t(ICRNL | INLCR);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    Terminal.Keys = mode;
    tcsetattr(FTerminalFd, TCSADRAIN, &mode);
    Terminal.InKeyMode = 1;
}

// True when the terminal holds the screen; otherwise the screen is hidden behind a plain notice.
bool Console::CheckSize() {
    winsize size{};
    if (ioctl(FTerminalFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        FHidden = false;
        return true;
    }
    const std::string bottom = isatty(STDOUT_FILENO) ? "\x1b[" + std::to_string(size.ws_row) + ";1H\r\n" : "";
    // A handler that comes in between sees no text, or the whole new one.
    Terminal.BottomLength = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    bottom.copy(Terminal.Bottom, sizeof Terminal.Bottom - 1);
    std::atomic_signal_fence(std::memory_order_release);
    Terminal.BottomLength = sig_atomic_t(std::min(bottom.size(), sizeof Terminal.Bottom - 1));
    FHidden = size.ws_col < Columns || size.ws_row < Rows;
    if (FHidden) {
        FScreen << "\x1b[2J\x1b[HThe terminal is " << size.ws_col << " x " << size.ws_row << ".\r\n"
                << "Corvale needs " << Columns << " x " << Rows << ".\r\n"
                << "Enlarge it, or press Q to quit." << std::flush;
    }
    return !FHidden;
}

void Console::HandleTerminalEvents() {
    char drained[64];
    while (read(Terminal.WakeRead, drained, sizeof drained) > 0) {
    }
    const bool continued = Terminal.Continued != 0, resized = Terminal.Resized != 0;
    Terminal.Continued = 0;
    Terminal.Resized = 0;
    if (!continued && !resized) return;
    if (continued && Terminal.HaveSaved) {
        tcsetattr(FTerminalFd, TCSADRAIN, &Terminal.Keys);
        Terminal.InKeyMode = 1;
    }
    if (CheckSize()) Repaint();
}

void Console::Repaint() {
    std::string out = "\x1b[2J";
    for (int y = 1; y <= Rows; ++y) {
        const auto row = FCells.begin() + std::ptrdiff_t(y - 1) * Columns;
        int last = Columns;
        while (last > 0 && row[last - 1] == " ")
            --last;
        if (last == 0) continue;
        out += "\x1b[" + std::to_string(y) + ";1H";
        for (int x = 0; x < last; ++x)
            out += row[x];
    }
    out += "\x1b[" + std::to_string(FY) + ";" + std::to_string(FX) + "H";
    FScreen << out << std::flush;
}

void Console::ClrScr() {
    std::fill(FCells.begin(), FCells.end(), " ");
    FX = FY = 1;
    if (!FHidden) FScreen << "\x1b[2J\x1b[H";
}

void Console::GotoXY(int X, int Y) {
    FX = std::clamp(X, 1, Columns);
    FY = std::clamp(Y, 1, Rows);
    if (!FHidden) FScreen << "\x1b[" << Y << ';' << X << 'H';
}

void Console::NewLine() {
    FX = 1;
    if (FY < Rows) {
        ++FY;
        return;
    }
    FCells.erase(FCells.begin(), FCells.begin() + Columns);
    FCells.insert(FCells.end(), std::size_t(Columns), " ");
}

// Writes text at the cursor and keeps the cells in step, as the terminal moves its cursor.
void Console::Put(std::string_view Text) {
    for (std::size_t i = 0; i < Text.size();) {
        const TChar c = DecodeAt(Text, i);
        i += c.Bytes.size();
        if (c.Valid && c.Code == '\n') {
            NewLine();
            continue;
        }
        if (c.Valid && c.Code == '\r') {
            FX = 1;
            continue;
        }
        if (c.Valid && c.Code == '\b') {
            FX = std::max(1, FX - 1);
            continue;
        }
        const int w = c.Valid ? CharWidth(c.Code) : 1;
        if (w < 0) continue;
        if (w == 0) {
            if (FX > 1) FCells[std::size_t(FY - 1) * std::size_t(Columns) + std::size_t(FX - 2)] += c.Bytes;
            continue;
        }
        if (FX > Columns) NewLine();
        FCells[std::size_t(FY - 1) * std::size_t(Columns) + std::size_t(FX - 1)] = std::string(c.Bytes);
        if (w == 2 && FX < Columns) FCells[std::size_t(FY - 1) * std::size_t(Columns) + std::size_t(FX)] = "";
        FX += w;
    }
    if (!FHidden) FScreen << Text;
}

void Console::Write(std::string_view Text) {
    Put(Text);
}

void Console::Write(const Strings& Text) {
    if (!Text.IsNull()) Put(std::string_view(Text.String_, std::size_t(Text.Length())));
}

void Console::WriteAt(int X, int Y, std::string_view Text) {
    GotoXY(X, Y);
    Write(Text);
}

void Console::WriteAt(int X, int Y, const Strings& Text) {
    GotoXY(X, Y);
    Write(Text);
}

void Console::Blank(int X, int Y, int Width) {
    GotoXY(X, Y);
    Put(std::string(std::size_t(Width), ' '));
}

void Console::Flush() {
    FScreen.flush();
}

// The next byte of input: kEnd at its end, kTimedOut when the rest of a key does not follow. Only
// while waiting for a new key are resume and resize looked at.
int Console::NextByte(bool WaitForKey) {
    if (FPushedBack >= 0) return std::exchange(FPushedBack, -1);
    if (FTerminalFd < 0) {
        const int c = FKeys.get();
        return c == std::char_traits<char>::eof() ? kEnd : static_cast<unsigned char>(c);
    }
    EnterKeyMode();
    for (;;) {
        pollfd fds[2] = {{FTerminalFd, POLLIN, 0}, {Terminal.WakeRead, POLLIN, 0}};
        const nfds_t count = WaitForKey && FScreenMode && Terminal.WakeRead >= 0 ? 2 : 1;
        const int n = poll(fds, count, WaitForKey ? -1 : kSequenceWaitMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return kEnd;
        }
        if (n == 0) return kTimedOut;
        if (count == 2 && fds[1].revents != 0) {
            HandleTerminalEvents();
            continue;
        }
        unsigned char c = 0;
        const ssize_t got = read(FTerminalFd, &c, 1);
        if (got == 1) return c;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return kEnd;
    }
}

// Cursor and function keys send ESC [ ... final, ESC O final, or ESC [ [ letter (Linux console);
// Alt with a key sends ESC and the key. All are dropped whole; a lone Escape too.
void Console::SkipEscapeSequence() {
    const int introducer = NextByte(false);
    if (introducer < 0) return;
    if (introducer == kEscape) {
        FPushedBack = introducer;
        return;
    }
    if (introducer != '[' && introducer != 'O') return;
    int c = NextByte(false);
    if (introducer == '[' && c == '[') {
        NextByte(false);
        return;
    }
    while (c >= 0x20 && c <= 0x3F)
        c = NextByte(false);
    if (c >= 0 && (c < 0x40 || c > 0x7E)) FPushedBack = c;
}

// The rest of a UTF-8 character. A byte that starts none, or a broken character, comes back as its
// first byte with no text to show.
int Console::ReadUtf8(int Lead, std::string& Text) {
    const std::size_t len = Lead >= 0xC2 && Lead <= 0xDF   ? 2
                            : Lead >= 0xE0 && Lead <= 0xEF ? 3
                            : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                           : 1;
    std::string bytes(1, static_cast<char>(Lead));
    while (bytes.size() < len) {
        const int c = NextByte(false);
        if (c < 0 || (c & 0xC0) != 0x80) {
            if (c >= 0) FPushedBack = c;
            return Lead;
        }
        bytes.push_back(static_cast<char>(c));
    }
    const TChar c = DecodeAt(bytes, 0);
    if (!c.Valid || c.Bytes.size() != bytes.size()) return Lead;
    Text = bytes;
    return static_cast<int>(c.Code);
}

// One key: a byte below 0x80, a character's code point, kIgnored for an escape sequence, kEnd at
// the end of input. Text holds the character's bytes, except for control keys and broken bytes.
int Console::ReadKey(std::string& Text) {
    for (;;) {
        Text.clear();
        FScreen.flush();
        const int b = NextByte(true);
        if (b < 0) return kEnd;
        if (FAfterCR && b == '\n') {
            FAfterCR = false;
            continue;
        }
        FAfterCR = b == '\r';
        int key = b;
        if (b == kEscape) {
            SkipEscapeSequence();
            key = kIgnored;
        } else if (b >= 0x80) {
            key = ReadUtf8(b, Text);
        } else if (b >= ' ' && b != kDelete) {
            Text.assign(1, static_cast<char>(b));
        }
        if (FHidden) {
            if (key == 'q' || key == 'Q') {
                FHidden = false;
                throw EEndOfKeys{};
            }
            continue;
        }
        return key;
    }
}

int Console::GetKey(bool Echo) {
    std::string text;
    for (;;) {
        const int key = ReadKey(text);
        if (key == kEnd) throw EEndOfKeys{};
        if (key == kIgnored) continue;
        if (key == '\r' || key == '\n') return kEnter;
        if (Echo && !text.empty() && CharWidth(DecodeAt(text, 0).Code) == 1) Put(text);
        return key;
    }
}

void Console::DiscardTypedLine() {
    FTyped.clear();
    FLineBuf.Discard();
}

// Shows the typed line in its field: its end when it is longer, after "…".
void Console::EchoField(const TField& Field, const std::string& Line, std::string& Shown) {
    const std::string visible = FitTail(ShownChars(Line, true), Field.Width);
    if (visible.starts_with(Shown)) {
        Put(std::string_view(visible).substr(Shown.size()));
    } else {
        const int was = WidthOf(ShownChars(Shown, true)), now = WidthOf(ShownChars(visible, true));
        GotoXY(Field.X, Field.Y);
        Put(visible);
        if (was > now) Put(std::string(std::size_t(was - now), ' '));
        GotoXY(Field.X + now, Field.Y);
    }
    Shown = visible;
}

Console::TLineBuf::int_type Console::TLineBuf::underflow() {
    const TField field =
        FOwner.FField.value_or(TField{FOwner.FX, FOwner.FY, std::max(1, Columns - FOwner.FX)});
    FOwner.FField.reset();
    FLine.clear();
    std::string shown;
    for (;;) {
        std::string text;
        const int key = FOwner.ReadKey(text);
        if (key == kEnd) {
            if (FLine.empty()) return traits_type::eof();
            break;
        }
        if (key == kIgnored) continue;
        // The line end is not echoed: a new line at the bottom row would scroll the menu away.
        if (key == '\r' || key == '\n') {
            FLine.push_back('\n');
            break;
        }
        if (key == kBackspace || key == kDelete) {
            // The last character as the screen shows it: with the marks that combine with it.
            while (!FLine.empty()) {
                std::size_t start = FLine.size() - 1;
                while (start > 0 && (static_cast<unsigned char>(FLine[start]) & 0xC0) == 0x80)
                    --start;
                const TChar c = DecodeAt(FLine, start);
                FLine.erase(start);
                if (!c.Valid || CharWidth(c.Code) != 0) break;
            }
        } else if (!text.empty()) {
            FLine += text;
        } else if (key == '\t') {
            FLine.push_back('\t');
        } else {
            // Other control keys (Ctrl+U, Ctrl+W, ...) are no part of a typed value.
            continue;
        }
        FOwner.EchoField(field, FLine, shown);
    }
    setg(FLine.data(), FLine.data(), FLine.data() + FLine.size());
    return traits_type::to_int_type(FLine[0]);
}
