/*
 * Builds firmware images for tests, from header fields to bytes on disk. The builder functions
 * fill in a TestImage with a repeatable payload, Bytes lays it out and Write stores the result.
 * Lengths are written as the fields state them and are not compared with the payload, so a test
 * can change a field to get an inconsistent image.
 */
#include "e2e/TestImage.h"

#include <fstream>

namespace e2e {

namespace {

// Most significant byte first: 5000 becomes 00 00 13 88.
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

} // namespace

std::vector<std::uint8_t> TestImage::Bytes() const {
    // The header takes 4 + 1 + 1 + 4 + 4 = 14 bytes, so a payload of 5000 gives a file of 5014.
    std::vector<std::uint8_t> bytes(magic, magic + 4);
    bytes.push_back(type);
    bytes.push_back(pka);
    PutBe32(bytes, appLength);
    PutBe32(bytes, dwnLength);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

void TestImage::Write(const std::filesystem::path& path) const {
    const std::vector<std::uint8_t> bytes = Bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    // The same seed gives the same sequence, and a shorter result is a prefix of a longer one.
    // Adding 1 keeps seed 0 from starting at state 0.
    std::uint32_t state = 0x9E3779B9u * (seed + 1u);
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly, the
        // lowest byte after 256 steps at most.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

TestImage SramImage(std::uint32_t payloadSize, std::uint32_t appLength) {
    TestImage image;
    image.type = kSramType;
    image.appLength = appLength;
    image.dwnLength = payloadSize;
    image.payload = PatternBytes(payloadSize, 1);
    return image;
}

TestImage QspiImage(std::uint32_t appLength) {
    TestImage image;
    image.type = kQspiType;
    image.pka = 0;
    image.appLength = appLength;
    image.dwnLength = appLength;
    image.payload = PatternBytes(appLength, 2);
    return image;
}

TestImage QspiPkaImage(std::uint32_t appLength) {
    TestImage image;
    image.type = kQspiType;
    image.pka = 1;
    image.appLength = appLength;
    // The download holds two blocks more than appLength counts; the payload is sized from this
    // sum, so it is set first.
    image.dwnLength = 2 * kQspiBlock + appLength;
    image.payload = PatternBytes(image.dwnLength, 3);
    return image;
}

} // namespace e2e
