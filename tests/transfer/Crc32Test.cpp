/*
 * Checks Crc32::Update against known CRC-32 values, both in one call and in several calls where
 * each result is passed to the next.
 */
#include "transfer/Crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

const std::uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Crc32Test, CheckValueOverTheNineDigits) {
    EXPECT_EQ(Crc32{}.Update(0, kDigits, 9), 0xCBF43926u);
}

// With a length of zero the data pointer is not needed, so null is accepted.
TEST(Crc32Test, ZeroBytesReturnThePreviousValue) {
    const Crc32 crc;
    EXPECT_EQ(crc.Update(0, kDigits, 0), 0u);
    EXPECT_EQ(crc.Update(0x12345678u, kDigits, 0), 0x12345678u);
    EXPECT_EQ(crc.Update(0, nullptr, 0), 0u);
}

// Splitting the digits 4 + 5 must give the same value as one call over all nine, so data can be
// summed block by block.
TEST(Crc32Test, CallsChainThroughTheirResults) {
    const Crc32 crc;
    const std::uint32_t firstFour = crc.Update(0, kDigits, 4);
    EXPECT_EQ(crc.Update(firstFour, kDigits + 4, 5), 0xCBF43926u);
}

struct KnownCrc {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc;
};

class Crc32KnownValues : public testing::TestWithParam<KnownCrc> {};

// Reference values from zlib's crc32().
TEST_P(Crc32KnownValues, MatchTheStandardCrc) {
    const auto& c = GetParam();
    EXPECT_EQ(Crc32{}.Update(0, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())), c.crc);
}

// The 32 zero bytes show that leading zeros change the result: a sum started from a plain zero
// register would stay 0.
INSTANTIATE_TEST_SUITE_P(Values, Crc32KnownValues,
                         testing::Values(KnownCrc{{0x00}, 0xD202EF8Du}, KnownCrc{{0xFF}, 0xFF000000u},
                                         KnownCrc{{'a'}, 0xE8B7BE43u},
                                         KnownCrc{std::vector<std::uint8_t>(32, 0x00), 0x190A55ADu}));

} // namespace
