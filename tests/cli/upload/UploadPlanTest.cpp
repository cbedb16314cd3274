#include "cli/upload/UploadPlan.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>

namespace {

struct PlanCase {
    const char* name;
    ImageTarget target;
    std::uint8_t pka;
    std::uint32_t appLength;
    std::uint32_t dwnLength;
    // Each exchange as "phase:kind@address+payload", joined by spaces.
    const char* exchanges;
    std::uint64_t payload;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Describe(const cli::UploadPlan& plan) {
    std::string text;
    for (const cli::PlannedExchange& e : plan.exchanges) {
        char address[16];
        std::snprintf(address, sizeof address, "%x", static_cast<unsigned>(e.address));
        text += (text.empty() ? "" : " ") + e.phase + ":" + cli::ExchangeKindName(e.kind) + "@" +
                address + "+" + std::to_string(e.payloadBytes) + (e.answered ? "" : "!");
    }
    return text;
}

class UploadPlanTest : public ::testing::TestWithParam<PlanCase> {};

// The exchanges in the order the procedures make them, with the payload each carries; an
// unanswered one is marked "!".
TEST_P(UploadPlanTest, FollowsTheProceduresExchangeForExchange) {
    const PlanCase& c = GetParam();
    // The lengths and the PKA flag of the image as the load sets them.
    ImageFile image;
    image.pka = c.target == ImageTarget::Qspi && c.pka == ImageHeader::kPkaPresent;
    image.app_length = c.appLength;
    image.dwn_length = c.dwnLength;
    const cli::UploadPlan plan = cli::PlanUpload(image, c.target);
    EXPECT_EQ(Describe(plan), c.exchanges);
    EXPECT_EQ(plan.payloadBytes, c.payload);
    // The payload is carried once, and the ranges cover exactly it.
    EXPECT_EQ(std::accumulate(plan.exchanges.begin(), plan.exchanges.end(), std::uint64_t{0},
                              [](std::uint64_t sum, const cli::PlannedExchange& e) {
                                  return sum + e.payloadBytes;
                              }),
              c.payload);
    EXPECT_EQ(
        std::accumulate(plan.ranges.begin(), plan.ranges.end(), std::uint64_t{0},
                        [](std::uint64_t sum, const cli::AddressRange& r) { return sum + r.size; }),
        c.payload);
    for (const cli::PlannedExchange& e : plan.exchanges) {
        const bool carriesPayload =
            e.kind == cli::ExchangeKind::Data || e.kind == cli::ExchangeKind::Stream;
        EXPECT_EQ(e.wireBytes, carriesPayload ? e.payloadBytes : 20u) << Describe(plan);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, UploadPlanTest,
    ::testing::Values(
        // One stream for the whole payload, answered once, however many pieces it takes.
        PlanCase{"Sram", ImageTarget::Sram, 0, 9000, 10000,
                 "load:packet@20000000+0 data:stream@20000000+10000 end:final@20000000+0!", 10000},
        PlanCase{"SramEmpty", ImageTarget::Sram, 0, 0, 0,
                 "load:packet@20000000+0 data:stream@20000000+0 end:final@20000000+0!", 0},
        // The last block short, not padded.
        PlanCase{"QspiApp", ImageTarget::Qspi, 0, 9000, 9000,
                 "app:packet@30022000+0 app:data@30022000+8192 app:packet@30024000+0 "
                 "app:data@30024000+808 end:loop-exit@0+0 end:final@0+0!",
                 9000},
        PlanCase{"QspiPka", ImageTarget::Qspi, 1, 100, 16484,
                 "pka:packet@30010000+0 pka:data@30010000+8192 pka:loop-exit@0+0 "
                 "header+app:packet@30020000+0 header+app:data@30020000+8192 "
                 "header+app:packet@30022000+0 header+app:data@30022000+100 end:loop-exit@0+0 "
                 "end:final@0+0!",
                 16484},
        // Only the value 1 means a PKA block; an SRAM upload never has one.
        PlanCase{"QspiPkaByteTwo", ImageTarget::Qspi, 2, 100, 100,
                 "app:packet@30022000+0 app:data@30022000+100 end:loop-exit@0+0 end:final@0+0!",
                 100},
        PlanCase{"SramWithPkaByte", ImageTarget::Sram, 1, 100, 100,
                 "load:packet@20000000+0 data:stream@20000000+100 end:final@20000000+0!", 100}),
    [](const ::testing::TestParamInfo<PlanCase>& param) { return std::string(param.param.name); });

} // namespace
