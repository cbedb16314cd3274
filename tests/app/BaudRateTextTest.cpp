/*
 * Checks ParseBaudRateText against a table of texts and the rates they must give. Leading white
 * space and a plus sign are skipped, digits are read up to the first other character, and text
 * that yields no usable rate gives 0.
 */
#include "app/BaudRateText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A rate of 0 means the text holds no usable rate.
struct BaudCase {
    std::string text;
    std::uint32_t rate;
};

// The text quoted, its control characters escaped, so that every case has a name on one line.
void PrintTo(const BaudCase& c, std::ostream* os) {
    *os << '"';
    for (const char ch : c.text) {
        switch (ch) {
        case '\t':
            *os << "\\t";
            break;
        case '\n':
            *os << "\\n";
            break;
        case '\v':
            *os << "\\v";
            break;
        case '\f':
            *os << "\\f";
            break;
        case '\r':
            *os << "\\r";
            break;
        default:
            *os << ch;
        }
    }
    *os << '"';
}

class AppBaudRateTextTest : public ::testing::TestWithParam<BaudCase> {};

// The text is repeated in the failure message, since the two compared numbers alone would not show
// which input went wrong.
TEST_P(AppBaudRateTextTest, ConvertsLikeStrtol) {
    EXPECT_EQ(ParseBaudRateText(GetParam().text), GetParam().rate) << '"' << GetParam().text << '"';
}

// "12a34" stops at the letter and gives 12. 4294967295 is the largest 32-bit value and is kept,
// while 4294967296 gives 0 instead of wrapping or being clamped. " + 5" gives 0 because a space
// after the sign ends the number before any digit.
INSTANTIATE_TEST_SUITE_P(
    Table, AppBaudRateTextTest,
    ::testing::Values(BaudCase{"230400", 230400}, BaudCase{"115200", 115200}, BaudCase{"", 0},
                      BaudCase{"fast", 0}, BaudCase{"  \t9600", 9600},
                      BaudCase{"\n\v\f\r57600", 57600}, BaudCase{"230400abc", 230400},
                      BaudCase{"230400 baud", 230400}, BaudCase{"12a34", 12},
                      BaudCase{"+19200", 19200}, BaudCase{"-0", 0}, BaudCase{"-9600", 0},
                      BaudCase{"+", 0}, BaudCase{"-", 0}, BaudCase{" + 5", 0},
                      BaudCase{"0009600", 9600}, BaudCase{"4294967295", 4294967295u},
                      BaudCase{"4294967296", 0}, BaudCase{"99999999999999999999999", 0},
                      BaudCase{"x230400", 0}, BaudCase{"3000000", 3000000}));

} // namespace
