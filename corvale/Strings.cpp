/*
 * Implements Strings as a heap buffer of Length_ characters plus a terminator, where a null
 * pointer is the null string. Every constructor and assignment makes a fresh copy through
 * Allocate, which aborts with an assertion-style message instead of throwing when memory runs out.
 * Delete and Insert rebuild the text from substrings joined with &. Misuse that can be repaired is
 * warned about on standard error and clamped; an index past the end or a reversed range throws
 * EFatal through Stop. Input reads bytes straight from the stream buffer, with lines and words
 * capped by kLineBuffer.
 */
#include "Strings.h"

#include "Fatal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <string>

namespace {

// Lines and words keep at most one less than this: 1023 characters.
constexpr unsigned kLineBuffer = 1024;

[[noreturn]] void Stop(const std::string& Message) {
    throw EFatal(Message);
}

// Operation completes the messages that end in "in call to ", such as "Delete.\n".
void Warn(const char* Message, const char* Operation = "") {
    std::fputs(Message, stderr);
    std::fputs(Operation, stderr);
    std::fflush(stderr);
}

// The free store failing is not something the driver can repair: report the condition and stop.
char* Allocate(std::size_t Count, const char* Condition) {
    char* p = new (std::nothrow) char[Count];
    if (p == nullptr) {
        std::fprintf(stderr, "Assertion failed: %s, file Strings.cpp\n", Condition);
        std::abort();
    }
    return p;
}

// Only these four separate words; vertical tab and form feed belong to a word.
bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Chars may be null when Count is 0. Count + 1 is computed in size_t, so even the largest unsigned
// Count cannot wrap to a zero-byte buffer.
Strings Strings::FromChars(const char* Chars, unsigned Count, const char* Condition) {
    Strings s;
    s.String_ = Allocate(std::size_t{Count} + 1, Condition);
    if (Count > 0) std::memcpy(s.String_, Chars, Count);
    s.String_[Count] = '\0';
    s.Length_ = static_cast<int>(Count);
    return s;
}

// Word input fills the target's own storage, so a failed request names the target.
void Strings::Replace(const char* Chars, unsigned Count, const char* Condition) {
    // The copy is made before the old storage is freed, so Chars may point into the current text.
    char* fresh = Allocate(std::size_t{Count} + 1, Condition);
    if (Count > 0) std::memcpy(fresh, Chars, Count);
    fresh[Count] = '\0';
    delete[] String_;
    String_ = fresh;
    Length_ = static_cast<int>(Count);
}

// A null pointer gives the null string, not an empty one.
Strings::Strings(const char* Str) {
    if (Str == nullptr) return;
    std::size_t n = std::strlen(Str);
    String_ = Allocate(n + 1, "String_ != 0");
    std::memcpy(String_, Str, n + 1);
    Length_ = static_cast<int>(n);
}

Strings::Strings(const Strings& Str) : Length_(Str.Length_) {
    if (Str.String_ == nullptr) return;
    String_ = Allocate(std::size_t(Length_) + 1, "String_ != 0");
    std::memcpy(String_, Str.String_, std::size_t(Length_) + 1);
}

// 16 chars hold any 32-bit int: -2147483648 takes 11 plus the terminator.
Strings::Strings(int IntVal) {
    char text[16];
    std::snprintf(text, sizeof text, "%i", IntVal);
    *this = Strings(text);
}

Strings::~Strings() {
    delete[] String_;
    String_ = nullptr;
    Length_ = 0;
}

// A null source leaves this null too; the old buffer is freed only after the copy succeeded.
Strings& Strings::operator=(const Strings& Str) {
    if (this == &Str) return *this;
    char* fresh = nullptr;
    if (Str.String_ != nullptr) {
        fresh = Allocate(std::size_t(Str.Length_) + 1, "String_ != 0");
        std::memcpy(fresh, Str.String_, std::size_t(Str.Length_) + 1);
    }
    delete[] String_;
    String_ = fresh;
    Length_ = Str.Length_;
    return *this;
}

// The index of the terminator is refused too; on a null or empty string every index is.
char& Strings::operator[](unsigned i) {
    if (i >= unsigned(Length_)) Stop(PastEnd);
    return String_[i];
}

const char& Strings::operator[](unsigned i) const {
    if (i >= unsigned(Length_)) Stop(PastEnd);
    return String_[i];
}

// Example: "abcdef".Delete(1, 3) joins "a" and "ef" into "aef". A reversed range warns, changes
// nothing and returns 0.
int Strings::Delete(unsigned First, unsigned Last) {
    if (Last >= unsigned(Length_)) {
        Warn(LastTooBig, "Delete.\n");
        Last = unsigned(Length_) - 1;
    }
    if (Last < First) {
        Warn(FirstPastLast, "Delete.\n");
        return 0;
    }
    Strings left = First == 0 ? Strings("") : (*this)(0, First - 1);
    Strings right = Last == unsigned(Length_) - 1 ? Strings("") : (*this)(Last + 1, unsigned(Length_) - 1);
    *this = left & right;
    return 1;
}

// Example: "abc".Insert("XY", 1) gives "aXYbc". Pos equal to Length_ appends; a larger Pos is
// clamped to that with a warning.
int Strings::Insert(const Strings& Str, unsigned Pos) {
    if (Pos > unsigned(Length_)) {
        Warn(PosTooBig);
        Pos = unsigned(Length_);
    }
    Strings left = Pos == 0 ? Strings("") : (*this)(0, Pos - 1);
    Strings right = Pos == unsigned(Length_) ? Strings("") : (*this)(Pos, unsigned(Length_) - 1);
    *this = left & Str & right;
    return 1;
}

// Returns the first index where Str starts, or -1. An empty or null Str matches at 0 in a
// non-empty text, but an empty text matches nothing because the loop never runs. Example:
// "e1m1.map".Position(".map") is 4.
int Strings::Position(const Strings& Str) const {
    for (int i = 0; i < Length_; ++i) {
        if (Str.Length_ <= Length_ - i &&
            (Str.Length_ == 0 || std::memcmp(String_ + i, Str.String_, std::size_t(Str.Length_)) == 0))
            return i;
    }
    return -1;
}

// Example: "abc"(1, 9) warns, clamps Last to 2 and returns "bc"; "abc"(2, 1) throws.
Strings Strings::operator()(unsigned First, unsigned Last) const {
    if (Last >= unsigned(Length_)) {
        Warn(LastTooBig, "Substring.\n");
        Last = unsigned(Length_) - 1;
    }
    // On an empty text the clamped last index wraps round: only a range from 0 is still empty and
    // inside the text, any later start would read far past it.
    if (Last < First || First > unsigned(Length_)) {
        Stop(std::string(FirstPastLast) + "Substring.\n");
    }
    // On an empty text the clamped range 0..-1 is empty; the unsigned count wraps to 0.
    unsigned count = Last - First + 1;
    return FromChars(count == 0 ? nullptr : String_ + First, count, "S.String_ != 0");
}

// Reads at most min(MaxChars, 1024) - 1 characters, so MaxChars 80 keeps 79. UntilChar is consumed
// but not stored; a line cut at the limit leaves its rest in the stream. The end of input sets
// eofbit, plus failbit when nothing was read. A stream that had already failed yields an empty,
// not a null, string.
std::istream& Strings::GetLine(std::istream& In, unsigned MaxChars, char UntilChar) {
    if (In.fail()) {
        *this = Strings("");
        return In;
    }
    const unsigned limit = std::min(MaxChars, kLineBuffer);
    std::string read;
    std::streambuf* buf = In.rdbuf();
    std::ios_base::iostate state = std::ios_base::goodbit;
    while (limit > 0 && read.size() < limit - 1) {
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            state |= std::ios_base::eofbit;
            if (read.empty()) state |= std::ios_base::failbit;
            break;
        }
        if (static_cast<char>(c) == UntilChar) break;
        read.push_back(static_cast<char>(c));
    }
    *this = FromChars(read.data(), unsigned(read.size()), "String_ != 0");
    if (state != std::ios_base::goodbit) In.setstate(state);
    return In;
}

