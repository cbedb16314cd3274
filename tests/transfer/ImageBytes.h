#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/ImageHeader.h"

// Raw image files for tests, including broken ones: a header with any field values followed by
// payloadSize pattern bytes, whatever dwn_length claims.
inline std::vector<std::uint8_t>
ImageBytes(std::uint8_t type, std::uint8_t pka, std::uint32_t appLength, std::uint32_t dwnLength,
           std::size_t payloadSize, std::array<std::uint8_t, 4> magic = ImageHeader::kMagic) {
    ImageHeader header;
    header.magic = magic;
    header.type = type;
    header.pka = pka;
    header.app_length = appLength;
    header.dwn_length = dwnLength;
    const auto head = header.Encode();
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    for (std::size_t i = 0; i < payloadSize; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    }
    return bytes;
}

// dwn_length matches the payload written; the other fields may still be wrong.
inline std::vector<std::uint8_t>
ValidImageBytes(std::uint8_t type, std::uint8_t pka, std::uint32_t appLength,
                std::uint32_t dwnLength, std::array<std::uint8_t, 4> magic = ImageHeader::kMagic) {
    return ImageBytes(type, pka, appLength, dwnLength, dwnLength, magic);
}
