/*
 * Tests Console, the key and screen layer: reading single keys, reading whole typed lines through
 * a line editor, and writing ANSI escape codes for drawing. Each test feeds a string stream as the
 * keyboard and captures the output in another, reading it back directly or through ScreenModel. It
 * also tests FitToField and ShownStream, which make text showable in a given number of cells.
 */
#include "Console.h"
#include "ScreenModel.h"
#include "Strings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(Console, KeysEnterAndEcho) {
    // The keys read as Enter, a, Enter, b, Enter, Enter, c. Only CR directly followed by LF is
    // merged, so "\r\r" gives two Enters.
    std::istringstream keys("\r\na\nb\r\rc");
    std::ostringstream screen;
    Console con(keys, screen);
    EXPECT_EQ(con.GetKey(false), 13); // the line feed after it belongs to the same Enter
    EXPECT_EQ(con.GetKey(true), 'a');
    EXPECT_EQ(con.GetKey(false), 13);
    EXPECT_EQ(con.GetKey(false), 'b');
    EXPECT_EQ(con.GetKey(false), 13);
    EXPECT_EQ(con.GetKey(false), 13);
    EXPECT_EQ(con.GetKey(false), 'c');
    // Reading past the last key throws EEndOfKeys.
    EXPECT_THROW(con.GetKey(false), EEndOfKeys);
    // Only the key read with echo true was written.
    EXPECT_EQ(screen.str(), "a");
}

TEST(Console, TypedInputIsLineBufferedWithEditing) {
    // 0x7f deletes the b while typing, so the first word is "ac". The screen shows the edited line
    // with its space.
    std::istringstream keys("ab\x7f"
                            "c d\r\nx oops 42\rz");
    std::ostringstream screen;
    Console con(keys, screen);
    Strings word;
    con.Typed() >> word;
    EXPECT_STREQ(word, "ac");
    EXPECT_EQ(ScreenModel(screen.str()).At(1, 1, 5), "ac d ");
    // The rest of the typed line waits for the next typed read; keys come after the line.
    EXPECT_EQ(con.GetKey(false), 'x');
    con.Typed() >> word;
    EXPECT_STREQ(word, "d");
    int number = 0;
    // The first line is used up, so the next typed line is read, and "oops" fails as a number.
    // DiscardTypedLine drops the unread " 42".
    EXPECT_FALSE(con.Typed() >> number);
    con.DiscardTypedLine();
    EXPECT_EQ(con.GetKey(false), 'z');
}

TEST(Console, Drawing) {
    std::istringstream keys;
    std::ostringstream screen;
    Console con(keys, screen);
    con.ClrScr();
    con.WriteAt(27, 1, "Corvale v1.1");
    con.Blank(62, 16, 3);
    con.WriteAt(3, 22, Strings("w"));
    // ClrScr also homes the cursor. WriteAt and Blank take column then row, which the codes give
    // as row;column.
    EXPECT_EQ(screen.str(), "\x1b[2J\x1b[H\x1b[1;27HCorvale v1.1\x1b[16;62H   \x1b[22;3Hw");
}

// What cursor, function and Alt keys send on common terminals; each is one key that does nothing.
const std::pair<const char*, const char*> kSequences[] = {
    {"Up", "\x1b[A"},
    {"Down (application mode)", "\x1bOB"},
    {"F1", "\x1bOP"},
    {"F1 (Linux console)", "\x1b[[A"},
    {"F5", "\x1b[15~"},
    {"F12 with Shift", "\x1b[24;2~"},
    {"Home", "\x1b[H"},
    {"Home (rxvt)", "\x1b[1~"},
    {"End", "\x1b[F"},
    {"End (rxvt)", "\x1b[4~"},
    {"Ctrl+Up", "\x1b[1;5A"},
    {"Alt+a", "\x1b"
              "a"},
    {"Alt+Up", "\x1b\x1b[A"},
};

