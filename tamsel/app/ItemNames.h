#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>

// The one conversion between an item's name as a library or a texture stores it and the name as the windows
// show it: each byte is one Latin-1 character, so that every name read from a file shows and saves back byte
// for byte.

// The message that refuses Text as a name, or an empty string when every character of Text can be stored:
// a zero character cannot, nor one beyond Latin-1.
QString NameRefusal(const QString& Text);

// Text as name bytes. Throws Exception with the NameRefusal message when a character cannot be stored.
std::string NameBytes(const QString& Text);

QString NameText(const std::string& Bytes);

// A name field of 16 bytes, up to its first zero; a name that fills all 16 bytes has none.
QString NameText(const std::array<std::uint8_t, 16>& Field);
