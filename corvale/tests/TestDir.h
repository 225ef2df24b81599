/*
 * Gives tests a private scratch directory made by mkdtemp under TMPDIR (or /tmp when TMPDIR is
 * unset or empty) and removed with everything in it at the end. CurrentDir switches the working
 * directory and restores it, and the free functions read, write and list files there.
 */
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh directory for one test, removed at the end.
class TestDir {
public:
    TestDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/corvale-test-XXXXXX";
        Path = mkdtemp(tmpl.data());
    }
    ~TestDir() {
        std::error_code ec;
        // The error code keeps a failed removal from throwing out of a destructor.
        std::filesystem::remove_all(Path, ec);
    }
    // Not copyable, so two objects never remove the same directory.
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    std::string operator/(const std::string& Name) const { return (Path / Name).string(); }

    std::filesystem::path Path;
};

// Makes a directory the current one for its lifetime.
class CurrentDir {
public:
    // The old directory is taken before the change, so the destructor returns there even when
    // objects are nested.
    explicit CurrentDir(const std::filesystem::path& Dir) : FOld(std::filesystem::current_path()) {
        std::filesystem::current_path(Dir);
    }
    ~CurrentDir() { std::filesystem::current_path(FOld); }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path FOld;
};

inline std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& Path, const std::string& Text) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete once this returns.
    std::ofstream(Path, std::ios::binary) << Text;
}

// The names in a directory, sorted.
inline std::vector<std::string> Listing(const std::filesystem::path& Dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir))
        names.push_back(e.path().filename().string());
    // Directory iteration order is unspecified, so the names are sorted to compare listings
    // exactly.
    std::sort(names.begin(), names.end());
    return names;
}