TEST(Console, EscapeSequencesAreReadWholeAndDropped) {
    // Each sequence is placed before, inside and after the typed keys. It must neither be returned
    // nor echoed, and one at the end still ends the input.
    for (const auto& [name, sequence] : kSequences) {
        SCOPED_TRACE(name);
        std::istringstream keys(std::string(sequence) + "q" + sequence + "ab" + sequence + "c\n" + sequence);
        std::ostringstream screen;
        Console con(keys, screen);
        EXPECT_EQ(con.GetKey(true), 'q');
        Strings word;
        con.Typed() >> word;
        EXPECT_STREQ(word, "abc");
        EXPECT_THROW(con.GetKey(false), EEndOfKeys);
        EXPECT_EQ(ScreenModel(screen.str()).At(1, 1, 4), "qabc");
    }
    // A sequence cut short by a key that cannot belong to it leaves that key; Escape alone is
    // nothing (a terminal's lone Escape is told from a sequence by a pause, in the terminal test).
    std::istringstream keys("\x1b[1;\rx\x1b");
    std::ostringstream screen;
    Console con(keys, screen);
    EXPECT_EQ(con.GetKey(false), 13);
    EXPECT_EQ(con.GetKey(false), 'x');
    EXPECT_THROW(con.GetKey(false), EEndOfKeys);
}

