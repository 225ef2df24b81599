/*
 * Gives stream handlers file loading and saving, writes text byte by byte, and splits a stream
 * into tokens. NextToken first calls SkipToToken, which leaves the stream on the token's first
 * byte. It then reads a plain token, a quoted string or a brace group from there.
 */
#include "library/StreamHandlerUnit.h"

#include "platform/Exceptions.h"

#include <filesystem>

void TSubBaseStreamHandler::LoadFromFile(const std::string& fileName) {
    std::error_code ec;
    // The error_code forms report failure as false instead of throwing, so a path that cannot be
    // checked counts as not found, as does a directory.
    if (!std::filesystem::exists(fileName, ec) || std::filesystem::is_directory(fileName, ec))
        throw Exception("TBaseStreamHandler.LoadFromFile error : " + fileName + " not found.");
    // Read only: a palette the user may read but not write (one installed read-only) must load.
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TSubBaseStreamHandler::SaveToFile(const std::string& fileName) {
    SaveFileReplacing(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TMyWriter::WriteChars(const std::string& text) {
    for (const char c : text)
        WriteByte(static_cast<std::uint8_t>(c));
}

bool TMyParser::IsTokenChar(std::uint8_t c) {
    // Any byte outside these ranges separates tokens.
    return c == 0x22 || (c >= 0x28 && c <= 0x2B) || (c >= 0x2D && c <= 0x39) || (c >= 0x41 && c <= 0x5A) ||
           c == 0x5F || (c >= 0x61 && c <= 0x7B) || c == 0x7D;
}

bool TMyParser::SkipToToken() {
    bool atEnd = AtEnd();
    bool found = false;
    while (!atEnd && !found) {
        std::uint8_t c;
        if (!ReadChar(c))
            atEnd = true;
        else
            found = IsTokenChar(c);
    }
    // Steps back over the token byte just read, so that NextToken reads it again.
    if (found) Stream->Seek(-1, TSeekOrigin::soCurrent);
    return atEnd;
}

void TMyParser::NextToken(std::string& token) {
    token.clear();
    if (SkipToToken()) return;
    bool atEnd = AtEnd();
    std::uint8_t c;
    if (!ReadChar(c)) return;
    bool done = false;
    const auto newline = [this](std::uint8_t& ch) {
        if ((ch == 10 || ch == 13) && NewlinesToSpace) ch = ' ';
    };

    if (c == '"' && QuotesEnabled) {
        while (!done && !atEnd) {
            newline(c);
            token.push_back(static_cast<char>(c));
            if (!ReadChar(c)) {
                atEnd = true;
            } else if (c == '"') {
                token.push_back('"');
                done = true;
            }
        }
        if (!done) throw Exception("TMyParser quote started, but never ended");
    } else if (c == '{' && GroupsEnabled) {
        // Depth starts at 0 and the opening brace makes it 1. The group ends at the brace that
        // brings it back to 0, so "{a{b}}" is one token.
        int depth = 0;
        while (!done && !atEnd) {
            newline(c);
            if (c == '{') ++depth;
            if (c == '}') --depth;
            token.push_back(static_cast<char>(c));
            if (depth == 0)
                done = true;
            else if (!ReadChar(c))
                atEnd = true;
        }
        if (!done) throw Exception("TMyParser group started, but never ended");
    } else {
        while (!done && !atEnd) {
            if (IsTokenChar(c)) {
                token.push_back(static_cast<char>(c));
                if (!ReadChar(c)) atEnd = true;
            } else {
                // The byte that ends a plain token is consumed, not stepped back over. After
                // "0100" and CR LF, the CR is gone and the next SkipToToken passes the LF.
                done = true;
            }
        }
    }
}
