#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace e2e {

// Image types as byte 4 of an image file holds them.
constexpr std::uint8_t kSramType = 0x33;
constexpr std::uint8_t kQspiType = 0x66;
// The PKA block and the header block of a QSPI image with PKA are this long each.
constexpr std::uint32_t kQspiBlock = 8192;

// An image file's parts, each of which a test may spoil: header fields are written as given
// (big-endian lengths), the payload follows the 14-byte header.
struct TestImage {
    std::uint8_t type = kSramType;
    std::uint8_t pka = 0;
    std::uint32_t appLength = 0;
    std::uint32_t dwnLength = 0;
    std::vector<std::uint8_t> payload;
    char magic[4] = {'Q', 'v', 'e', 'x'};

    std::vector<std::uint8_t> Bytes() const;
    void Write(const std::filesystem::path& path) const;
};

// A payload of count bytes that differ from block to block, so a misplaced block shows.
std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint8_t seed);

// Well-formed images of each kind, with dwn_length equal to the payload size.
TestImage SramImage(std::uint32_t payloadSize, std::uint32_t appLength);
TestImage QspiImage(std::uint32_t appLength);    // no PKA block
TestImage QspiPkaImage(std::uint32_t appLength); // PKA block, header block, application

} // namespace e2e
