#pragma once

#include <iosfwd>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

class Strings;

// Thrown when the keys run out (piped input at its end): the menu treats it as quitting.
struct EEndOfKeys {};

// The text console: clear screen, cursor to column and row (both from 1) and writing, as VT100
// sequences on the screen stream; single keys and typed input from the key stream. Typed input is
// read a line at a time with echo and simple backspace editing, and what a read leaves of the line
// waits for the next typed read, as a line-buffered standard input does; single keys are taken
// from the key stream itself. A carriage return or a line feed is Enter; a line feed that comes
// right after a carriage return is dropped. When the key stream is a terminal, the terminal is
// switched to single-key mode at the first read and put back at exit or by Restore.
class Console {
public:
    Console(std::istream& Keys, std::ostream& Screen, int TerminalFd = -1);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void ClrScr();
    void GotoXY(int X, int Y);
    void Write(std::string_view Text);
    void Write(const char* Text) { Write(std::string_view(Text)); }
    void Write(const Strings& Text);
    void WriteAt(int X, int Y, std::string_view Text);
    void WriteAt(int X, int Y, const char* Text) { WriteAt(X, Y, std::string_view(Text)); }
    void WriteAt(int X, int Y, const Strings& Text);
    void Blank(int X, int Y, int Width);
    void Flush();

    // One key, with or without echo; Enter comes back as 13. Throws EEndOfKeys at the end of input.
    int GetKey(bool Echo);
    // Typed input, standard input's semantics: >> word, >> number, >> character.
    std::istream& Typed() { return FTyped; }
    // Forgets the rest of the typed line (after input that could not be read as asked).
    void DiscardTypedLine();
    // Gives the terminal back its own settings (before other programs use it).
    void Restore();

    std::ostream& Screen() { return FScreen; }

private:
    class TLineBuf : public std::streambuf {
    public:
        explicit TLineBuf(Console& Owner) : FOwner(Owner) {}
        void Discard() { setg(FLine.data(), FLine.data() + FLine.size(), FLine.data() + FLine.size()); }
    protected:
        int_type underflow() override;
    private:
        Console& FOwner;
        std::string FLine;
    };

    int RawGet();
    void EnterKeyMode();

    std::istream& FKeys;
    std::ostream& FScreen;
    int FTerminalFd;
    bool FKeyMode = false;
    bool FAfterCR = false;
    TLineBuf FLineBuf;
    std::istream FTyped;
};