// A null operand gives a copy of the other, so the result is null only when both are.
Strings operator&(const Strings& S1, const Strings& S2) {
    if (S1.String_ == nullptr) return S2;
    if (S2.String_ == nullptr) return S1;
    Strings s;
    const std::size_t n1 = std::size_t(S1.Length_), n2 = std::size_t(S2.Length_);
    s.String_ = Allocate(n1 + n2 + 1, "S.String_ != 0");
    std::memcpy(s.String_, S1.String_, n1);
    std::memcpy(s.String_ + n1, S2.String_, n2 + 1);
    s.Length_ = static_cast<int>(n1 + n2);
    return s;
}

// Equal pointers cover two null strings; a null and an empty string are unequal. memcmp over
// Length_ also compares bytes past an embedded NUL.
bool operator==(const Strings& S1, const Strings& S2) {
    if (S1.String_ == S2.String_) return true;
    if (S1.String_ == nullptr || S2.String_ == nullptr) return false;
    return S1.Length_ == S2.Length_ && std::memcmp(S1.String_, S2.String_, std::size_t(S1.Length_)) == 0;
}

bool operator!=(const Strings& S1, const Strings& S2) {
    return !(S1 == S2);
}

std::istream& operator>>(std::istream& InStream, Strings& Str) {
    // A word longer than the buffer is split: the rest stays in the stream as the next word.
    if (!InStream.good()) {
        // A stream that is not good yields an empty word with failbit, never the target's old
        // text.
        Str.Replace("", 0, "Str.String_ != 0");
        InStream.setstate(std::ios_base::failbit);
        return InStream;
    }
    // sgetc and snextc only peek at the current character, so the blank that ends a word stays in
    // the stream.
    std::streambuf* buf = InStream.rdbuf();
    const int eof = std::char_traits<char>::eof();
    int c = buf->sgetc();
    while (c != eof && IsBlank(c))
        c = buf->snextc();
    std::string word;
    while (c != eof && !IsBlank(c) && word.size() < kLineBuffer - 1) {
        word.push_back(static_cast<char>(c));
        c = buf->snextc();
    }
    std::ios_base::iostate state = std::ios_base::goodbit;
    if (c == eof) state |= std::ios_base::eofbit;
    if (word.empty()) state |= std::ios_base::failbit;
    Str.Replace(word.data(), unsigned(word.size()), "Str.String_ != 0");
    if (state != std::ios_base::goodbit) InStream.setstate(state);
    return InStream;
}

// Writes Length_ bytes, not up to the first NUL; a null string writes nothing.
std::ostream& operator<<(std::ostream& OutStream, const Strings& Str) {
    if (Str.String_ != nullptr) OutStream.write(Str.String_, Str.Length_);
    return OutStream;
}
