/*
 * Case-insensitive text lookup for TStringList; only ASCII letters are folded, so every other byte
 * must match exactly.
 */
#include "platform/Lists.h"

#include <algorithm>

namespace {

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// A linear search: when several entries differ only in case, the earliest one wins.
std::ptrdiff_t TStringList::IndexOf(const std::string& s) const {
    for (std::size_t i = 0; i < FStrings.size(); ++i)
        if (SameText(FStrings[i], s)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}
