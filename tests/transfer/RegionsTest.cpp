#include "transfer/Regions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "support/TempDir.h"
#include "transfer/ImageBytes.h"
#include "transfer/LoadedImage.h"

namespace {

// The type byte in the image header; the same values come back as the second byte of the update
// packets.
constexpr std::uint8_t kSram = 0x33;
constexpr std::uint8_t kQspi = 0x66;

std::vector<std::uint32_t> Sizes(const std::vector<PayloadRange>& ranges) {
    std::vector<std::uint32_t> sizes;
    for (const PayloadRange& r : ranges) {
        sizes.push_back(r.size);
    }
    return sizes;
}

// --- Splitting

struct SplitCase {
    PayloadRange range;
    std::uint32_t blockSize;
    std::vector<PayloadRange> blocks;
};

// GoogleTest finds PrintTo by argument-dependent lookup and shows this text for a failing case
// instead of a dump of the struct's bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.range.offset << "+" << c.range.size << " in " << c.blockSize;
}

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, CutsFromTheStartWithAShorterLastBlock) {
    EXPECT_EQ(SplitIntoBlocks(GetParam().range, GetParam().blockSize), GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, Split,
    testing::Values(SplitCase{{0, 8192}, 8192, {{0, 8192}}},
                    SplitCase{{0, 8193}, 8192, {{0, 8192}, {8192, 1}}},
                    SplitCase{{0, 8191}, 8192, {{0, 8191}}}, SplitCase{{0, 0}, 8192, {}},
                    SplitCase{{0, 10000}, 4096, {{0, 4096}, {4096, 4096}, {8192, 1808}}},
                    SplitCase{{0, 1}, 4096, {{0, 1}}},
                    SplitCase{{8192, 8292}, 8192, {{8192, 8192}, {16384, 100}}}));

TEST(SplitTest, LargestRangeDoesNotWrap) {
    const auto blocks = SplitIntoBlocks({0, 0xFFFFFFFFu}, 8192);
    // 0xFFFFFFFF bytes are 524287 full blocks and 8191 bytes more. The last block starts at 524287
    // * 8192 = 0xFFFFE000; adding a full 8192 to that gives 0 in 32 bits, so a loop that advances
    // and compares in 32 bits would start over.
    ASSERT_EQ(blocks.size(), 524288u);
    EXPECT_EQ(blocks.back(), (PayloadRange{0xFFFFE000u, 8191}));
}

// --- Limits

struct FitCase {
    ImageTarget target;
    bool pka;
    std::uint32_t appLength;
    std::uint32_t dwnLength;
    bool fits;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << (c.target == ImageTarget::Sram ? "Sram" : "Qspi") << (c.pka ? " pka" : "") << " app "
        << c.appLength << " dwn " << c.dwnLength;
}

class Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Fit, RegionsMustLieInsideThePayload) {
    const FitCase& c = GetParam();
    EXPECT_EQ(RegionsFitPayload(c.target, c.pka, c.appLength, c.dwnLength), c.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, Fit,
    testing::Values(FitCase{ImageTarget::Sram, false, 100, 100, true},
                    FitCase{ImageTarget::Sram, false, 101, 100, false},
                    FitCase{ImageTarget::Sram, true, 100, 100, true}, // no PKA block in SRAM images
                    FitCase{ImageTarget::Qspi, false, 100, 100, true},
                    FitCase{ImageTarget::Qspi, false, 101, 100, false},
                    FitCase{ImageTarget::Qspi, true, 100, 16484, true},
                    FitCase{ImageTarget::Qspi, true, 101, 16484, false},
                    FitCase{ImageTarget::Qspi, true, 0, 16383, false},
                    // 16384 + app_length would wrap to 16383 in 32 bits.
                    FitCase{ImageTarget::Qspi, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
                    FitCase{ImageTarget::Sram, false, 0xFFFFFFFFu, 0xFFFFFFFFu, true}));

// --- SRAM

class SramRegionsTest : public testing::Test {
protected:
    TempDir dir;
    Crc32 crc;
};

TEST_F(SramRegionsTest, LoadPacketGoesOnTheWireLittleEndian) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kSram, 0, 0x1F00, 0x2000), ImageTarget::Sram);
    UpdatePacket packet;
    FillSramLoadPacket(packet, image, crc);

    const std::uint32_t verify = crc.Update(0, image.payload.data(), 0x1F00);
    const std::array<std::uint8_t, 20> expected{0x57,
                                                0x33,
                                                0x00,
                                                0x00,
                                                0x00,
                                                0x00,
                                                0x00,
                                                0x20,
                                                0x00,
                                                0x20,
                                                0x00,
                                                0x00,
                                                0x00,
                                                0x1F,
                                                0x00,
                                                0x00,
                                                static_cast<std::uint8_t>(verify),
                                                static_cast<std::uint8_t>(verify >> 8),
                                                static_cast<std::uint8_t>(verify >> 16),
                                                static_cast<std::uint8_t>(verify >> 24)};
    EXPECT_EQ(packet.Encode(), expected);
}

