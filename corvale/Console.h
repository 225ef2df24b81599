#pragma once

#include <iosfwd>
#include <istream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

class Strings;

// Thrown when the keys run out (piped input at its end), and when Q is pressed while the terminal
// is too small for the screen: the menu treats it as quitting.
struct EEndOfKeys {};

// Text as it is shown in a field of Width columns: what the screen cannot show as text (control
// characters, bytes that are no UTF-8) becomes "?", and a text wider than the field is cut so that
// "…" in the field's last column marks that it goes on.
std::string FitToField(std::string_view Text, int Width);

// Text as the screen shows it in a line of its own: as FitToField shows it, never cut.
std::string Shown(std::string_view Text);

// An output stream that passes text on to Target as the screen shows it: line feeds stay, control
// characters and bytes that are no UTF-8 become "?", so that no name written through it can move the
// cursor or recolour the terminal. A character cut between two writes waits for its last bytes.
class ShownStream : public std::ostream {
public:
    explicit ShownStream(std::ostream& Target);
    ~ShownStream() override;
    ShownStream(const ShownStream&) = delete;
    ShownStream& operator=(const ShownStream&) = delete;

private:
    class TBuf : public std::streambuf {
    public:
        explicit TBuf(std::ostream& Target) : FTarget(Target) {}
        // Passes on what waits, also a character that will never be whole.
        void PassAll();

    protected:
        int_type overflow(int_type C) override;
        std::streamsize xsputn(const char* Text, std::streamsize Count) override;
        int sync() override;

    private:
        void Pass(bool All);
        std::ostream& FTarget;
        std::string FWaiting;
    };
    TBuf FBuf;
};

// The text console of 80 by 25 cells: clear screen, cursor to column and row (both from 1) and
// writing, as VT100 sequences on the screen stream; single keys and typed input from the key stream.
// Typed input is read a line at a time with echo and editing inside its field, and what a read
// leaves of the line waits for the next typed read, as a line-buffered standard input does. Keys
// are read whole: a UTF-8 character is one key, and the escape sequences of cursor and function
// keys are read and dropped. A carriage return or a line feed is Enter; a line feed that comes right
// after a carriage return is dropped.
//
// When the keys come from a terminal, BeginScreen switches it to single-key mode (put back at exit,
// on a fatal signal, on suspend and by Restore), redraws the whole screen on resume and on resize
// from the cells it keeps, and while the terminal is smaller than 80 by 25 says so and waits for a
// resize or Q. One console per process uses the terminal; it lives on the main thread.
// Before a message that ends the program: the screen is flushed, the terminal gets its own mode back
// and the cursor goes below the screen on a fresh line, as on suspend.
void LeaveScreen();

class Console {
public:
    static constexpr int Columns = 80, Rows = 25;

    Console(std::istream& Keys, std::ostream& Screen, int TerminalFd = -1);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void BeginScreen();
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

    // One key, with or without echo; Enter comes back as 13, a character beyond ASCII as its code
    // point. Echo writes only a character one cell wide. Throws EEndOfKeys at the end of input.
    int GetKey(bool Echo);
    // Typed input, standard input's semantics: >> word, >> number, >> character. A line started
    // by a read throws EEndOfKeys through the stream when Q ends a too-small terminal's wait.
    std::istream& Typed() { return FTyped; }
    // The field where the next typed line is echoed: Width cells from X,Y. Without one, the line is
    // echoed from the cursor to column 79.
    void TypedField(int X, int Y, int Width) { FField = TField{X, Y, Width}; }
    // Forgets the rest of the typed line (after input that could not be read as asked).
    void DiscardTypedLine();
    // Gives the terminal back its own settings (before other programs use it).
    void Restore();

    std::ostream& Screen() { return FScreen; }

private:
    struct TField {
        int X, Y, Width;
    };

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

    int NextByte(bool WaitForKey);
    int ReadKey(std::string& Text);
    void SkipEscapeSequence();
    int ReadUtf8(int Lead, std::string& Text);
    void HandleTerminalEvents();
    bool CheckSize();
    void Repaint();
    void Put(std::string_view Text);
    void NewLine();
    void EchoField(const TField& Field, const std::string& Line, std::string& Shown);
    void EnterKeyMode();

    std::istream& FKeys;
    std::ostream& FScreen;
    int FTerminalFd;
    bool FAfterCR = false;
    int FPushedBack = -1;
    bool FScreenMode = false;
    bool FHidden = false; // the terminal is too small: drawing goes to the cells only
    std::vector<std::string> FCells;
    int FX = 1, FY = 1;
    std::optional<TField> FField;
    TLineBuf FLineBuf;
    std::istream FTyped;
};
