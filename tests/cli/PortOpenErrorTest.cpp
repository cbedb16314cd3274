/*
 * Checks the text made from a port's name and the errno value of a failed open. Each case pairs an
 * error with words that must occur in the text, so the rest of the wording is free to change.
 */
#include "cli/PortOpenError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

namespace {

using ::testing::HasSubstr;

struct ReasonCase {
    const char* name;
    int error;
    const char* reason;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of ReasonCase.
void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class PortOpenErrorTest : public ::testing::TestWithParam<ReasonCase> {};

// The text has to be a single line whatever the error.
TEST_P(PortOpenErrorTest, NamesThePortAndTheReason) {
    const ReasonCase& c = GetParam();
    const std::string text = cli::DescribePortOpenError("/dev/ttyUSB0", c.error);
    EXPECT_THAT(text, HasSubstr("/dev/ttyUSB0"));
    EXPECT_THAT(text, HasSubstr(c.reason));
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

// Several errors share one reason: EACCES and EPERM both lead to the dialout group. EIO stands for
// errors without a reason of their own, which get the system's text.
INSTANTIATE_TEST_SUITE_P(Errors, PortOpenErrorTest,
                         ::testing::Values(ReasonCase{"Permission", EACCES, "dialout"},
                                           ReasonCase{"NotPermitted", EPERM, "dialout"},
                                           ReasonCase{"Busy", EBUSY, "another program"},
                                           ReasonCase{"Locked", EWOULDBLOCK, "another program"},
                                           ReasonCase{"Missing", ENOENT, "no such device"},
                                           ReasonCase{"Gone", ENODEV, "no such device"},
                                           ReasonCase{"NoUnit", ENXIO, "no such device"},
                                           ReasonCase{"BadRate", EINVAL, "baud rate"},
                                           ReasonCase{"Other", EIO, "Input/output error"}),
                         [](const ::testing::TestParamInfo<ReasonCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
