#include "protocol/UpdatePacket.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(UpdatePacketTest, EncodesEveryFieldLittleEndianAtItsOffset) {
    UpdatePacket packet;
    packet.sync = 0x57;
    packet.type = 0x66;
    packet.update_type = 0x01;
    packet.keep = 0x11;
    packet.addr = 0x30022000u;
    packet.dwn_length = 0x01020304u;
    packet.app_length = 0xA0B0C0D0u;
    packet.verify = 0xCBF43926u;

    const std::array<std::uint8_t, 20> expected{0x57, 0x66, 0x01, 0x11, 0x00, 0x20, 0x02,
                                                0x30, 0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0,
                                                0xB0, 0xA0, 0x26, 0x39, 0xF4, 0xCB};
    EXPECT_EQ(packet.Encode(), expected);
}

TEST(UpdatePacketTest, DefaultPacketIsTwentyZeroBytes) {
    EXPECT_EQ(UpdatePacket{}.Encode(), (std::array<std::uint8_t, 20>{}));
}

TEST(UpdatePacketTest, DecodeReadsWhatEncodeWrote) {
    UpdatePacket packet;
    packet.sync = 0x57;
    packet.type = 0x33;
    packet.update_type = 0x02;
    packet.keep = 0x01;
    packet.addr = 0x20000000u;
    packet.dwn_length = 0x2000u;
    packet.app_length = 0x1F00u;
    packet.verify = 0x89ABCDEFu;

    const auto bytes = packet.Encode();
    const UpdatePacket decoded = UpdatePacket::Decode(bytes);
    EXPECT_EQ(decoded.sync, packet.sync);
    EXPECT_EQ(decoded.type, packet.type);
    EXPECT_EQ(decoded.update_type, packet.update_type);
    EXPECT_EQ(decoded.keep, packet.keep);
    EXPECT_EQ(decoded.addr, packet.addr);
    EXPECT_EQ(decoded.dwn_length, packet.dwn_length);
    EXPECT_EQ(decoded.app_length, packet.app_length);
    EXPECT_EQ(decoded.verify, packet.verify);
}

TEST(UpdatePacketTest, DecodeTakesLeastSignificantByteFirst) {
    std::array<std::uint8_t, 20> bytes{};
    bytes[4] = 0x01;  // addr = 1
    bytes[11] = 0x80; // dwn_length = 0x80000000
    const UpdatePacket decoded = UpdatePacket::Decode(bytes);
    EXPECT_EQ(decoded.addr, 1u);
    EXPECT_EQ(decoded.dwn_length, 0x80000000u);
}

} // namespace
