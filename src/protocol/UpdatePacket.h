#pragma once

#include <array>
#include <cstdint>
#include <span>

// The 20-byte packet that announces the data that follows. Multi-byte fields travel
// little-endian whatever the host order.
struct UpdatePacket {
    static constexpr std::size_t kSize = 20;
    static constexpr std::uint8_t kSync = 0x57;
    static constexpr std::uint8_t kTypeSram = 0x33;
    static constexpr std::uint8_t kTypeQspi = 0x66;

    std::uint8_t sync = 0;
    std::uint8_t type = 0;
    std::uint8_t update_type = 0;
    std::uint8_t keep = 0;
    std::uint32_t addr = 0;
    std::uint32_t dwn_length = 0;
    std::uint32_t app_length = 0;
    std::uint32_t verify = 0;

    std::array<std::uint8_t, kSize> Encode() const;
    static UpdatePacket Decode(std::span<const std::uint8_t, kSize> bytes);
};
