#include "TestImages.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "protocol/ImageHeader.h"

std::vector<std::uint8_t> TestImages::Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 0x9E3779B9u * (seed + 1u);
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low byte of this generator repeats after at most 256
        // steps.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

std::vector<std::uint8_t> TestImages::File(std::uint8_t type, std::uint8_t pka,
                                           std::uint32_t appLength,
                                           const std::vector<std::uint8_t>& payload) {
    ImageHeader header;
    header.magic = ImageHeader::kMagic;
    header.type = type;
    header.pka = pka;
    header.app_length = appLength;
    header.dwn_length = static_cast<std::uint32_t>(payload.size());
    const auto head = header.Encode();
    std::vector<std::uint8_t> file(head.size() + payload.size());
    std::copy(head.begin(), head.end(), file.begin());
    std::copy(payload.begin(), payload.end(),
              file.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return file;
}
