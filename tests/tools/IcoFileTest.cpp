/*
 * Encodes small picture lists into icon files and checks the resulting bytes field by field, then
 * checks that unusable lists are refused with an empty result or EINVAL.
 */
#include "icon-writer/IcoFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

// Goes from the highest byte down, so the bytes 03 00 00 00 give 3. It checks no bounds; the
// caller must make sure the whole field lies inside the vector.
std::uint32_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

TEST(IcoFileTest, DirectoryNamesEachPictureAndWhereItsPngLies) {
    const std::vector<icons::IcoImage> images{{256, {1, 2, 3}}, {16, {4, 5}}};
    const std::vector<std::uint8_t> ico = icons::EncodeIco(images);
    // 6 header bytes, two 16-byte entries and 5 picture bytes make 43. This must be an ASSERT,
    // because the reads below rely on that size.
    ASSERT_EQ(ico.size(), 6u + 2 * 16 + 5);
    EXPECT_EQ(Le(ico, 0, 2), 0u); // reserved
    EXPECT_EQ(Le(ico, 2, 2), 1u); // icon
    EXPECT_EQ(Le(ico, 4, 2), 2u); // pictures

    // 256 pixels are written as 0; 32 bits a pixel; size and offset of the PNG bytes.
    EXPECT_EQ(ico[6], 0);
    EXPECT_EQ(ico[7], 0);
    EXPECT_EQ(Le(ico, 10, 2), 1u);
    EXPECT_EQ(Le(ico, 12, 2), 32u);
    EXPECT_EQ(Le(ico, 14, 4), 3u);
    // The first picture starts after the header and entries, 6 + 32 = 38; the second follows its 3
    // bytes at 41.
    EXPECT_EQ(Le(ico, 18, 4), 38u);
    EXPECT_EQ(ico[22], 16);
    EXPECT_EQ(ico[23], 16);
    EXPECT_EQ(Le(ico, 30, 4), 2u);
    EXPECT_EQ(Le(ico, 34, 4), 41u);
    EXPECT_EQ(std::vector<std::uint8_t>(ico.begin() + 38, ico.end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST(IcoFileTest, RefusesWhatNoIconFileCanHold) {
    EXPECT_TRUE(icons::EncodeIco({}).empty());
    EXPECT_TRUE(icons::EncodeIco({{0, {1}}}).empty());
    EXPECT_TRUE(icons::EncodeIco({{257, {1}}}).empty());
    // One bad size refuses the whole list, even beside a good picture.
    EXPECT_TRUE(icons::EncodeIco({{32, {1}}, {-1, {1}}}).empty());
    EXPECT_EQ(icons::WriteIcoFile("/nonexistent/never", {}), EINVAL);
}

} // namespace
