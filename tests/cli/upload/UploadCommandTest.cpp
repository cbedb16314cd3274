/*
 * Three table-driven suites pin down what the upload command reports: its exit status, its refusal
 * of a baud rate and its message when a signal stops it. Each row holds the inputs and the
 * expected result, and the test body passes them to one function and compares what comes back. The
 * outcomes are filled in by hand, so no port is opened and no signal is raised. Cases share no
 * state and can run in any order.
 */
#include "cli/upload/UploadCommand.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace {

struct StatusCase {
    const char* name;
    bool connected;
    // Empty when no ending was recorded; that still needs a definite status: 3 when not connected,
    // 1 when connected.
    std::optional<UploadEnding> ending;
    // 0 is success, 1 an upload that failed or never ran its course, 2 a problem with the image, 3
    // a port that is not open.
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StatusCase; without it a failure would show the struct's raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadExitStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(UploadExitStatusTest, FollowsTheDialogsOutcome) {
    const StatusCase& c = GetParam();
    UploadJobOutcome outcome;
    outcome.connected = c.connected;
    outcome.ending = c.ending;
    EXPECT_EQ(cli::UploadExitStatusFor(outcome), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UploadExitStatusTest,
    ::testing::Values(StatusCase{"NotConnected", false, std::nullopt, 3},
                      // A port that did not open wins over anything said later.
                      StatusCase{"NotConnectedDespiteSuccess", false, UploadEnding::Succeeded, 3},
                      StatusCase{"Success", true, UploadEnding::Succeeded, 0},
                      StatusCase{"TransferFailed", true, UploadEnding::Failed, 1},
                      StatusCase{"ImageRefused", true, UploadEnding::ImageRefused, 2},
                      StatusCase{"NoFileAtPath", true, UploadEnding::ImageMissing, 2},
                      StatusCase{"PortClosedBeforeUpload", true, UploadEnding::NoPortOpen, 3},
                      StatusCase{"NoProgressThread", true, UploadEnding::NoProgressThread, 1},
                      StatusCase{"StoppedBeforeUpload", true, std::nullopt, 1}),
    [](const ::testing::TestParamInfo<StatusCase>& param) {
        // GoogleTest builds the test's name from this, so row names must be unique and hold only
        // letters and digits.
        return std::string(param.param.name);
    });

struct BaudCase {
    const char* text;
    bool taken;
};

// The quotes keep the empty text and the leading space in " 230400" visible in a failure.
void PrintTo(const BaudCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class BaudOptionTest : public ::testing::TestWithParam<BaudCase> {};

// The dialog's field reads "1e6" as 1 and "230400abc" as 230400; the command line refuses both.
TEST_P(BaudOptionTest, TakesDigitsOnlyAboveZeroWithin32Bits) {
    const BaudCase& c = GetParam();
    const std::string why = cli::BaudOptionError(c.text);
    if (c.taken) {
        EXPECT_EQ(why, "");
    } else {
        // Searching backwards from position 0 can match only at the start, so this checks a prefix
        // and leaves the rest of the message free.
        EXPECT_EQ(why.rfind(std::string("'") + c.text + "' is not a baud rate", 0), 0u) << why;
    }
}

// 4294967295 is 2^32 - 1, the last value taken, and 4294967296 the first refused. The long run of
// nines overflows 64 bits too, so a parser that wraps round would show. Leading zeros do not
// count: "0000300" passes, "000" is still zero. The cases go by index, as texts like "+9600"
// cannot be test names.
INSTANTIATE_TEST_SUITE_P(
    Texts, BaudOptionTest,
    ::testing::Values(BaudCase{"230400", true}, BaudCase{"1", true}, BaudCase{"0000300", true},
                      BaudCase{"4294967295", true}, BaudCase{"0", false}, BaudCase{"000", false},
                      BaudCase{"4294967296", false}, BaudCase{"99999999999999999999999", false},
                      BaudCase{"1e6", false}, BaudCase{"230400abc", false},
                      BaudCase{" 230400", false}, BaudCase{"+9600", false}, BaudCase{"-1", false},
                      BaudCase{"", false}, BaudCase{"0x3840", false}));

struct StopCase {
    const char* name;
    int signal;
    bool connected;
    // Rows give bytes sent, answers acknowledged, and whether the upload had ended: {16404, 1,
    // false} reads as 16,404 bytes and one answer, still under way.
    UploadPosition position;
    const char* text;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class DescribeStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(DescribeStopTest, SaysWhereTheUploadStopped) {
    const StopCase& c = GetParam();
    UploadJobOutcome outcome;
    outcome.connected = c.connected;
    outcome.position = c.position;
    // An ended upload takes precedence over its byte count: {5040, 2, true} yields no figures and
    // no advice to reset.
    EXPECT_EQ(cli::DescribeStop(c.signal, outcome), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, DescribeStopTest,
    ::testing::Values(
        StopCase{"NotConnected",
                 SIGINT,
                 false,
                 {},
                 "tolvane: stopped by SIGINT before the port was opened; nothing was sent"},
        StopCase{"NothingSent",
                 SIGTERM,
                 true,
                 {},
                 "tolvane: stopped by SIGTERM before anything was sent to the board"},
        // The load packet may have been taken although its answer never came.
        StopCase{"LoadPacketUnanswered",
                 SIGHUP,
                 true,
                 {20, 0, false},
                 "tolvane: stopped by SIGHUP during the upload, after sending 20 bytes (answers "
                 "acknowledged: 0): the board may still be waiting for the rest of the image: "
                 "reset it before the next upload"},
        StopCase{"MidStream",
                 SIGINT,
                 true,
                 {16404, 1, false},
                 "tolvane: stopped by SIGINT during the upload, after sending 16,404 bytes "
                 "(answers acknowledged: 1): the board may still be waiting for the rest of the "
                 "image: reset it before the next upload"},
        StopCase{"AfterTheEnd",
                 SIGTERM,
                 true,
                 {5040, 2, true},
                 "tolvane: stopped by SIGTERM after the upload had ended"}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

} // namespace