TEST_F(SramRegionsTest, VerifyCoversOnlyTheFirstAppLengthBytes) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kSram, 0, 9000, 10000), ImageTarget::Sram);
    UpdatePacket packet;
    FillSramLoadPacket(packet, image, crc);
    EXPECT_EQ(packet.verify, crc.Update(0, image.payload.data(), 9000));
    EXPECT_NE(packet.verify, crc.Update(0, image.payload.data(), 10000));
    EXPECT_EQ(SramVerifiedRange(image), (PayloadRange{0, 9000}));
}

TEST_F(SramRegionsTest, PayloadGoesOutIn4096BytePieces) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kSram, 0, 9000, 10000), ImageTarget::Sram);
    EXPECT_EQ(Sizes(SramPieces(image)), (std::vector<std::uint32_t>{4096, 4096, 1808}));
    EXPECT_EQ(SramPieces(image).back().offset, 8192u);
}

TEST_F(SramRegionsTest, OneBytePayloadIsOnePiece) {
    const ImageFile image = LoadValidImage(dir, ValidImageBytes(kSram, 0, 1, 1), ImageTarget::Sram);
    EXPECT_EQ(SramPieces(image), (std::vector<PayloadRange>{{0, 1}}));
}

// --- QSPI

class QspiRegionsTest : public testing::Test {
protected:
    // Every packet a QSPI upload writes when all answers are positive, filled as the upload fills
    // its one packet record: phase values, then each block, loop exit, final.
    std::vector<UpdatePacket> PacketsSent(const ImageFile& image) const {
        // One packet lives through all regions. A new one for each region or block would lose the
        // lengths and verify value that the loop exit and final packets repeat.
        UpdatePacket packet;
        std::vector<UpdatePacket> sent;
        for (const QspiRegion& region : QspiRegions(image)) {
            // Must come before the blocks and the loop exit: a region without blocks gets its
            // update_type from here alone.
            FillQspiPhasePacket(packet, region);
            for (const QspiBlock& block : QspiBlocks(region)) {
                FillQspiBlockPacket(packet, block, image.payload, crc);
                sent.push_back(packet);
            }
            // Runs even if the region had no blocks, so an empty application still produces a loop
            // exit packet.
            FillQspiLoopExitPacket(packet);
            sent.push_back(packet);
        }
        FillQspiFinalPacket(packet);
        sent.push_back(packet);
        return sent;
    }

    TempDir dir;
    Crc32 crc;
};

