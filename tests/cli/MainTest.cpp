#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/CliFixture.h"

namespace {

using MainTest = CliTest;

TEST_F(MainTest, VersionFlag) {
    const TolvaneRun run = Run({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "tolvane 2.0.0.0\n");
}

TEST_F(MainTest, NoCommandPrintsHelpToStandardErrorAndExits64) {
    const TolvaneRun run = Run({});
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Usage: tolvane"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("info"), std::string::npos);
}

TEST_F(MainTest, HelpGoesToStandardOutputAndSucceeds) {
    const TolvaneRun run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Usage: tolvane"), std::string::npos) << run.out;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // Names the case in test listings instead of a byte dump.
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageError : public CliTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageError, Exits64WithTheMessageOnStandardError) {
    const TolvaneRun run = Run(GetParam().args);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Run with --help"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageError,
                         testing::Values(UsageCase{"UnknownCommand", {"flash"}}, UsageCase{"UnknownOption", {"--baud"}},
                                         UsageCase{"ImageWithoutSubcommand", {"image"}},
                                         UsageCase{"ExtraArgument", {"info", "a.img", "b.img"}}),
                         [](const testing::TestParamInfo<UsageCase>& p) { return std::string(p.param.name); });

} // namespace
