#include "protocol/UpdatePacket.h"

namespace {

void PutLe32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value >> 16);
    out[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t GetLe32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

} // namespace

// Field by field, so the wire layout does not depend on the host's byte order or struct padding.
std::array<std::uint8_t, UpdatePacket::kSize> UpdatePacket::Encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    bytes[0] = sync;
    bytes[1] = type;
    bytes[2] = update_type;
    bytes[3] = keep;
    PutLe32(&bytes[4], addr);
    PutLe32(&bytes[8], dwn_length);
    PutLe32(&bytes[12], app_length);
    PutLe32(&bytes[16], verify);
    return bytes;
}

UpdatePacket UpdatePacket::Decode(std::span<const std::uint8_t, kSize> bytes) {
    UpdatePacket packet;
    packet.sync = bytes[0];
    packet.type = bytes[1];
    packet.update_type = bytes[2];
    packet.keep = bytes[3];
    packet.addr = GetLe32(&bytes[4]);
    packet.dwn_length = GetLe32(&bytes[8]);
    packet.app_length = GetLe32(&bytes[12]);
    packet.verify = GetLe32(&bytes[16]);
    return packet;
}
