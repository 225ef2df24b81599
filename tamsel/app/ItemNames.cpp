/*
 * Converts item names between their stored bytes and the text the windows show, one Latin-1
 * character per byte. NameRefusal decides which texts can be stored, and NameBytes enforces that.
 */
#include "app/ItemNames.h"

#include "platform/Exceptions.h"

#include <algorithm>

QString NameRefusal(const QString& Text) {
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // a zero byte would end the name in a texture's header and in the directory's name field
        if (Text[i].unicode() == 0) return "A name cannot hold the character U+0000";
        if (Text[i].unicode() <= 0xFF) continue;
        // A character above U+FFFF takes two UTF-16 units, so both are quoted to show the whole
        // character. For example, "é" (U+00E9) passes, and "€" (U+20AC) is refused.
        const qsizetype length = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
        return "A name cannot hold the character \"" + Text.mid(i, length) + "\"";
    }
    return {};
}

std::string NameBytes(const QString& Text) {
    const QString refusal = NameRefusal(Text);
    if (!refusal.isEmpty()) throw Exception(refusal.toStdString());
    return Text.toLatin1().toStdString();
}

QString NameText(const std::string& Bytes) {
    return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

QString NameText(const std::array<std::uint8_t, 16>& Field) {
    const auto end = std::find(Field.begin(), Field.end(), std::uint8_t{0});
    // A field without a zero byte yields all 16 characters.
    return QString::fromLatin1(reinterpret_cast<const char*>(Field.data()), end - Field.begin());
}
