#include "diagnosis/PortOpenError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace {

struct WordingCase {
    int error;
    const char* text;
};

// GoogleTest prints a failing case's parameter through this, found because it shares the struct's
// namespace.
std::ostream& operator<<(std::ostream& out, const WordingCase& c) {
    return out << "errno " << c.error;
}

class PortOpenErrorWin32Test : public ::testing::TestWithParam<WordingCase> {};

TEST_P(PortOpenErrorWin32Test, SaysWhatAWindowsUserNeeds) {
    EXPECT_EQ(cli::DescribePortOpenError("\\\\.\\COM7", GetParam().error, cli::PortNode{}),
              std::string("tolvane: cannot open \\\\.\\COM7: ") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, PortOpenErrorWin32Test,
    ::testing::Values(
        WordingCase{EBUSY, "the port is in use by another program (close it and try again)"},
        WordingCase{EACCES,
                    "access denied (another program may hold the port: close it and try again)"},
        WordingCase{ENOENT,
                    "no such port (is the board plugged in? 'tolvane ports' lists the ports)"},
        WordingCase{ENOTTY, "it is no serial port"},
        WordingCase{EINVAL, "the driver refused the line settings (check the baud rate)"}));

// Shares the fixture's name without a clash, as the parameterised cases register under the prefix
// Errors/.
TEST(PortOpenErrorWin32Test, NoPortIsAPseudoTerminalMaster) {
    EXPECT_EQ(cli::DescribeNotAPort("\\\\.\\COM1", cli::InspectPort("\\\\.\\COM1")), "");
}

} // namespace
