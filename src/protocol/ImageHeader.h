#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/UpdatePacket.h"

// The 14 bytes at the start of a firmware image. The two lengths are stored big-endian in the
// file and held here in host order.
struct ImageHeader {
    static constexpr std::size_t kSize = 14;
    static constexpr std::array<std::uint8_t, 4> kMagic{'Q', 'v', 'e', 'x'};
    // The image type travels as the type byte of the update packet.
    static constexpr std::uint8_t kTypeSram = UpdatePacket::kTypeSram;
    static constexpr std::uint8_t kTypeQspi = UpdatePacket::kTypeQspi;
    // Only this value of the pka byte means a PKA block leads the payload.
    static constexpr std::uint8_t kPkaPresent = 1;

    std::array<std::uint8_t, 4> magic{};
    std::uint8_t type = 0;
    std::uint8_t pka = 0;
    std::uint32_t app_length = 0;
    std::uint32_t dwn_length = 0;

    static ImageHeader Parse(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
};
