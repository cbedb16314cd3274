/*
 * Checks that two directories made with one prefix differ, that a directory goes with its nested
 * contents when its object does, and that bytes written to a file come back unchanged.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

TEST(TempDirTest, EachIsNewAndGoesWithEverythingInIt) {
    std::filesystem::path kept;
    {
        const TempDir first("tolvane-tempdir");
        const TempDir second("tolvane-tempdir");
        ASSERT_TRUE(first.ok());
        ASSERT_TRUE(second.ok());
        EXPECT_NE(first.path(), second.path());
        EXPECT_TRUE(first.path().filename().string().starts_with("tolvane-tempdir-"));
        EXPECT_TRUE(std::filesystem::is_directory(first.path()));
        std::filesystem::create_directories(first.path() / "a" / "b");
        std::ofstream(first.path() / "a" / "b" / "file") << "x";
        // Copied out because the path must outlive the object whose destructor removes the
        // directory.
        kept = first.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempDirTest, WritesAndReadsFilesByteForByte) {
    const TempDir dir;
    // Zero, line feed, carriage return and 0x1A are bytes that a stream in text mode may change or
    // stop at on Windows.
    const std::vector<std::uint8_t> bytes{0x00, 0x0A, 0x0D, 0x1A, 0xFF};
    const std::string path = dir.Write("bytes.bin", bytes);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.path());
    EXPECT_EQ(TempDir::Read(path), bytes);
    EXPECT_TRUE(TempDir::Read(dir.path() / "missing").empty());
}

} // namespace
