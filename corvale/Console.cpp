#include "Console.h"

#include "Strings.h"

#include <csignal>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <termios.h>
#include <unistd.h>

namespace {

// One saved terminal state for the whole process, so that exit and fatal signals can put it back.
struct TSavedTerminal {
    int Fd = -1;
    termios Mode{};
    bool Saved = false;
};
TSavedTerminal SavedTerminal;

void RestoreSavedTerminal()
{
    if (SavedTerminal.Saved)
        tcsetattr(SavedTerminal.Fd, TCSANOW, &SavedTerminal.Mode);
}

extern "C" void RestoreOnSignal(int Signal)
{
    RestoreSavedTerminal();
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;

} // namespace

Console::Console(std::istream& Keys, std::ostream& Screen, int TerminalFd)
    : FKeys(Keys), FScreen(Screen), FTerminalFd(TerminalFd), FLineBuf(*this), FTyped(&FLineBuf)
{
}

Console::~Console()
{
    Restore();
}

void Console::ClrScr()
{
    FScreen << "\x1b[2J\x1b[H";
}

void Console::GotoXY(int X, int Y)
{
    FScreen << "\x1b[" << Y << ';' << X << 'H';
}

void Console::Write(std::string_view Text)
{
    FScreen << Text;
}

void Console::Write(const Strings& Text)
{
    FScreen << Text;
}

void Console::WriteAt(int X, int Y, std::string_view Text)
{
    GotoXY(X, Y);
    Write(Text);
}

void Console::WriteAt(int X, int Y, const Strings& Text)
{
    GotoXY(X, Y);
    Write(Text);
}

void Console::Blank(int X, int Y, int Width)
{
    GotoXY(X, Y);
    FScreen << std::string(std::size_t(Width), ' ');
}

void Console::Flush()
{
    FScreen.flush();
}

void Console::EnterKeyMode()
{
    if (FKeyMode || FTerminalFd < 0)
        return;
    FKeyMode = true;
    termios mode{};
    if (tcgetattr(FTerminalFd, &mode) != 0)
        return;
    if (!SavedTerminal.Saved) {
        SavedTerminal = {FTerminalFd, mode, true};
        std::atexit(RestoreSavedTerminal);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(s, RestoreOnSignal);
    }
    // Keys one at a time, no echo by the terminal (echo is ours), Enter as carriage return.
    mode.c_lflag &= ~tcflag_t(ICANON | ECHO);
    mode.c_iflag &= ~tcflag_t(ICRNL | INLCR);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(FTerminalFd, TCSANOW, &mode);
}

void Console::Restore()
{
    FScreen.flush();
    if (FKeyMode && SavedTerminal.Saved)
        tcsetattr(SavedTerminal.Fd, TCSANOW, &SavedTerminal.Mode);
    FKeyMode = false;
}

int Console::RawGet()
{
    EnterKeyMode();
    FScreen.flush();
    int c = FKeys.get();
    if (FAfterCR && c == '\n')
        c = FKeys.get();
    FAfterCR = c == '\r';
    return c == std::char_traits<char>::eof() ? -1 : static_cast<unsigned char>(c);
}

int Console::GetKey(bool Echo)
{
    int c = RawGet();
    if (c < 0)
        throw EEndOfKeys{};
    if (c == '\r' || c == '\n')
        return kEnter;
    if (Echo && c >= ' ' && c != kDelete)
        FScreen << static_cast<char>(c);
    return c;
}

void Console::DiscardTypedLine()
{
    FTyped.clear();
    FLineBuf.Discard();
}

Console::TLineBuf::int_type Console::TLineBuf::underflow()
{
    FLine.clear();
    for (;;) {
        int c = FOwner.RawGet();
        if (c < 0) {
            if (FLine.empty())
                return traits_type::eof();
            break;
        }
        // The line end is not echoed: a new line at the bottom row would scroll the menu away.
        if (c == '\r' || c == '\n') {
            FLine.push_back('\n');
            break;
        }
        if (c == kBackspace || c == kDelete) {
            if (!FLine.empty()) {
                FLine.pop_back();
                FOwner.FScreen << "\b \b";
            }
            continue;
        }
        FLine.push_back(static_cast<char>(c));
        if (c >= ' ')
            FOwner.FScreen << static_cast<char>(c);
    }
    setg(FLine.data(), FLine.data(), FLine.data() + FLine.size());
    return traits_type::to_int_type(FLine[0]);
}
