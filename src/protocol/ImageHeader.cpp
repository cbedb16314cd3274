#include "protocol/ImageHeader.h"

#include <algorithm>

namespace {

std::uint32_t GetBe32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
           static_cast<std::uint32_t>(in[2]) << 8 | static_cast<std::uint32_t>(in[3]);
}

void PutBe32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

} // namespace

ImageHeader ImageHeader::Parse(std::span<const std::uint8_t, kSize> bytes) {
    ImageHeader header;
    std::copy_n(bytes.begin(), header.magic.size(), header.magic.begin());
    header.type = bytes[4];
    header.pka = bytes[5];
    header.app_length = GetBe32(&bytes[6]);
    header.dwn_length = GetBe32(&bytes[10]);
    return header;
}

std::array<std::uint8_t, ImageHeader::kSize> ImageHeader::Encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    std::copy(magic.begin(), magic.end(), bytes.begin());
    bytes[4] = type;
    bytes[5] = pka;
    PutBe32(&bytes[6], app_length);
    PutBe32(&bytes[10], dwn_length);
    return bytes;
}
