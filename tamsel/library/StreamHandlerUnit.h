#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <string>

// Base of an object that loads itself from and saves itself to a file or a stream.
class TSubBaseStreamHandler {
public:
    virtual ~TSubBaseStreamHandler() = default;

    // Opens the file for reading only and loads from it at position 0. Throws Exception
    // "TBaseStreamHandler.LoadFromFile error : <name> not found." when there is no such file, EFOpenError
    // when it cannot be opened, and whatever LoadFromStream throws.
    virtual void LoadFromFile(const std::string& fileName);
    virtual void LoadFromStream(TStream& stream) = 0;
    // Saves through a temporary file that replaces the target only when all was written (SaveFileReplacing).
    virtual void SaveToFile(const std::string& fileName);
    virtual void SaveToStream(TStream& stream) = 0;
};

// Buffered byte writer; the buffer size is 4096 wherever one is made.
class TMyWriter : public TWriter {
public:
    using TWriter::TWriter;
    void WriteByte(std::uint8_t b) { Write(&b, 1); }
    // The characters one by one: no length before them, no terminator after them.
    void WriteChars(const std::string& text);
};

// Buffered byte reader; the buffer size is 4096 wherever one is made.
class TMyReader : public TReader {
public:
    using TReader::TReader;
    // Throws EReadError ("Stream read error") at the end of the stream.
    std::uint8_t ReadByte() {
        std::uint8_t b;
        Read(&b, 1);
        return b;
    }
};

// Tokenizer for small text formats: plain tokens, quoted strings and brace groups, read from the stream's
// current position. Does not own the stream.
class TMyParser {
public:
    explicit TMyParser(TStream& stream) : Stream(&stream) {}
    virtual ~TMyParser() = default;

    // Moves over separators. True when the stream ended without a token character; otherwise the stream
    // then stands on that character.
    bool SkipToToken();
    // The next token, or the empty text when no token character is left. Throws Exception
    // "TMyParser quote started, but never ended" or "TMyParser group started, but never ended"; the stream
    // then stands at its end.
    void NextToken(std::string& token);

    static bool IsTokenChar(std::uint8_t c);

    TStream* Stream;
    bool QuotesEnabled = true;
    bool GroupsEnabled = false;
    bool NewlinesToSpace = true;

private:
    bool AtEnd() { return Stream->Size() <= Stream->Position(); }
    bool ReadChar(std::uint8_t& c) { return Stream->Read(&c, 1) == 1; }
};
