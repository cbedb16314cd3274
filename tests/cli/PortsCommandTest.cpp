/*
 * Calls RunPortsCommand with a made-up port list and string streams, so no real ports are needed.
 */
#include "cli/PortsCommand.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(PortsCommandTest, PrintsOnePortPerLineInListOrder) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::RunPortsCommand(
        [] {
            // Sorted as plain text, ttyUSB10 would come before ttyUSB2, so this list also shows
            // that the command keeps the order it is given.
            return std::vector<std::string>{"ttyACM0", "ttyUSB2", "ttyUSB10"};
        },
        out, err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.str(), "ttyACM0\nttyUSB2\nttyUSB10\n");
    EXPECT_EQ(err.str(), "");
}

// The note stays off standard output, so a script reading the list finds it empty.
TEST(PortsCommandTest, NoPortPrintsNothingAndANoteOnStandardError) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::RunPortsCommand([] { return std::vector<std::string>{}; }, out, err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str(), "");
}

// Standard output gone (a full disk, a closed pipe): the list did not get out, which is a failure.
TEST(PortsCommandTest, UnwritableOutputExits1) {
    std::ostringstream out;
    // A stream marked bad drops whatever is written to it.
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    const int status =
        cli::RunPortsCommand([] { return std::vector<std::string>{"ttyUSB0"}; }, out, err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.str(), "tolvane ports: cannot write standard output\n");
}

} // namespace
