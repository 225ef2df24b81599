/*
 * Checks the Strings type case by case: null and empty stay distinct, along with concatenation,
 * integer text, copying, Delete, Insert, substrings and Position. The warnings these print are
 * captured from standard error and compared whole. Fatal misuse is checked through FatalMessage,
 * and refused storage through death tests that switch the nothrow array allocation below to fail.
 * GetLine and word input are checked for how they split long input and which stream flags they
 * leave.
 */
#include "Strings.h"
#include "FatalMessage.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <functional>
#include <new>
#include <sstream>
#include <string>

namespace {
// Set inside a death test to make the free store refuse the string type's requests.
bool FailAllocations = false;
} // namespace

// Replaces the global nothrow array form for the whole test program. It fails only after a death
// test's child sets FailAllocations, and the cases there expect Strings to assert when this gives
// null. Otherwise it forwards to the throwing form, turning bad_alloc into null as the nothrow
// form must.
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
    if (FailAllocations) return nullptr;
    try {
        return ::operator new[](Size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Expected warnings are the shared prefix followed by the operation's name, so a message naming
// the wrong operation fails.
const std::string LastTooBigDelete = std::string(Strings::LastTooBig) + "Delete.\n";
const std::string FirstPastLastDelete = std::string(Strings::FirstPastLast) + "Delete.\n";
const std::string LastTooBigSubstring = std::string(Strings::LastTooBig) + "Substring.\n";

std::string Str(const Strings& S) {
    // Null prints as a marker, so a null result is never mistaken for an empty one. The text is
    // taken by Length, so no terminator is assumed.
    return S.IsNull() ? "<null>" : std::string(S.String_, std::size_t(S.Length()));
}

TEST(Strings, MessagesAreTheDriversOwn) {
    EXPECT_STREQ(Strings::FirstPastLast, "\n*** 1st index exceeds 2nd index in call to ");
    EXPECT_STREQ(Strings::LastTooBig, "\nw - 2nd index exceeds string length in call to ");
    EXPECT_STREQ(Strings::PosTooBig, "\nInsert: insertion point past end of string !\n");
}

TEST(Strings, NullAndEmptyStayApart) {
    struct Case {
        const char* Name;
        Strings A, B;
        bool Equal;
    };
    // Null equals only null, even though both null and empty report length 0.
    const Case cases[] = {
        {"null vs empty", Strings(), Strings(""), false},
        {"null vs null", Strings(), Strings(nullptr), true},
        {"empty vs empty", Strings(""), Strings(""), true},
        {"case matters", Strings("abc"), Strings("ABC"), false},
        {"same text", Strings("abc"), Strings("abc"), true},
        {"prefix", Strings("ab"), Strings("abc"), false},
        {"copy of null", Strings(Strings()), Strings(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.A == c.B, c.Equal);
        EXPECT_EQ(c.A != c.B, !c.Equal);
    }
    EXPECT_EQ(Strings().Length(), 0);
    EXPECT_EQ(Strings("").Length(), 0);
    EXPECT_TRUE(Strings().IsNull());
    EXPECT_FALSE(Strings("").IsNull());
}

TEST(Strings, Concatenation) {
    struct Case {
        Strings A, B;
        const char* Expected;
    };
    // A null operand adds nothing, and two nulls give null, not empty.
    const Case cases[] = {
        {Strings(), Strings("abc"), "abc"},
        {Strings("abc"), Strings(), "abc"},
        {Strings(), Strings(), "<null>"},
        {Strings(""), Strings(""), ""},
        {Strings("c:"), Strings("\\quake"), "c:\\quake"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(Str(c.A & c.B), c.Expected);
    }
}

TEST(Strings, FromInteger) {
    const std::pair<int, const char*> cases[] = {
        {124, "124"}, {-5, "-5"}, {0, "0"}, {INT_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(Str(Strings(value)), text);
}

TEST(Strings, AssignmentCopiesAndKeepsNull) {
    Strings a("abc");
    Strings b = a;
    b[0] = 'x';
    EXPECT_EQ(Str(a), "abc");
    // Assigning an object to itself must leave its text intact.
    const Strings& same = a; // through a reference, which the compiler does not flag
    a = same;
    EXPECT_EQ(Str(a), "abc");
    a = Strings();
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(a.Length(), 0);
}

TEST(Strings, Delete) {
    struct Case {
        const char* Text;
        unsigned First, Last;
        const char* Expected;
        int Result;
        std::string Message;
    };
    // On the nine characters c:\quake\, 3..99 clamps the last index to 8 with a warning and leaves
    // c:\. A first index past the last returns 0 and changes nothing. unsigned(-1)..2 on ab first
    // clamps 2 to 1, then finds the first index past it, so both warnings print.
    const Case cases[] = {
        {"c:\\quake\\", 8, 8, "c:\\quake", 1, ""},
        {"c:\\quake\\", 3, 99, "c:\\", 1, LastTooBigDelete},
        {"c:\\quake\\", 5, 2, "c:\\quake\\", 0, FirstPastLastDelete},
        {"", 0, 0, "", 1, LastTooBigDelete},
        {"abc", 0, 2, "", 1, ""},
        {"abc", 0, 0, "bc", 1, ""},
        {"abc", 1, 1, "ac", 1, ""},
        {"ab", unsigned(-1), 2, "ab", 0, LastTooBigDelete + FirstPastLastDelete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " " + std::to_string(c.First) + ".." + std::to_string(c.Last));
        Strings s(c.Text);
        CaptureStderr();
        const int result = s.Delete(c.First, c.Last);
        EXPECT_EQ(GetCapturedStderr(), c.Message);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(Str(s), c.Expected);
    }
}

TEST(Strings, Insert) {
    struct Case {
        const char* Text;
        const char* Inserted;
        unsigned Pos;
        const char* Expected;
        std::string Message;
    };
    // A position past the end warns but still appends and returns 1.
    const Case cases[] = {
        {"e1m1", ".bsp", 4, "e1m1.bsp", ""}, {"e1m1", ".bsp", 99, "e1m1.bsp", Strings::PosTooBig},
        {"e1m1", "x", 0, "xe1m1", ""},       {"e1m1", "_", 2, "e1_m1", ""},
        {"", "abc", 0, "abc", ""},           {"abc", "", 1, "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        Strings s(c.Text);
        CaptureStderr();
        EXPECT_EQ(s.Insert(Strings(c.Inserted), c.Pos), 1);
        EXPECT_EQ(GetCapturedStderr(), c.Message);
        EXPECT_EQ(Str(s), c.Expected);
    }
}

TEST(Strings, Substring) {
    struct Case {
        const char* Text;
        unsigned First, Last;
        const char* Expected;
        std::string Message;
    };
    // On abc, 1..99 clamps the last index to 2 and gives bc. An empty text always warns, since
    // even index 0 is past its end.
    const Case cases[] = {
        {"c:\\quake", 3, 7, "quake", ""},
        {"c:\\quake", 0, 0, "c", ""},
        {"abc", 1, 99, "bc", LastTooBigSubstring},
        {"", 0, 0, "", LastTooBigSubstring},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const Strings s(c.Text);
        CaptureStderr();
        const Strings sub = s(c.First, c.Last);
        EXPECT_EQ(GetCapturedStderr(), c.Message);
        EXPECT_EQ(Str(sub), c.Expected);
    }
}

TEST(Strings, Position) {
    struct Case {
        const char* Text;
        const char* Wanted;
        int Expected;
    };
    // The search is case sensitive and gives the first match. aab checks a restart after a partial
    // match, and xyzab checks a match that would run off the end. An empty pattern is found at 0
    // in abc but not in an empty text.
    const Case cases[] = {
        {"maps\\e1m1.map", ".map", 9},
        {"e1m1.MAP", ".map", -1},
        {"\"wad\" \"gfx/base.wad\"", "wad", 1},
        {"abc", "", 0},
        {"", "", -1},
        {"ab", "abc", -1},
        {"abcab", "ab", 0},
        {"aab", "ab", 1},
        {"xyzab", "abc", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " / " + c.Wanted);
        EXPECT_EQ(Strings(c.Text).Position(Strings(c.Wanted)), c.Expected);
    }
}

TEST(Strings, IndexPastEndIsFatal) {
    EXPECT_EQ(FatalMessage([] {
                  Strings s("e1m1");
                  (void)s[4];
              }),
              "\n*** Attempted access past end of String in [].\n");
    // For an empty text, unsigned(0) - 1 wraps to the largest index, so the check must treat it as
    // past the end rather than as negative.
    EXPECT_EQ(FatalMessage([] {
                  const Strings s("");
                  (void)s[unsigned(s.Length()) - 1];
              }),
              Strings::PastEnd);
}

TEST(Strings, ReversedSubstringIsFatal) {
    struct Case {
        Strings Text;
        unsigned First, Last;
    };
    // Null counts as length 0 here, so 2..7 clamps with a warning before the reversed indices are
    // fatal. 5..2 on a nine-character text stays in range and prints no warning.
    const Case cases[] = {
        {Strings("c:\\quake\\"), 5, 2},
        {Strings("abc"), 3, 99},
        {Strings(""), 1, 0},
        {Strings(), 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.First) + ".." + std::to_string(c.Last));
        testing::internal::CaptureStderr();
        const std::string message = FatalMessage([&c] { (void)c.Text(c.First, c.Last); });
        const std::string warned = testing::internal::GetCapturedStderr();
        EXPECT_EQ(message, "\n*** 1st index exceeds 2nd index in call to Substring.\n");
        // A last index past the end is clamped first, with its own warning.
        EXPECT_EQ(warned, c.Last >= unsigned(c.Text.Length())
                              ? std::string(Strings::LastTooBig) + "Substring.\n"
                              : std::string());
    }
}

TEST(StringsDeathTest, RefusedStorageNamesTheCondition) {
    struct Case {
        const char* Name;
        std::function<void()> Run;
        const char* Report;
    };
    // Each allocation switch comes after the inputs are built, so only the allocation under test
    // is refused. The reports are patterns matched against the child's standard error, with dots
    // escaped.
    const Case cases[] = {
        {"from text",
         [] {
             FailAllocations = true;
             Strings s("abc");
         },
         "Assertion failed: String_ != 0, file Strings"},
        {"copy",
         [] {
             const Strings a("abc");
             FailAllocations = true;
             Strings b(
                 a); /* NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested */
         },
         "failed: String_ != 0"},
        {"concatenation",
         [] {
             const Strings a("ab"), b("c");
             FailAllocations = true;
             (void)(a & b);
         },
         "failed: S\\.String_ != 0"},
        {"substring",
         [] {
             const Strings a("abc");
             FailAllocations = true;
             (void)a(0, 1);
         },
         "failed: S\\.String_ != 0"},
        {"word input",
         [] {
             std::istringstream in("word");
             Strings s;
             FailAllocations = true;
             in >> s;
         },
         "failed: Str\\.String_ != 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EXIT(c.Run(), testing::KilledBySignal(SIGABRT), c.Report);
    }
}

TEST(Strings, GetLineSplitsLongLinesAndKeepsTheRest) {
    // With a limit of 1024 a call takes at most 1023 characters, so 1500 come out as 1023 and then
    // 477. The following call still finds its own line.
    std::istringstream in(std::string(1500, 'x') + "\nnext\n");
    Strings line;
    line.GetLine(in, 1024, '\n');
    EXPECT_EQ(line.Length(), 1023);
    line.GetLine(in, 1024, '\n');
    EXPECT_EQ(line.Length(), 477);
    line.GetLine(in, 1024, '\n');
    EXPECT_EQ(Str(line), "next");
    // Splitting a long line must leave no failbit, or the read after it would stop.
    EXPECT_TRUE(in.good());

    std::istringstream small("abcdef\n");
    line.GetLine(small, 4, '\n');
    EXPECT_EQ(Str(line), "abc");
    line.GetLine(small, 4, '\n');
    EXPECT_EQ(Str(line), "def");
}

TEST(Strings, GetLineStreamStates) {
    struct Case {
        const char* Name;
        const char* Input;
        bool FailFirst;
        const char* Expected;
        bool Eof, Fail;
    };
    // Each line starts as old, so every case shows whether it is replaced. Reading at the end, or
    // from a stream that has already failed, empties it and sets failbit. A last line without a
    // terminator sets only eof.
    const Case cases[] = {
        {"line with end", "abc\nrest", false, "abc", false, false},
        {"last line without end", "abc", false, "abc", true, false},
        {"empty line", "\nx", false, "", false, false},
        {"at the end", "", false, "", true, true},
        {"already failed", "abc\n", true, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::istringstream in(c.Input);
        if (c.FailFirst) in.setstate(std::ios::failbit);
        Strings line("old");
        line.GetLine(in, 1024, '\n');
        EXPECT_EQ(Str(line), c.Expected);
        EXPECT_EQ(in.eof(), c.Eof);
        EXPECT_EQ(in.fail(), c.Fail);
    }
}

TEST(Strings, WordInput) {
    // Leading tabs, carriage returns and line feeds are skipped like spaces, and the space after a
    // word is left unread, as peek shows.
    std::istringstream in("  \t\r\nc:\\quake\\tools  gfx/base.wad\nlast");
    Strings word;
    in >> word;
    EXPECT_EQ(Str(word), "c:\\quake\\tools");
    EXPECT_EQ(in.peek(), ' ');
    in >> word;
    EXPECT_EQ(Str(word), "gfx/base.wad");
    in >> word;
    EXPECT_EQ(Str(word), "last");
    EXPECT_TRUE(in.eof());
    in >> word;
    EXPECT_EQ(Str(word), "");
    EXPECT_TRUE(in.fail());

    std::istringstream blanks("   \n ");
    blanks >> word;
    EXPECT_EQ(Str(word), "");

    // A long word is split at 1023 characters like a long line, and the rest comes out on the next
    // read.
    std::istringstream longWord(std::string(1500, 'w') + " x");
    longWord >> word;
    EXPECT_EQ(word.Length(), 1023);
    longWord >> word;
    EXPECT_EQ(word.Length(), 477);
}

TEST(Strings, OutputWritesOnlyTheCharacters) {
    std::ostringstream out;
    // Null and empty write nothing at all, not a marker.
    out << Strings("ab") << Strings() << Strings("") << Strings("c");
    EXPECT_EQ(out.str(), "abc");
}

} // namespace
