/*
 * ShowMessage goes to the most recently installed TMessageLog, and SetMessageSink swaps the
 * current sink and returns the one it replaced.
 */
#include "platform/MessageSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MessageSink, MessagesGoToTheSinkInstalledLast) {
    TMessageLog outer;
    ShowMessage("one");
    {
        TMessageLog inner;
        ShowMessage("two");
        EXPECT_EQ(inner.Messages(), std::vector<std::string>{"two"});
    }
    ShowMessage("three");
    EXPECT_EQ(outer.Messages(), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(SetMessageSink(nullptr), &outer);
    // With no sink installed, the message goes to standard error and outer logs nothing more.
    ShowMessage("to standard error");
    EXPECT_EQ(SetMessageSink(&outer), nullptr);
    EXPECT_EQ(outer.Messages().size(), 2u);
}

} // namespace