TEST(Console, KeysBeyondAsciiAreWholeCharacters) {
    struct Case {
        const char* Name;
        const char* Keys;
        int Key;
        const char* Echo;
    };
    // A valid multi-byte character comes back as its code point and is echoed only if it takes one
    // cell. A bad byte comes back as its own value. In every case the next key is the following x.
    const Case cases[] = {
        {"two bytes", "\xc3\xa9", 0xE9, "\xc3\xa9"},
        {"three bytes", "\xe2\x82\xac", 0x20AC, "\xe2\x82\xac"},
        {"wide: two cells do not fit a one-cell field", "\xe4\xb8\xad", 0x4E2D, ""},
        {"combining mark alone", "\xcc\x81", 0x301, ""},
        {"byte that starts no character", "\xff", 0xFF, ""},
        {"continuation byte alone", "\x80", 0x80, ""},
        {"character cut short", "\xc3", 0xC3, ""},
        {"overlong form", "\xe0\x80\xaf", 0xE0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::istringstream keys(std::string(c.Keys) + "x");
        std::ostringstream screen;
        Console con(keys, screen);
        EXPECT_EQ(con.GetKey(true), c.Key);
        EXPECT_EQ(screen.str(), c.Echo);
        EXPECT_EQ(con.GetKey(false), 'x');
    }
}

TEST(Console, BackspaceRemovesWhatTheScreenShowsAsOneCharacter) {
    struct Case {
        const char* Name;
        const char* Typed;
        const char* Word;
        // Shown is the 4 cells from column 10, row 5.
        const char* Shown; // 4 cells from 10,5
        int Col;           // the cursor afterwards
    };
    // Backspace (0x7f or \b) removes a whole character. For a wide character that is two cells,
    // and a letter with a combining mark goes as one. Backspaces past the start do nothing.
    const Case cases[] = {
        {"two-byte character", "n\xc3\xa9\x7fo\n", "no", "no  ", 12},
        {"wide character", "\xe6\x97\xa5\xe6\x9c\xac\x7f\n", "\xe6\x97\xa5", "\xe6\x97\xa5  ", 12},
        {"letter with a combining mark", "ae\xcc\x81\x7f\n", "a", "a   ", 11},
        {"backspace key", "ab\xe2\x82\xac\b\bc\n", "ac", "ac  ", 12},
        {"more backspaces than characters", "\xc3\xa9\x7f\x7f\x7fok\n", "ok", "ok  ", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::istringstream keys(c.Typed);
        std::ostringstream screen;
        Console con(keys, screen);
        con.GotoXY(10, 5);
        Strings word;
        con.Typed() >> word;
        EXPECT_STREQ(word, c.Word);
        const ScreenModel shown(screen.str());
        EXPECT_EQ(shown.At(10, 5, 4), c.Shown);
        EXPECT_EQ(shown.Col, c.Col);
    }
}

TEST(Console, TypedLineStaysInItsField) {
    struct Case {
        const char* Name;
        const char* Typed;
        const char* Word;
        const char* Shown; // the field of 5 cells from 10,3
    };
    // A line longer than the field shows a leading "…" and its last characters. Control characters
    // are dropped from the line, and characters that cannot be shown are kept in the word but not
    // drawn.
    const Case cases[] = {
        {"fits", "abcde\n", "abcde", "abcde"},
        {"longer: its end after a mark", "abcdefgh\n", "abcdefgh", "…efgh"},
        {"back within the field", "abcdefgh\x7f\x7f\x7f\x7f\n", "abcd", "abcd "},
        {"wide characters", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         "…\xe6\x9c\xac\xe8\xaa\x9e"},
        {"control characters are neither shown nor kept",
         "a\x01"
         "b\x15"
         "c\x17\n",
         "abc", "abc  "},
        {"a Tab is kept: it ends the word", "1\t6\n", "1", "16   "},
        {"nor characters the terminal cannot show, but they are kept",
         "a\xcd\xb8"
         "b\xc2\x85\n",
         "a\xcd\xb8"
         "b\xc2\x85",
         "ab   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::istringstream keys(c.Typed);
        std::ostringstream screen;
        Console con(keys, screen);
        con.WriteAt(1, 3, "123456789     |");
        con.GotoXY(10, 3);
        // The cells before and after the 5-cell field must stay as written.
        con.TypedField(10, 3, 5);
        Strings word;
        con.Typed() >> word;
        EXPECT_STREQ(word, c.Word);
        const ScreenModel shown(screen.str());
        EXPECT_EQ(shown.At(1, 3, 9), "123456789");
        EXPECT_EQ(shown.At(10, 3, 5), c.Shown);
        EXPECT_EQ(shown.At(15, 3, 1), "|");
    }
    // Without a field the line goes from the cursor up to column 79, and never scrolls the screen.
    std::istringstream keys(std::string(200, 'x') + "\n");
    std::ostringstream screen;
    Console con(keys, screen);
    con.WriteAt(1, 1, "top");
    con.GotoXY(70, 25);
    Strings word;
    con.Typed() >> word;
    EXPECT_EQ(word.Length(), 200);
    const ScreenModel shown(screen.str());
    // Only columns 70 to 79 are used: the "…" and nine x's, with column 80 left blank.
    EXPECT_EQ(shown.At(70, 25, 11), "…xxxxxxxxx ");
    EXPECT_EQ(shown.At(1, 1, 3), "top");
}

TEST(Console, FitToField) {
    struct Case {
        const char* Text;
        int Width;
        const char* Shown;
    };
    // Text longer than Width keeps Width - 1 cells and ends in "…". Control and invalid bytes
    // become "?", two-cell characters count double, and a combining mark adds no width.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abcde", 5, "abcde"},
        {"abcdef", 5, "abcd…"},
        {"", 3, ""},
        {"12", 1, "…"},
        {"1234567890", 5, "1234…"},
        {"-2147483648", 5, "-214…"},
        {"a\x1b[2Jb\r\n", 20, "a?[2Jb??"},
        {"\xff"
         "x",
         5, "?x"},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 4, "\xe6\x97\xa5…"},
        {"\xe6\x97\xa5\xe6\x9c\xac", 4, "\xe6\x97\xa5\xe6\x9c\xac"},
        {"e\xcc\x81", 1, "e\xcc\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FitToField(c.Text, c.Width), c.Shown);
    }
}

TEST(Console, ShownStreamShowsTextAsTheScreenDoes) {
    std::ostringstream target;
    {
        // ShownStream writes "?" for the escape, tab, CR and invalid bytes but keeps the line
        // feed. Bytes of an unfinished character wait, even through a flush.
        ShownStream shown(target);
        shown << "a\x1b[31mb\n"
              << "\xc3";
        // The first byte of a character waits for the rest.
        EXPECT_EQ(target.str(), "a?[31mb\n");
        shown << "\xa9 \xff\t\r\n"
              << "\xe2\x80";
        shown.flush();
        EXPECT_EQ(target.str(), "a?[31mb\n\xc3\xa9 ???\n");
    }
    // At its end what never became a character is shown too.
    EXPECT_EQ(target.str(), "a?[31mb\n\xc3\xa9 ???\n??");
}

} // namespace
