/*
 * Tests BuildImage, which joins an application and optional PKA blocks into the bytes of an image
 * file. One suite feeds it parts that must be refused and compares the error. The other writes
 * each built image to a temporary directory, loads it again and compares the fields and payload
 * with the parts. A last test pins the header byte by byte, since a round trip alone would not
 * notice a layout that builder and loader both changed in the same way.
 */
#include "transfer/ImageBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "transfer/LoadedImage.h"

namespace {

// Fills a block with a pattern that wraps at 256; seed 2 gives 2, 15, 28 and so on. Blocks with
// different seeds differ at every position, so swapped or misplaced parts show up in a comparison.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    }
    return bytes;
}

// The PKA and header blocks must be exactly 8192 bytes each, so kShort and kLong miss that by one
// byte on either side. The application has no fixed size.
const std::vector<std::uint8_t> kApp = Bytes(1000, 1);
const std::vector<std::uint8_t> kPka = Bytes(8192, 2);
const std::vector<std::uint8_t> kHeader = Bytes(8192, 3);
const std::vector<std::uint8_t> kShort = Bytes(8191, 4);
const std::vector<std::uint8_t> kLong = Bytes(8193, 5);

struct BuildCase {
    const char* name;
    ImageParts parts;
    ImageBuildError error;
    // Names the case in test listings instead of a byte dump.
    friend void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }
};

class BuildRefused : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildRefused, ReportsTheError) {
    std::vector<std::uint8_t> image{0xAA};
    EXPECT_EQ(BuildImage(GetParam().parts, image), GetParam().error);
    // Every error a case expects must also have a text to show.
    EXPECT_FALSE(DescribeImageBuildError(GetParam().error).empty());
}

// An application length of 1001 is one more than the 1000 bytes of kApp. An empty header block
// counts as a wrong size, while EmptyPayload is expected where there is neither an application nor
// any blocks.
INSTANTIATE_TEST_SUITE_P(
    Errors, BuildRefused,
    testing::Values(
        BuildCase{"PkaForSram",
                  {ImageTarget::Sram, kApp, ImageParts::PkaBlocks{kPka, kHeader}, std::nullopt},
                  ImageBuildError::PkaBlocksForSram},
        BuildCase{"ShortPka",
                  {ImageTarget::Qspi, kApp, ImageParts::PkaBlocks{kShort, kHeader}, std::nullopt},
                  ImageBuildError::WrongPkaBlockSize},
        BuildCase{"LongPka",
                  {ImageTarget::Qspi, kApp, ImageParts::PkaBlocks{kLong, kHeader}, std::nullopt},
                  ImageBuildError::WrongPkaBlockSize},
        BuildCase{"ShortHeader",
                  {ImageTarget::Qspi, kApp, ImageParts::PkaBlocks{kPka, kShort}, std::nullopt},
                  ImageBuildError::WrongHeaderBlockSize},
        BuildCase{"EmptyHeader",
                  {ImageTarget::Qspi, kApp, ImageParts::PkaBlocks{kPka, {}}, std::nullopt},
                  ImageBuildError::WrongHeaderBlockSize},
        BuildCase{"AppLengthTooLarge",
                  {ImageTarget::Sram, kApp, std::nullopt, 1001},
                  ImageBuildError::AppLengthTooLarge},
        BuildCase{"AppLengthTooLargeWithPka",
                  {ImageTarget::Qspi, kApp, ImageParts::PkaBlocks{kPka, kHeader}, 1001},
                  ImageBuildError::AppLengthTooLarge},
        BuildCase{"EmptySram",
                  {ImageTarget::Sram, {}, std::nullopt, std::nullopt},
                  ImageBuildError::EmptyPayload},
        BuildCase{"EmptyQspi",
                  {ImageTarget::Qspi, {}, std::nullopt, std::nullopt},
                  ImageBuildError::EmptyPayload}),
    [](const testing::TestParamInfo<BuildCase>& p) { return std::string(p.param.name); });

