#include "tests/AsOrdinaryUser.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Set for the child only: there the test hangs.
constexpr const char* kHangVariable = "TAMSEL_TEST_HANG_AS_NOBODY";

// A test run as nobody that never ends is stopped at the time limit and fails, rather than holding up the
// whole run.
TEST(AsOrdinaryUser, AChildThatHangsIsStoppedAtTheTimeLimit) {
    if (std::getenv(kHangVariable)) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "only root runs a test as another user";
    ::setenv(kHangVariable, "1", 1);
    const auto start = std::chrono::steady_clock::now();
    ::testing::TestPartResultArray failures;
    std::string why;
    TAsUser outcome = TAsUser::RunHere;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(&failures);
        outcome = RunAsOrdinaryUser(why, std::chrono::seconds(1));
    }
    ::unsetenv(kHangVariable);
    if (outcome == TAsUser::Unavailable) GTEST_SKIP() << why;
    EXPECT_EQ(outcome, TAsUser::Checked);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).failed());
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("did not finish within 1 s"),
              std::string::npos)
        << failures.GetTestPartResult(0).message();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

} // namespace
