#include "protocol/ImageHeader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(ImageHeaderTest, ParsesLengthsBigEndian) {
    const std::array<std::uint8_t, 14> bytes{'Q',  'v',  'e',  'x',  0x66, 0x01, 0x00,
                                             0x00, 0x12, 0x34, 0x80, 0x01, 0x02, 0x03};
    const ImageHeader header = ImageHeader::Parse(bytes);
    EXPECT_EQ(header.magic, ImageHeader::kMagic);
    EXPECT_EQ(header.type, 0x66);
    EXPECT_EQ(header.pka, 0x01);
    EXPECT_EQ(header.app_length, 4660u);
    EXPECT_EQ(header.dwn_length, 0x80010203u);
}

TEST(ImageHeaderTest, EncodeWritesMostSignificantByteFirst) {
    ImageHeader header;
    header.magic = ImageHeader::kMagic;
    header.type = 0x33;
    header.pka = 0xFF;
    header.app_length = 0x1F00;
    header.dwn_length = 0x01020304;
    const std::array<std::uint8_t, 14> expected{'Q',  'v',  'e',  'x',  0x33, 0xFF, 0x00,
                                                0x00, 0x1F, 0x00, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(header.Encode(), expected);
    const ImageHeader back = ImageHeader::Parse(expected);
    EXPECT_EQ(back.app_length, header.app_length);
    EXPECT_EQ(back.dwn_length, header.dwn_length);
}

} // namespace
