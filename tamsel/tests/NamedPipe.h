#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A named pipe, for tests of code that must refuse one before anything waits on it. Should that code open it
// and wait for a writer after all, a watchdog opens it for writing after a few seconds, so that the test goes
// on and fails on what it then sees instead of hanging. Removed when it goes.
class TNamedPipe {
public:
    explicit TNamedPipe(std::string Path) : FPath(std::move(Path)) {
        Made = ::mkfifo(FPath.c_str(), 0600) == 0;
        if (Made) FWatchdog = std::thread([this] { Watch(); });
    }
    ~TNamedPipe() {
        {
            const std::lock_guard<std::mutex> hold(FLock);
            FDone = true;
        }
        FWake.notify_all();
        if (FWatchdog.joinable()) FWatchdog.join();
        ::unlink(FPath.c_str());
    }
    TNamedPipe(const TNamedPipe&) = delete;
    TNamedPipe& operator=(const TNamedPipe&) = delete;

    const std::string& Path() const { return FPath; }
    bool Made = false;

private:
    void Watch() {
        std::unique_lock<std::mutex> hold(FLock);
        if (FWake.wait_for(hold, std::chrono::seconds(5), [this] { return FDone; })) return;
        // Opening for writing without waiting succeeds only while a reader has the pipe open.
        while (!FWake.wait_for(hold, std::chrono::milliseconds(50), [this] { return FDone; })) {
            const int fd = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }

    std::string FPath;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FWatchdog;
};
