#include "app/ImageFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class ImageFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.ok());
        fs::create_directories(m_root / "builds" / "ü");
        m_saved = fs::current_path();
        fs::current_path(m_root);
    }
    void TearDown() override { fs::current_path(m_saved); }

    TempDir m_temp{"tolvane-image-folder"};
    const fs::path& m_root = m_temp.path();
    fs::path m_saved;
};

TEST_F(ImageFolderTest, IsTheFolderOfThePathWhenItExists) {
    const std::string root = m_root.string();
    const struct {
        std::string typed;
        std::string folder;
    } cases[] = {
        {"", ""},
        {"app.img", ""}, // no folder of its own: the desktop's choice
        {root + "/builds/app.img", root + "/builds"},
        {root + "/builds/ü/app.img", root + "/builds/ü"},
        {root + "/builds", root + "/builds"},
        {root + "/builds/", root + "/builds"},
        {"/", "/"},
        {"builds/./app.img", root + "/builds"}, // relative: from the working directory
        {root + "/gone/app.img", ""},
        {std::string("/tmp\0/app.img", 13), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageFolder(c.typed), c.folder) << c.typed;
    }
}

} // namespace
