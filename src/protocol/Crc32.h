#pragma once

#include <cstdint>

// CRC-32/ISO-HDLC (Ethernet, zlib, PNG). Stateless; calls chain through the previous value.
class Crc32 {
public:
    std::uint32_t Update(std::uint32_t previous, const std::uint8_t* data,
                         std::uint32_t count) const;
};
