#include "cli/upload/UploadHints.h"

#include <gtest/gtest.h>

#include "transfer/LoadedImage.h"

namespace {

struct UnansweredCase {
    const char* name;
    std::size_t index;
    std::uint64_t written;
    bool nothingAnswered;
    std::vector<std::string> said;
};

void PrintTo(const UnansweredCase& c, std::ostream* os) {
    *os << c.name;
}

class DescribeUnansweredTest : public testing::TestWithParam<UnansweredCase> {};

// The exchange that waited in vain, by number and what it was; the likely causes only when the
// board answered nothing at all.
TEST_P(DescribeUnansweredTest, NamesTheExchangeAndWhenNothingCameTheCauses) {
    const UnansweredCase& c = GetParam();
    const cli::UploadPlan plan = cli::PlanUpload(ImageWithLengths(20000, 20000), ImageTarget::Sram);
    cli::UploadTally::Ended ended;
    ended.index = c.index;
    ended.exchange = &plan.exchanges[c.index];
    ended.answered = true;
    ended.missing = true;
    ended.written = c.written;
    EXPECT_EQ(cli::DescribeUnanswered(ended, plan.exchanges.size(), c.nothingAnswered, "115200"),
              c.said);
}

const std::string kCauses =
    "tolvane: the board answered nothing at all: it may not be in its loader (reset it into the "
    "loader), an earlier upload may have been interrupted and left it waiting for the rest of "
    "that image (reset it), or the line's rate may not be the board's (--baud, now 115200)";

INSTANTIATE_TEST_SUITE_P(
    Cases, DescribeUnansweredTest,
    testing::Values(
        UnansweredCase{"FirstPacket",
                       0,
                       20,
                       true,
                       {"tolvane: the board did not answer exchange 1 of 3 (load, packet for "
                        "0x20000000) within 3 s",
                        kCauses}},
        UnansweredCase{"Stream",
                       1,
                       20000,
                       false,
                       {"tolvane: the board did not answer exchange 2 of 3 (data, stream of "
                        "20,000 bytes to 0x20000000) within 3 s"}},
        UnansweredCase{"StreamTheLineStoppedTaking",
                       1,
                       8192,
                       false,
                       {"tolvane: the line stopped taking exchange 2 of 3 (data, stream of "
                        "20,000 bytes to 0x20000000) after 8,192 bytes, so no answer could "
                        "come"}}),
    [](const testing::TestParamInfo<UnansweredCase>& p) { return std::string(p.param.name); });

} // namespace
