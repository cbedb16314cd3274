#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The device's 4-byte answer, in the order received.
struct Response {
    static constexpr std::size_t kSize = 4;
    static constexpr std::uint8_t kAck = 1;

    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t Ack() const { return bytes[0]; }
    std::uint8_t Nak() const { return bytes[1]; }
    std::uint8_t End() const { return bytes[3]; }
    // Only byte 0 decides, whatever the other three hold.
    bool IsAck() const { return bytes[0] == kAck; }
};
