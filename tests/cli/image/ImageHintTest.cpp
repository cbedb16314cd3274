#include "cli/image/ImageHint.h"

#include <gtest/gtest.h>

#include <filesystem>

// The hints after the image boxes are seen end to end in tests/e2e (UploadRefusedImageTest);
// these are the cases an upload there does not reach.

TEST(ImageHintTest, RelativeMissingPathNamesTheFolderItWasLookedUpIn) {
    const std::string folder = std::filesystem::current_path().string();
    EXPECT_EQ(cli::ImageHintFor("Image not exist. Please check the FW image path.", "fw/no.img"),
              "tolvane: no file at 'fw/no.img' (in " + folder + ")");
}

TEST(ImageHintTest, OtherBoxesHaveNone) {
    for (const char* text :
         {"Upload failed. Please try again.", "Firmware upload success !",
          "Warning image. Please check the FW image.", "Warning image. Please select the QSPI"}) {
        EXPECT_EQ(cli::ImageHintFor(text, "/dev/null"), "") << text;
    }
}

TEST(ImageHintTest, TargetBoxForAFileGoneSinceHasNone) {
    EXPECT_EQ(cli::ImageHintFor("Warning image. Please select the SRAM.", "/nonexistent/a.img"),
              "");
}
