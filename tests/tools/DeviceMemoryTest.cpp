/*
 * Tests DeviceMemory, which keeps one growing image for each of two address regions, Sram and
 * Qspi. The parameterised suite checks the bounds that contains() applies. The other tests write
 * spans by absolute address, read them back through image(), and dump both images to files in a
 * temporary directory. An image starts at its region's first address, so the expected offsets are
 * the written address less that start.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include "dovrik-sim/DeviceMemory.h"
#include "support/TempDir.h"

namespace sim {
namespace {

using Region = DeviceMemory::Region;

// A file that cannot be opened also gives an empty vector, so emptiness alone does not show that
// the file exists.
std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

struct RangeCase {
    Region region;
    std::uint32_t addr;
    std::uint32_t length;
    bool inside;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    // Hex and uppercase stay set on a stream, so the caller's flags are saved here and put back at
    // the end.
    const auto flags = os->flags();
    *os << (c.region == Region::Sram ? "Sram" : "Qspi") << " 0x" << std::hex << std::uppercase
        << c.addr << std::dec << "+" << c.length;
    os->flags(flags);
}

class DovrikSimMemoryRange : public ::testing::TestWithParam<RangeCase> {};

// A span counts as inside only if its start and its whole length fit the region; a length of 0
// still needs a start that is inside.
TEST_P(DovrikSimMemoryRange, ContainsOnlyWholeSpansInsideTheRegion) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(DeviceMemory::contains(c.region, c.addr, c.length), c.inside);
}

// The cases sit on both sides of each edge. Sram from 0x20000000 with length 0x01000000 ends
// exactly at 0x21000000 and fits, while one byte more does not. 0xFFFFFFFF plus 0xFFFFFFFF would
// wrap round in 32 bits, and must still be refused. For Qspi, 0x30FFE000 + 8192 is exactly
// 0x31000000, the end of the region.
INSTANTIATE_TEST_SUITE_P(Edges, DovrikSimMemoryRange,
                         ::testing::Values(RangeCase{Region::Sram, 0x20000000, 10000, true},
                                           RangeCase{Region::Sram, 0x1FFFFFFF, 1, false},
                                           RangeCase{Region::Sram, 0x20000000, 0x01000000, true},
                                           RangeCase{Region::Sram, 0x20000000, 0x01000001, false},
                                           RangeCase{Region::Sram, 0x20FFFFFF, 1, true},
                                           RangeCase{Region::Sram, 0x20000000, 0, true},
                                           RangeCase{Region::Sram, 0x21000000, 0, false},
                                           RangeCase{Region::Sram, 0xFFFFFFFF, 0xFFFFFFFF, false},
                                           RangeCase{Region::Qspi, 0x30010000, 8192, true},
                                           RangeCase{Region::Qspi, 0x3000FFFF, 1, false},
                                           RangeCase{Region::Qspi, 0x30FFE000, 8192, true},
                                           RangeCase{Region::Qspi, 0x30FFE001, 8192, false}));

TEST(DovrikSimMemory, WritesGrowEachRegionWithItsFillBetweenSpans) {
    DeviceMemory memory;
    const std::vector<std::uint8_t> a{1, 2, 3};
    const std::vector<std::uint8_t> b{9};
    ASSERT_TRUE(memory.write(0x20000002, a));
    ASSERT_TRUE(memory.write(0x30010004, b));

    // The write at offset 2 leaves two bytes before it, which Sram fills with 0 and Qspi, for its
    // four, with 0xFF, as erased flash reads.
    const std::vector<std::uint8_t> sram{0, 0, 1, 2, 3};
    const std::vector<std::uint8_t> qspi{0xFF, 0xFF, 0xFF, 0xFF, 9};
    EXPECT_EQ(std::vector<std::uint8_t>(memory.image(Region::Sram).begin(),
                                        memory.image(Region::Sram).end()),
              sram);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.image(Region::Qspi).begin(),
                                        memory.image(Region::Qspi).end()),
              qspi);

    // An overwrite inside the image keeps its size.
    ASSERT_TRUE(memory.write(0x20000000, b));
    EXPECT_EQ(memory.image(Region::Sram)[0], 9);
    EXPECT_EQ(memory.image(Region::Sram).size(), 5u);
}

TEST(DovrikSimMemory, RefusesWritesOutsideOrAcrossRegions) {
    DeviceMemory memory;
    const std::vector<std::uint8_t> two{1, 2};
    EXPECT_FALSE(memory.write(0x10000000, two));
    // The first byte is the last one of Sram and the second lies past it: nothing may be stored,
    // not even the part that fits.
    EXPECT_FALSE(memory.write(0x20FFFFFF, two));
    // This lies below the Qspi region, which starts at 0x30010000.
    EXPECT_FALSE(memory.write(0x30000000, two));
    EXPECT_TRUE(memory.image(Region::Sram).empty());
    EXPECT_TRUE(memory.image(Region::Qspi).empty());
}

TEST(DovrikSimMemory, DumpWritesBothImagesIntoANewDirectory) {
    const TempDir temp("dovrik-mem");
    ASSERT_TRUE(temp.ok());
    const std::filesystem::path dir = temp.path() / "dump";

    DeviceMemory memory;
    const std::vector<std::uint8_t> app{0x11, 0x13, 0x0D, 0x0A};
    // 0x30022000 less the region's start 0x30010000 is offset 0x12000, so the dump holds that many
    // fill bytes before the data.
    ASSERT_TRUE(memory.write(0x30022000, app));
    ASSERT_EQ(memory.dump(dir.string()), 0);

    EXPECT_TRUE(readAll(dir / "sram.bin").empty());
    // Needed beside the check above: a region never written still gets its file, with no bytes in
    // it.
    EXPECT_TRUE(std::filesystem::exists(dir / "sram.bin"));
    const std::vector<std::uint8_t> qspi = readAll(dir / "qspi.bin");
    ASSERT_EQ(qspi.size(), 0x12000u + app.size());
    EXPECT_EQ(qspi[0], 0xFF);
    EXPECT_EQ(qspi[0x11FFF], 0xFF);
    EXPECT_EQ(std::vector<std::uint8_t>(qspi.begin() + 0x12000, qspi.end()), app);
    // No temporary file may be left beside the finished dump.
    EXPECT_FALSE(std::filesystem::exists(dir / "qspi.bin.tmp"));

    // A dump into a directory that cannot be made reports why.
    EXPECT_EQ(memory.dump((dir / "sram.bin" / "sub").string()), ENOTDIR);
}

} // namespace
} // namespace sim
