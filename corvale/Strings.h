#pragma once

#include <iosfwd>

// The driver's one text type: an owned heap copy of the characters and their count. The null string
// (no storage) and the empty string (a lone terminator) are kept apart. Misuse is reported on standard
// error; an index past the end and a reversed substring range throw EFatal with their message, which
// ends the program with status -1.
class Strings {
public:
    char* String_ = nullptr;
    int Length_ = 0;

    static constexpr const char* FirstPastLast = "\n*** 1st index exceeds 2nd index in call to ";
    static constexpr const char* LastTooBig = "\nw - 2nd index exceeds string length in call to ";
    static constexpr const char* PosTooBig = "\nInsert: insertion point past end of string !\n";
    static constexpr const char* PastEnd = "\n*** Attempted access past end of String in [].\n";

    Strings() = default;
    Strings(const char* Str);
    Strings(const Strings& Str);
    explicit Strings(int IntVal);
    ~Strings();

    Strings& operator=(const Strings& Str);

    operator const char*() const { return String_; }
    int Length() const { return Length_; }
    char& operator[](unsigned i);
    const char& operator[](unsigned i) const;
    int Delete(unsigned First, unsigned Last);
    int Insert(const Strings& Str, unsigned Pos);
    int Position(const Strings& Str) const;
    Strings operator()(unsigned First, unsigned Last) const;
    std::istream& GetLine(std::istream& In, unsigned MaxChars, char UntilChar);

    bool IsNull() const { return String_ == nullptr; }

private:
    static Strings FromChars(const char* Chars, unsigned Count, const char* Condition);
    void Replace(const char* Chars, unsigned Count, const char* Condition);
    friend Strings operator&(const Strings& S1, const Strings& S2);
    friend std::istream& operator>>(std::istream& InStream, Strings& Str);
};

Strings operator&(const Strings& S1, const Strings& S2);
bool operator==(const Strings& S1, const Strings& S2);
bool operator!=(const Strings& S1, const Strings& S2);
std::istream& operator>>(std::istream& InStream, Strings& Str);
std::ostream& operator<<(std::ostream& OutStream, const Strings& Str);