// The expected appLength is spelled out because parts may leave it unset, in which case the
// builder takes the size of the application.
struct RoundTripCase {
    const char* name;
    ImageParts parts;
    std::uint32_t appLength;
    bool pka;
    // Names the case in test listings instead of a byte dump.
    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

class BuildRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(BuildRoundTrip, LoaderAcceptsWhatTheBuilderMade) {
    const RoundTripCase& c = GetParam();
    std::vector<std::uint8_t> bytes;
    // Fatal, because the loader can only be tested on an image that was built.
    ASSERT_EQ(BuildImage(c.parts, bytes), ImageBuildError::None);

    TempDir dir;
    const ImageFile image = LoadValidImage(dir, bytes, c.parts.target);
    EXPECT_EQ(image.type, c.parts.target == ImageTarget::Sram ? 0x33 : 0x66);
    EXPECT_EQ(image.pka, c.pka);
    EXPECT_EQ(image.app_length, c.appLength);

    // Rebuilds the expected payload in file order: PKA block, header block, application. For
    // QspiPka that is 8192 + 8192 + 1000 = 17384 bytes.
    std::vector<std::uint8_t> payload;
    if (c.parts.pka_blocks) {
        payload.insert(payload.end(), c.parts.pka_blocks->pka.begin(),
                       c.parts.pka_blocks->pka.end());
        payload.insert(payload.end(), c.parts.pka_blocks->header.begin(),
                       c.parts.pka_blocks->header.end());
    }
    // The whole application is expected even if a shorter length was given: SramShorterAppLength
    // states 600 but still carries all 1000 bytes.
    payload.insert(payload.end(), c.parts.app.begin(), c.parts.app.end());
    EXPECT_EQ(std::vector<std::uint8_t>(image.payload.begin(), image.payload.end()), payload);
}

// With PKA blocks present the application may be empty, as the payload is then still 16384 bytes
// long.
INSTANTIATE_TEST_SUITE_P(
    Images, BuildRoundTrip,
    testing::Values(
        RoundTripCase{"Sram", {ImageTarget::Sram, kApp, std::nullopt, std::nullopt}, 1000, false},
        RoundTripCase{
            "SramShorterAppLength", {ImageTarget::Sram, kApp, std::nullopt, 600}, 600, false},
        RoundTripCase{"SramZeroAppLength", {ImageTarget::Sram, kApp, std::nullopt, 0}, 0, false},
        RoundTripCase{
            "QspiOnlyApp", {ImageTarget::Qspi, kApp, std::nullopt, std::nullopt}, 1000, false},
        RoundTripCase{"QspiPka",
                      {ImageTarget::Qspi, kApp, ImageParts::PkaBlocks{kPka, kHeader}, std::nullopt},
                      1000,
                      true},
        RoundTripCase{"QspiPkaEmptyApp",
                      {ImageTarget::Qspi, {}, ImageParts::PkaBlocks{kPka, kHeader}, std::nullopt},
                      0,
                      true}),
    [](const testing::TestParamInfo<RoundTripCase>& p) { return std::string(p.param.name); });

TEST(ImageBuilderTest, HeaderOfAnSramImage) {
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(BuildImage({ImageTarget::Sram, kApp, std::nullopt, 0x123}, bytes),
              ImageBuildError::None);
    // The stated length 0x123 (291) does not cut the payload, which keeps all 1000 bytes after the
    // 14-byte header.
    ASSERT_EQ(bytes.size(), 14u + 1000);
    const std::vector<std::uint8_t> header(bytes.begin(), bytes.begin() + 14);
    // Both lengths are big-endian: 0x123 is stored as 00 00 01 23, and the payload size 1000 as 00
    // 00 03 E8. They differ here so that exchanged fields would be noticed.
    EXPECT_EQ(header, (std::vector<std::uint8_t>{'Q', 'v', 'e', 'x', 0x33, 0x00, 0x00, 0x00, 0x01,
                                                 0x23, 0x00, 0x00, 0x03, 0xE8}));
}

} // namespace
