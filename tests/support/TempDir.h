#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A fresh directory for one test, removed with everything in it afterwards. It lies in the
// system's temporary folder (TMPDIR on POSIX), named after `prefix` and a random number.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "tolvane-test");
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    // Empty when no directory could be made.
    const std::filesystem::path& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

    // Writes bytes to a file of that name in the directory and returns its path.
    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    static std::vector<std::uint8_t> Read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};
