/*
 * Reruns the current gtest test under setpriv as uid and gid 65534 with no extra groups, but only
 * when the process is root; otherwise the caller runs its checks itself. The child's stdout and
 * stderr share one pipe, which is read until end of file or a two-minute deadline, after which the
 * child is killed. The child is reaped before its exit status is judged. Exit codes 126 and 127
 * give Unavailable with the output attached. Any other end is checked as a clean exit that passed
 * exactly the one filtered test.
 */
#include "AsOrdinaryUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

extern char** environ;

namespace ostrel::test {

AsUser RunAsOrdinaryUser(std::string& why) {
    if (::geteuid() != 0) return AsUser::RunHere;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // readlink writes no terminating NUL, so the string is cut to the returned length below.
    std::string program(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
    if (length <= 0) {
        why = "runs as root, and the test program cannot find itself to run as an ordinary user: skipped";
        return AsUser::Unavailable;
    }
    program.resize(size_t(length));
    // The filter names only this suite and test, so the child runs it alone and its summary counts
    // one test.
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + '.' + test->name();
    // nobody: an ordinary user on every Debian system
    std::vector<std::string> words = {"setpriv",        "--reuid=65534", "--regid=65534",
                                      "--clear-groups", program,         filter};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int channel[2];
    // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copies on its stdout and
    // stderr survive the exec.
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        why = std::string("runs as root, and no pipe can be made: ") + std::strerror(errno);
        return AsUser::Unavailable;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, "setpriv", &actions, nullptr, argv.data(), environ);
    // The parent drops its write end right after the spawn; otherwise read would never see end of
    // file once the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    if (started != 0) {
        ::close(channel[0]);
        why = "runs as root, and setpriv cannot start to run it as an ordinary user: skipped";
        return AsUser::Unavailable;
    }

    std::string output;
    // One deadline covers the whole run, so each poll waits only for the time still left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool late = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{channel[0], POLLIN, 0};
        // No time left, or poll returning 0 for a timeout, counts as late and ends the read loop
        // after the kill.
        if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) == 0) {
            late = true;
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        // A read cut short by a signal is retried; end of file or any other error ends the loop.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buffer, size_t(got));
    }
    ::close(channel[0]);
    int status = 0;
    // waitpid is retried on EINTR so the child is reaped and status is set before it is examined.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_FALSE(late) << "the run as an ordinary user did not end within two minutes\n" << output;
    // 126 and 127 are the usual exit codes for a program that was found but could not be executed,
    // and for one that was not found.
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
        why = "runs as root, and the test program cannot be run as an ordinary user: skipped\n" + output;
        return AsUser::Unavailable;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // gtest's summary line; with the filter above, the count must be one.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return AsUser::Checked;
}

} // namespace ostrel::test
