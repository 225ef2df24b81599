#include "Console.h"
#include "Strings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(Console, KeysEnterAndEcho)
{
    std::istringstream keys("\r\na\nb\r\rc");
    std::ostringstream screen;
    Console con(keys, screen);
    EXPECT_EQ(con.GetKey(false), 13);  // the line feed after it belongs to the same Enter
    EXPECT_EQ(con.GetKey(true), 'a');
    EXPECT_EQ(con.GetKey(false), 13);
    EXPECT_EQ(con.GetKey(false), 'b');
    EXPECT_EQ(con.GetKey(false), 13);
    EXPECT_EQ(con.GetKey(false), 13);
    EXPECT_EQ(con.GetKey(false), 'c');
    EXPECT_THROW(con.GetKey(false), EEndOfKeys);
    EXPECT_EQ(screen.str(), "a");
}

TEST(Console, TypedInputIsLineBufferedWithEditing)
{
    std::istringstream keys("ab\x7f" "c d\r\nx oops 42\rz");
    std::ostringstream screen;
    Console con(keys, screen);
    Strings word;
    con.Typed() >> word;
    EXPECT_STREQ(word, "ac");
    EXPECT_EQ(screen.str(), "ab\b \bc d");
    // The rest of the typed line waits for the next typed read; keys come after the line.
    EXPECT_EQ(con.GetKey(false), 'x');
    con.Typed() >> word;
    EXPECT_STREQ(word, "d");
    int number = 0;
    EXPECT_FALSE(con.Typed() >> number);
    con.DiscardTypedLine();
    EXPECT_EQ(con.GetKey(false), 'z');
}

TEST(Console, Drawing)
{
    std::istringstream keys;
    std::ostringstream screen;
    Console con(keys, screen);
    con.ClrScr();
    con.WriteAt(27, 1, "Corvale v1.1");
    con.Blank(62, 16, 3);
    con.WriteAt(3, 22, Strings("w"));
    EXPECT_EQ(screen.str(), "\x1b[2J\x1b[H\x1b[1;27HCorvale v1.1\x1b[16;62H   \x1b[22;3Hw");
}

} // namespace