TEST_F(QspiRegionsTest, PkaPacketGoesOnTheWireLittleEndian) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kQspi, 1, 100, 16384 + 100), ImageTarget::Qspi);
    const auto sent = PacketsSent(image);
    const std::uint32_t verify = crc.Update(0, image.payload.data(), 8192);
    const std::array<std::uint8_t, 20> expected{0x57,
                                                0x66,
                                                0x00,
                                                0x11,
                                                0x00,
                                                0x00,
                                                0x01,
                                                0x30,
                                                0x00,
                                                0x20,
                                                0x00,
                                                0x00,
                                                0x00,
                                                0x20,
                                                0x00,
                                                0x00,
                                                static_cast<std::uint8_t>(verify),
                                                static_cast<std::uint8_t>(verify >> 8),
                                                static_cast<std::uint8_t>(verify >> 16),
                                                static_cast<std::uint8_t>(verify >> 24)};
    EXPECT_EQ(sent.at(0).Encode(), expected);
}

// The fields that vary from one QSPI packet to the next. ExpectRows checks sync and type against
// fixed values, and verify is left to the tests because it depends on the payload.
struct Row {
    std::uint8_t update_type;
    std::uint8_t keep;
    std::uint32_t addr;
    std::uint32_t dwn_length;
    std::uint32_t app_length;
};

void ExpectRows(const std::vector<UpdatePacket>& sent, const std::vector<Row>& rows) {
    // The loop uses one index for both lists, so their lengths have to match before it starts.
    ASSERT_EQ(sent.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "packet " << i);
        EXPECT_EQ(sent[i].sync, 0x57);
        EXPECT_EQ(sent[i].type, 0x66);
        EXPECT_EQ(sent[i].update_type, rows[i].update_type);
        EXPECT_EQ(sent[i].keep, rows[i].keep);
        EXPECT_EQ(sent[i].addr, rows[i].addr);
        EXPECT_EQ(sent[i].dwn_length, rows[i].dwn_length);
        EXPECT_EQ(sent[i].app_length, rows[i].app_length);
    }
}

TEST_F(QspiRegionsTest, PkaImageWithA100) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kQspi, 1, 100, 16384 + 100), ImageTarget::Qspi);
    const auto sent = PacketsSent(image);
    ExpectRows(sent, {
                         {0, 0x11, 0x30010000, 8192, 8192},       // PKA block
                         {0, 0x01, 0, 8192, 8192},                // loop exit
                         {1, 0x11, 0x30020000, 8192, 100 + 8192}, // header block
                         {1, 0x11, 0x30022000, 100, 100 + 8192},  // the application
                         {1, 0x01, 0, 100, 100 + 8192},           // loop exit
                         {1, 0x00, 0, 100, 100 + 8192},           // final
                     });
    const std::uint8_t* payload = image.payload.data();
    EXPECT_EQ(sent[0].verify, crc.Update(0, payload, 8192));
    EXPECT_EQ(sent[1].verify, sent[0].verify);
    EXPECT_EQ(sent[2].verify, crc.Update(0, payload + 8192, 8192));
    EXPECT_EQ(sent[3].verify, crc.Update(0, payload + 16384, 100));
    EXPECT_EQ(sent[4].verify, sent[3].verify);
    EXPECT_EQ(sent[5].verify, sent[3].verify);
}

TEST_F(QspiRegionsTest, LoopExitKeepsTheLastBlocksLengthAndVerify) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kQspi, 0, 100, 100), ImageTarget::Qspi);
    const auto sent = PacketsSent(image);
    ExpectRows(sent, {
                         {1, 0x11, 0x30022000, 100, 100},
                         {1, 0x01, 0, 100, 100},
                         {1, 0x00, 0, 100, 100},
                     });
    EXPECT_EQ(sent[0].verify, crc.Update(0, image.payload.data(), 100));
    EXPECT_EQ(sent[1].verify, sent[0].verify);
}

TEST_F(QspiRegionsTest, EmptyApplicationSendsOnlyLoopExitAndFinal) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kQspi, 0, 0, 10), ImageTarget::Qspi);
    const auto sent = PacketsSent(image);
    ExpectRows(sent, {{1, 0x01, 0, 0, 0}, {1, 0x00, 0, 0, 0}});
    EXPECT_EQ(sent[0].verify, 0u);
}

