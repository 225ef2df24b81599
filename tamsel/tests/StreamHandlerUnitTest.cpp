/*
 * Tests TMyParser's tokenizing of a memory stream under its quote, group and newline switches,
 * then TMyWriter and TMyReader, then TSubBaseStreamHandler loading and saving real files. Each
 * parse case gets a fresh stream and parser and takes one token per expected entry. When a case
 * expects an error, the test then takes one more token and checks both the message and that the
 * stream was read to its end. The file tests work in a temporary directory through a handler that
 * records what it loads and can throw partway through a save.
 */
#include "library/StreamHandlerUnit.h"

#include "platform/Exceptions.h"

#include "tests/AsOrdinaryUser.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// One tokenizer scenario. Every case in the table sets all three switches explicitly rather than
// relying on the defaults.
struct TParseCase {
    const char* Name;
    std::string Input;
    bool Quotes = true;
    bool Groups = false;
    bool NewlinesToSpace = true;
    std::vector<std::string> Tokens; // expected in order; each list ends with the empty token
    std::string Error = "";          // message expected after the tokens, if any
};

// An error case lists only the tokens that come before the failure. An unended quote or group at
// the very start lists none, and "x \"" lists just "x". Bytes such as 0x80 and 0xff act as
// separators, as the first case shows.
const TParseCase kParseCases[] = {
    {"OnlySeparators", " ,;\t\r\n\x80\xff", true, false, true, {"", ""}},
    {"TwoWords", "abc def", true, false, true, {"abc", "def", ""}},
    {"SeparatorEndsPlainToken", "1,2 -1.5e3", true, false, true, {"1", "2", "-1.5e3", ""}},
    {"PunctuationNextToTokenCharactersSeparates",
     "a@b[c\\d]e^f`g|h~i'j!k#l:m<n=o>p?q\x7fr",
     true,
     false,
     true,
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", ""}},
    {"EdgesOfTheTokenCharacterRanges", "()*+-./09AZ_az{} ", false, false, true, {"()*+-./09AZ_az{}", ""}},
    {"QuoteAndBraceInsidePlainToken", "abc\"d a{b}", true, true, true, {"abc\"d", "a{b}", ""}},
    {"QuotedKeepsQuotesAndBlanksNewline", "\"a\nb\" x", true, false, true, {"\"a b\"", "x", ""}},
    {"QuotedKeepsNewlineWhenAsked", "\"a\nb\"", true, false, false, {"\"a\nb\"", ""}},
    {"QuotesOffMakesQuotePlain", "\"ab cd\"", false, false, true, {"\"ab", "cd\"", ""}},
    {"UnendedQuote", "\"abc", true, false, true, {}, "TMyParser quote started, but never ended"},
    {"QuoteAtVeryEnd", "x \"", true, false, true, {"x"}, "TMyParser quote started, but never ended"},
    {"NestedGroup", "{a {b c}\r} z", true, true, true, {"{a {b c} }", "z", ""}},
    {"UnendedGroup", "{a {b c}", true, true, true, {}, "TMyParser group started, but never ended"},
    {"GroupsOffBraceIsPlain", "{a b}", true, false, true, {"{a", "b}", ""}},
};

TEST(MyParser, Tokenizes) {
    for (const TParseCase& c : kParseCases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream stream({reinterpret_cast<const std::uint8_t*>(c.Input.data()), c.Input.size()});
        TMyParser parser(stream);
        parser.QuotesEnabled = c.Quotes;
        parser.GroupsEnabled = c.Groups;
        parser.NewlinesToSpace = c.NewlinesToSpace;
        // Starts non-empty so that a NextToken that left the string untouched would fail against
        // the empty end token.
        std::string token = "stale";
        for (const std::string& expected : c.Tokens) {
            parser.NextToken(token);
            EXPECT_EQ(token, expected);
        }
        if (!c.Error.empty()) {
            EXPECT_EQ(MESSAGE_OF(parser.NextToken(token)), c.Error);
            // The failing call must have consumed every input byte before it reported the unended
            // quote or group.
            EXPECT_EQ(stream.Position(), stream.Size());
        }
    }
}

TEST(MyParser, SkipToTokenLeavesTheStreamOnTheTokenCharacter) {
    TMemoryStream stream(std::vector<std::uint8_t>{' ', '\t', 'q', ' '});
    TMyParser parser(stream);
    // The two leading blanks are skipped and the stream stops on the 'q' at position 2, with false
    // returned. After the token is taken only a blank remains, and the call then gives true.
    EXPECT_FALSE(parser.SkipToToken());
    EXPECT_EQ(stream.Position(), 2);
    std::string token;
    parser.NextToken(token);
    EXPECT_TRUE(parser.SkipToToken());
}

TEST(MyWriterReader, WriteCharsWritesOnlyTheCharactersAndReadByteFailsAtTheEnd) {
    TMemoryStream stream;
    {
        TMyWriter writer(stream, 4096);
        writer.WriteChars("JASC-PAL\r\n");
        // An empty string must add nothing, so after the flush the stream holds exactly the ten
        // characters of the first call.
        writer.WriteChars("");
        writer.FlushBuffer();
    }
    EXPECT_EQ(stream.Size(), 10);
    stream.SetPosition(9);
    TMyReader reader(stream, 4096);
    EXPECT_EQ(reader.ReadByte(), '\n');
    // Position 9 leaves one byte. The next ReadByte throws the plain read error instead of
    // returning a value.
    EXPECT_EQ(MESSAGE_OF(reader.ReadByte()), "Stream read error");
}

// Keeps what it loads; saves Saved, failing after part of it when asked to.
class TRecordingHandler : public TSubBaseStreamHandler {
public:
    // Sizes Loaded to everything from the current position to the end, then reads it all.
    void LoadFromStream(TStream& stream) override {
        Loaded.assign(static_cast<std::size_t>(stream.Size() - stream.Position()), '\0');
        stream.ReadBuffer(Loaded.data(), Loaded.size());
    }
    void SaveToStream(TStream& stream) override {
        stream.WriteBuffer(Saved.data(), Saved.size());
        // Throws only after Saved has been written, so the failing save already has new bytes in
        // its stream.
        if (FailSave) throw EWriteError();
    }
    std::string Loaded;
    std::string Saved = "saved";
    bool FailSave = false;
};

TEST(SubBaseStreamHandler, LoadFromFileReportsMissingFilesAndReadsReadOnlyOnes) {
    // The 0444 mode set below is meant to bind here, and loading must still succeed with read
    // permission alone.
    RUN_AS_ORDINARY_USER();
    TTempDir dir;
    TRecordingHandler handler;
    const std::string missing = dir.File("none.lmp");
    EXPECT_EQ(MESSAGE_OF(handler.LoadFromFile(missing)),
              "TBaseStreamHandler.LoadFromFile error : " + missing + " not found.");

    const std::string readOnly = dir.File("ro.lmp");
    WriteFileBytes(readOnly, "palette bytes");
    ::chmod(readOnly.c_str(), 0444);
    handler.LoadFromFile(readOnly);
    EXPECT_EQ(handler.Loaded, "palette bytes");
}

TEST(SubBaseStreamHandler, FailedSaveKeepsTheOldFile) {
    TTempDir dir;
    const std::string name = dir.File("p.lmp");
    WriteFileBytes(name, "old");
    TRecordingHandler handler;
    handler.FailSave = true;
    EXPECT_EQ(MESSAGE_OF(handler.SaveToFile(name)), "Stream write error");
    EXPECT_EQ(AsText(ReadFileBytes(name)), "old");
    handler.FailSave = false;
    // Once FailSave is cleared, the same handler replaces the old contents.
    handler.SaveToFile(name);
    EXPECT_EQ(AsText(ReadFileBytes(name)), "saved");
}

} // namespace
