/*
 * Gives tests scratch space and file access: TTempDir makes a randomly named directory under the
 * system temp path and deletes it with its contents on destruction, ReadFileBytes and
 * WriteFileBytes move whole files as raw bytes, and AsText turns bytes back into a string.
 * FixturePath and REQUIRE_FIXTURE find sample game files under TAMSEL_FIXTURES_DIR and skip the
 * test when one is absent. MESSAGE_OF turns a thrown Exception into its message so a test can
 * compare it as a value.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// A fresh directory for one test, removed with everything in it at the end.
class TTempDir {
public:
    TTempDir() {
        std::random_device rd;
        // Two random numbers joined into the name keep directories of separate tests apart;
        // create_directories reports an existing directory without throwing.
        FPath = std::filesystem::temp_directory_path() /
                ("tamsel-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(FPath);
    }
    ~TTempDir() {
        // The error_code overloads keep the destructor from throwing; owner permissions are added
        // back to the directory itself first, since a test may have taken them away and remove_all
        // could then not delete what is inside.
        std::error_code ec;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(FPath, ec);
    }
    // A copy would delete the same directory a second time.
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string File(const std::string& name) const { return (FPath / name).string(); }
    const std::filesystem::path& Path() const { return FPath; }
    // Counts only the top level, subdirectories included as one entry each.
    std::size_t FileCount() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(FPath), {}));
    }

private:
    std::filesystem::path FPath;
};

// A file that cannot be opened gives an empty vector, because the stream iterator starts at its
// end.
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every byte of the string is written, zeros included, and an existing file is truncated first.
inline void WriteFileBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

inline std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Path of a sample game file, or empty when the file is absent.
inline std::string FixturePath(const std::string& relative) {
    const std::string path = std::string(TAMSEL_FIXTURES_DIR) + "/" + relative;
    if (!std::filesystem::exists(path)) return {};
    return path;
}

// Declares var in the enclosing scope; GTEST_SKIP returns from the test body, so the rest of the
// test never sees an empty path.
#define REQUIRE_FIXTURE(var, relative)                                                                       \
    const std::string var = FixturePath(relative);                                                           \
    if (var.empty()) GTEST_SKIP() << "sample file " << (relative) << " is absent from " << TAMSEL_FIXTURES_DIR

// Runs the statement and returns the message of the Exception it throws ("" when it throws none).
#define MESSAGE_OF(statement)                                                                                \
    [&]() -> std::string {                                                                                   \
        try {                                                                                                \
            statement;                                                                                       \
        } catch (const Exception& e) {                                                                       \
            return e.Message();                                                                              \
        }                                                                                                    \
        return "";                                                                                           \
    }()