TEST_F(QspiRegionsTest, OnlyAppBlocksFollowEachOther) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kQspi, 2, 8193, 8193), ImageTarget::Qspi);
    const auto regions = QspiRegions(image);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].phase, QspiPhase::OnlyApp);
    const auto blocks = QspiBlocks(regions[0]);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].address, 0x30022000u);
    EXPECT_EQ(blocks[0].bytes, (PayloadRange{0, 8192}));
    EXPECT_EQ(blocks[1].address, 0x30022000u + 8192);
    EXPECT_EQ(blocks[1].bytes, (PayloadRange{8192, 1}));
}

TEST_F(QspiRegionsTest, ApplicationOf8192BytesIsOneBlock) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kQspi, 0, 8192, 9000), ImageTarget::Qspi);
    const auto blocks = QspiBlocks(QspiRegions(image).at(0));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].bytes, (PayloadRange{0, 8192}));
}

TEST_F(QspiRegionsTest, PkaRegionsStartAfterEachOther) {
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(kQspi, 1, 100, 20000), ImageTarget::Qspi);
    const auto regions = QspiRegions(image);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].phase, QspiPhase::Pka);
    EXPECT_EQ(regions[0].bytes, (PayloadRange{0, 8192}));
    EXPECT_EQ(regions[0].address, 0x30010000u);
    EXPECT_EQ(regions[1].phase, QspiPhase::HeaderAndApp);
    EXPECT_EQ(regions[1].bytes, (PayloadRange{8192, 8292}));
    EXPECT_EQ(regions[1].address, 0x30020000u);
}

// Images whose regions end exactly at the end of the payload: every region and block is read,
// and the address sanitizer build reports any byte read past the payload.
struct EdgeImage {
    std::uint8_t type;
    std::uint8_t pka;
    std::uint32_t appLength;
    std::uint32_t dwnLength;
};

void PrintTo(const EdgeImage& e, std::ostream* os) {
    *os << (e.type == kSram ? "Sram" : "Qspi") << " pka " << static_cast<int>(e.pka) << " app "
        << e.appLength << " dwn " << e.dwnLength;
}

class RegionsAtTheLimit : public testing::TestWithParam<EdgeImage> {};

TEST_P(RegionsAtTheLimit, StayInsideThePayload) {
    const EdgeImage& e = GetParam();
    TempDir dir;
    const Crc32 crc;
    const ImageTarget target = e.type == kSram ? ImageTarget::Sram : ImageTarget::Qspi;
    const ImageFile image =
        LoadValidImage(dir, ValidImageBytes(e.type, e.pka, e.appLength, e.dwnLength), target);
    ASSERT_EQ(image.payload.size(), e.dwnLength);

    std::uint64_t end = 0;
    if (target == ImageTarget::Sram) {
        UpdatePacket packet;
        FillSramLoadPacket(packet, image, crc);
        for (const PayloadRange& piece : SramPieces(image)) {
            end = std::max<std::uint64_t>(end, std::uint64_t{piece.offset} + piece.size);
            RangeCrc(crc, image.payload, piece);
        }
    } else {
        for (const QspiRegion& region : QspiRegions(image)) {
            RangeCrc(crc, image.payload, region.bytes);
            for (const QspiBlock& block : QspiBlocks(region)) {
                UpdatePacket packet;
                FillQspiBlockPacket(packet, block, image.payload, crc);
                end = std::max<std::uint64_t>(end,
                                              std::uint64_t{block.bytes.offset} + block.bytes.size);
            }
        }
    }
    EXPECT_EQ(end, e.dwnLength);
}

INSTANTIATE_TEST_SUITE_P(Images, RegionsAtTheLimit,
                         testing::Values(EdgeImage{kSram, 0, 10000, 10000},
                                         EdgeImage{kSram, 1, 1, 1}, EdgeImage{kQspi, 0, 8193, 8193},
                                         EdgeImage{kQspi, 1, 8193, 16384 + 8193},
                                         EdgeImage{kQspi, 1, 0, 16384}));

} // namespace
