#include "protocol/Response.h"

#include <gtest/gtest.h>
#include <iomanip>
#include <ostream>

namespace {

struct ResponseCase {
    Response response;
    bool ack;
};

// The four bytes as they arrive, in hex.
void PrintTo(const ResponseCase& c, std::ostream* os) {
    const auto flags = os->flags();
    *os << std::hex << std::uppercase << std::setfill('0');
    for (std::size_t i = 0; i < c.response.bytes.size(); ++i) {
        *os << (i == 0 ? "" : " ") << std::setw(2) << static_cast<int>(c.response.bytes[i]);
    }
    os->flags(flags);
}

class ResponseAck : public testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseAck, OnlyByteZeroEqualToOneAccepts) {
    EXPECT_EQ(GetParam().response.IsAck(), GetParam().ack);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ResponseAck,
                         testing::Values(ResponseCase{{{0x01, 0x00, 0x00, 0x00}}, true},
                                         ResponseCase{{{0x01, 0x05, 0xAA, 0xFF}}, true},
                                         ResponseCase{{{0x00, 0x01, 0x00, 0x00}}, false},
                                         ResponseCase{{{0x02, 0x00, 0x00, 0x00}}, false},
                                         ResponseCase{{{0xFF, 0x01, 0x01, 0x01}}, false}));

TEST(ResponseTest, FieldsComeInArrivalOrder) {
    const Response response{{0x01, 0x05, 0xAA, 0xFE}};
    EXPECT_EQ(response.Ack(), 0x01);
    EXPECT_EQ(response.Nak(), 0x05);
    EXPECT_EQ(response.End(), 0xFE);
}

} // namespace
