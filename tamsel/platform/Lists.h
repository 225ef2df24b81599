#pragma once

#include "platform/Exceptions.h"

#include <cstddef>
#include <string>
#include <vector>

// An ordered list of texts.
class TStringList {
public:
    std::size_t Count() const { return FStrings.size(); }
    // Throws ERangeError for an index outside the list.
    const std::string& operator[](std::size_t index) const {
        if (index >= FStrings.size()) throw ERangeError();
        return FStrings[index];
    }
    std::size_t Add(std::string s) {
        FStrings.push_back(std::move(s));
        return FStrings.size() - 1;
    }
    void Delete(std::size_t index) {
        if (index >= FStrings.size()) throw ERangeError();
        FStrings.erase(FStrings.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void Clear() { FStrings.clear(); }
    // First index of a text equal to s when the letters A-Z are folded, or -1.
    std::ptrdiff_t IndexOf(const std::string& s) const;

    auto begin() const { return FStrings.begin(); }
    auto end() const { return FStrings.end(); }

private:
    std::vector<std::string> FStrings;
};

// Equality of two texts where only the letters A to Z and a to z are folded.
bool SameText(const std::string& a, const std::string& b);
