#include "Strings.h"
#include <gtest/gtest.h>
TEST(StringsT, Dummy) { EXPECT_EQ(Strings("a").Length(), 1); }
