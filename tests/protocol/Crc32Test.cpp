#include "protocol/Crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

const std::uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The CRC by its definition, one bit at a time: no tables, nothing shared with the code under test.
std::uint32_t BitwiseCrc(std::uint32_t previous, const std::uint8_t* data, std::size_t count) {
    std::uint32_t reg = ~previous;
    for (std::size_t i = 0; i < count; ++i) {
        reg ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1u) != 0 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
        }
    }
    return ~reg;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(byte(generator));
    }
    return bytes;
}

TEST(Crc32Test, CheckValueOverTheNineDigits) {
    EXPECT_EQ(Crc32{}.Update(0, kDigits, 9), 0xCBF43926u);
}

TEST(Crc32Test, ZeroBytesReturnThePreviousValue) {
    const Crc32 crc;
    EXPECT_EQ(crc.Update(0, kDigits, 0), 0u);
    EXPECT_EQ(crc.Update(0x12345678u, kDigits, 0), 0x12345678u);
    EXPECT_EQ(crc.Update(0, nullptr, 0), 0u);
}

TEST(Crc32Test, CallsChainThroughTheirResults) {
    const Crc32 crc;
    const std::uint32_t firstFour = crc.Update(0, kDigits, 4);
    EXPECT_EQ(crc.Update(firstFour, kDigits + 4, 5), 0xCBF43926u);
}

// Every length up to 64 from every start offset within a word pair: the eight-byte steps, the
// byte tail and unaligned loads all meet the definition, from a zero and a chained start value.
TEST(Crc32Test, MatchesTheBitwiseDefinitionForEveryShortLengthAndStart) {
    const std::vector<std::uint8_t> bytes = RandomBytes(64 + 8, 1);
    const Crc32 crc;
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::uint32_t length = 0; length <= 64; ++length) {
            const std::uint8_t* data = bytes.data() + start;
            EXPECT_EQ(crc.Update(0, data, length), BitwiseCrc(0, data, length))
                << "start " << start << " length " << length;
            EXPECT_EQ(crc.Update(0x9E3779B9u, data, length), BitwiseCrc(0x9E3779B9u, data, length))
                << "start " << start << " length " << length;
        }
    }
}

TEST(Crc32Test, MatchesTheBitwiseDefinitionOverAPacketSizedBlockSplitAnywhere) {
    const std::vector<std::uint8_t> bytes = RandomBytes(4099, 2);
    const Crc32 crc;
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t whole = BitwiseCrc(0, bytes.data(), bytes.size());
    EXPECT_EQ(crc.Update(0, bytes.data(), size), whole);
    for (const std::uint32_t split : {1u, 7u, 8u, 9u, 1000u, 2048u, 4095u}) {
        const std::uint32_t first = crc.Update(0, bytes.data(), split);
        EXPECT_EQ(crc.Update(first, bytes.data() + split, size - split), whole)
            << "split " << split;
    }
}

struct KnownCrc {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc;
};

// Names the case in test listings instead of a dump of its bytes.
void PrintTo(const KnownCrc& c, std::ostream* os) {
    *os << c.name;
}

class Crc32KnownValues : public testing::TestWithParam<KnownCrc> {};

// Reference values from zlib's crc32().
TEST_P(Crc32KnownValues, MatchTheStandardCrc) {
    const auto& c = GetParam();
    EXPECT_EQ(Crc32{}.Update(0, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())), c.crc);
}

std::vector<std::uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

INSTANTIATE_TEST_SUITE_P(
    Values, Crc32KnownValues,
    testing::Values(KnownCrc{"OneZero", {0x00}, 0xD202EF8Du},
                    KnownCrc{"OneFF", {0xFF}, 0xFF000000u}, KnownCrc{"LetterA", {'a'}, 0xE8B7BE43u},
                    KnownCrc{"ThirtyTwoZeros", std::vector<std::uint8_t>(32, 0x00), 0x190A55ADu},
                    KnownCrc{"QuickBrownFox", Text("The quick brown fox jumps over the lazy dog"),
                             0x414FA339u}));

} // namespace
