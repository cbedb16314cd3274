/*
 * Checks which paths ImageFileExists accepts, using entries made in a temporary folder. Any
 * directory entry of that exact name counts, be it a file, a folder or a dangling link, while
 * patterns, overlong paths and paths with an embedded NUL do not.
 */
#include "app/ImageFileExists.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class AppImageFileExistsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp_.ok()); }

    // The stream is a temporary, so the file is written and closed before the path is returned.
    fs::path Touch(const std::string& name) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << "x";
        return path;
    }

    TempDir temp_{"tolvane-exists"};
    // Refers into temp_, so it must stay declared after it.
    const fs::path& dir_ = temp_.path();
};

TEST_F(AppImageFileExistsTest, FindsAnExistingFile) {
    EXPECT_TRUE(ImageFileExists(Touch("fw.img").string()));
}

TEST_F(AppImageFileExistsTest, MissingFileIsNotFound) {
    EXPECT_FALSE(ImageFileExists((dir_ / "missing.img").string()));
}

TEST_F(AppImageFileExistsTest, EmptyPathIsNotFound) {
    EXPECT_FALSE(ImageFileExists(""));
}

TEST_F(AppImageFileExistsTest, FolderCountsAsFound) {
    EXPECT_TRUE(ImageFileExists(dir_.string()));
}

TEST_F(AppImageFileExistsTest, WildcardsAreTakenLiterally) {
    Touch("fw.img");
    // fw.img exists and would match both patterns if they were expanded. The file really named
    // "*.img" is made only afterwards, or the first check would find it.
    EXPECT_FALSE(ImageFileExists((dir_ / "*.img").string()));
    EXPECT_FALSE(ImageFileExists((dir_ / "f?.img").string()));
    EXPECT_TRUE(ImageFileExists(Touch("*.img").string()));
}

TEST_F(AppImageFileExistsTest, DanglingLinkCountsAsAnEntry) {
    // The target is never created, so only the link itself can be found.
    fs::create_symlink(dir_ / "nowhere.img", dir_ / "link.img");
    EXPECT_TRUE(ImageFileExists((dir_ / "link.img").string()));
}

TEST_F(AppImageFileExistsTest, PathOfPathMaxBytesOrMoreIsNeverFound) {
    // A long path to an existing file, built from "./" steps, is found while it fits.
    const fs::path file = Touch("fw.img");
    std::string path = dir_.string();
    const std::string tail = "/fw.img";
    // Each step adds two bytes, so the finished path is one or two bytes short of PATH_MAX: 4095
    // or 4094 where the limit is 4096.
    while (path.size() + 2 + tail.size() < PATH_MAX) {
        path += "/.";
    }
    path += tail;
    ASSERT_LT(path.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_TRUE(ImageFileExists(path));
    // Extra leading slashes bring the length to exactly PATH_MAX while an absolute path still
    // names the same file, so only the length can cause the refusal.
    const std::string tooLong = std::string(PATH_MAX - path.size(), '/') + path;
    ASSERT_EQ(tooLong.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_FALSE(ImageFileExists(tooLong));
}

TEST_F(AppImageFileExistsTest, EmbeddedNulIsNotFound) {
    const std::string path = Touch("fw.img").string();
    // Cut at the NUL, the path would name the existing file and be found.
    EXPECT_FALSE(ImageFileExists(path + std::string(1, '\0') + "junk"));
}

} // namespace
