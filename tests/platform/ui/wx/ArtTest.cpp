// The program's own pictures: drawn at every size, encoded as PNG files that a real decoder
// (wx's libpng) reads back pixel for pixel, and the icon theme files the build writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/image.h>

#include "WindowTestEnvironment.h"
#include "icon-writer/PngEncoder.h"
#include "res/art/Logo.h"

namespace {

using icons::PngColour;
using res::art::Canvas;

class ArtTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SKIP_WITHOUT_DISPLAY(); }
};

// Decodes through wx (libpng) and compares every channel.
void ExpectDecodesTo(const Canvas& canvas, PngColour colour) {
    const std::string path = wxtest::ArtifactDir() + "/art-" + std::to_string(canvas.Width()) +
                             "x" + std::to_string(canvas.Height()) + ".png";
    ASSERT_EQ(icons::WritePngFile(path, canvas, colour), 0);
    wxImage image;
    ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    ASSERT_EQ(image.GetWidth(), canvas.Width());
    ASSERT_EQ(image.GetHeight(), canvas.Height());
    EXPECT_EQ(image.HasAlpha(), colour == PngColour::Rgba);
    int mismatches = 0;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const res::art::Rgba want = canvas.At(x, y);
            const bool same = image.GetRed(x, y) == want.r && image.GetGreen(x, y) == want.g &&
                              image.GetBlue(x, y) == want.b &&
                              (colour == PngColour::Rgb || image.GetAlpha(x, y) == want.a);
            mismatches += same ? 0 : 1;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_P(ArtTest, AppIconIsDrawnAtEachSizeAndSurvivesPng) {
    const int size = GetParam();
    const Canvas icon = res::art::DrawAppIcon(size);
    ASSERT_EQ(icon.Width(), size);
    ASSERT_EQ(icon.Height(), size);
    // Transparent corners, an opaque chip, the green arrow in the middle.
    EXPECT_EQ(icon.At(0, 0).a, 0);
    EXPECT_EQ(icon.At(size - 1, size - 1).a, 0);
    EXPECT_EQ(icon.At(size / 2, size * 3 / 10).a, 255);
    const res::art::Rgba arrow = icon.At(size / 2, size * 11 / 20);
    EXPECT_EQ(arrow.g, res::art::kProgressGreen.g);
    EXPECT_EQ(arrow.r, res::art::kProgressGreen.r);
    ExpectDecodesTo(icon, PngColour::Rgba);
}

INSTANTIATE_TEST_SUITE_P(IconSizes, ArtTest, ::testing::ValuesIn(res::art::kAppIconSizes));

TEST(BannerTest, IsSeventyByFortyAndOpaque) {
    SKIP_WITHOUT_DISPLAY();
    const Canvas banner = res::art::DrawBanner();
    ASSERT_EQ(banner.Width(), 70);
    ASSERT_EQ(banner.Height(), 40);
    for (int y = 0; y < banner.Height(); ++y) {
        for (int x = 0; x < banner.Width(); ++x) {
            ASSERT_EQ(banner.At(x, y).a, 255) << x << "," << y;
        }
    }
    EXPECT_EQ(banner.At(69, 0).r, 255); // white around the picture, like the dialog
    ExpectDecodesTo(banner, PngColour::Rgb);
}

TEST(IconThemeTest, BuildWroteEverySizeForTheDesktop) {
    SKIP_WITHOUT_DISPLAY();
    for (const int size : res::art::kAppIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path file = std::filesystem::path(TOLVANE_ICON_THEME_DIR) /
                                           "hicolor" / name / "apps" / "tolvane.png";
        wxImage image;
        ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) << file;
        EXPECT_EQ(image.GetWidth(), size);
        EXPECT_EQ(image.GetHeight(), size);
        EXPECT_TRUE(image.HasAlpha());
    }
}

} // namespace
