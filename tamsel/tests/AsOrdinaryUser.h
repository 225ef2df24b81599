#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

// Checks of file permissions mean nothing to root, who may read and write every file, and CI runs as root.
// There the running test is run again in a child of this test program as the ordinary user nobody, and
// passes when it passed there.
enum class TAsUser {
    RunHere,    // not root: the test checks here
    Checked,    // root: the child ran the test as nobody; its outcome is reported
    Unavailable // root, and no child could run as nobody: Why says why
};

// Generous: a test of the sanitizer build run as nobody takes a few seconds at most.
constexpr std::chrono::seconds kOrdinaryUserTimeLimit{120};

// A child that is not done within Limit is killed, and the test fails saying so.
inline TAsUser RunAsOrdinaryUser(std::string& Why, std::chrono::seconds Limit = kOrdinaryUserTimeLimit) {
    if (::geteuid() != 0) return TAsUser::RunHere;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::array<char, PATH_MAX> self{};
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        Why = "runs as root, and the test program cannot find itself to run as an ordinary user";
        return TAsUser::Unavailable;
    }
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // nobody: an ordinary user on every Debian system
    std::vector<std::string> args = {"setpriv",
                                     "--reuid=65534",
                                     "--regid=65534",
                                     "--clear-groups",
                                     std::string(self.data(), static_cast<std::size_t>(length)),
                                     filter};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) {
        Why = "runs as root, and no pipe could be made to run the test as an ordinary user";
        return TAsUser::Unavailable;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "setpriv", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    const auto msLeft = [deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
    };
    std::string output;
    bool late = false;
    if (spawned == 0) {
        std::array<char, 4096> block;
        for (;;) {
            pollfd ready{out[0], POLLIN, 0};
            const int polled = ::poll(&ready, 1, msLeft());
            if (polled < 0 && errno == EINTR) continue;
            if (polled == 0) late = true;
            if (polled <= 0) break;
            const ssize_t n = ::read(out[0], block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output.append(block.data(), static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    int status = 0;
    pid_t waited = -1;
    if (spawned == 0) {
        while (!late) {
            waited = ::waitpid(child, &status, WNOHANG);
            if (waited < 0 && errno == EINTR) continue;
            if (waited != 0) break;
            if (msLeft() == 0)
                late = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (late) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the test run as nobody did not finish within " << Limit.count() << " s:\n"
                          << output;
            return TAsUser::Checked;
        }
    }
    if (spawned != 0 || waited != child) {
        Why = "runs as root, and setpriv cannot start to run the test as an ordinary user";
        return TAsUser::Unavailable;
    }
    // 126 and 127: setpriv could not run the program as nobody (a folder above it closed to others)
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
        Why = "runs as root, and the test program cannot be run as an ordinary user:\n" + output;
        return TAsUser::Unavailable;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
    return TAsUser::Checked;
}

// The test goes on here only when it runs as an ordinary user; as root it is run as nobody instead (and
// ends here), or skipped with the reason when that cannot be done.
#define RUN_AS_ORDINARY_USER()                                                                               \
    do {                                                                                                     \
        std::string whyNot;                                                                                  \
        const TAsUser asUser = RunAsOrdinaryUser(whyNot);                                                    \
        if (asUser == TAsUser::Unavailable) GTEST_SKIP() << whyNot;                                          \
        if (asUser == TAsUser::Checked) return;                                                              \
    } while (false)
