// The line a stopped upload ends with: where the stop came, and what the board may expect.
#include "diagnosis/StopDescription.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// The position is written as bytes sent, answers acknowledged, and whether the upload had ended,
// as the expected lines show; {} stands for nothing sent.
struct StopCase {
    const char* name;
    // Only passed on as a number: no signal is raised, so SIGUSR1 can stand for one without a name
    // of its own.
    int signal;
    bool connected;
    UploadPosition position;
    const char* line;
};

// The rows fix which fact wins: no connection first, then an ended upload, then whether bytes went
// out. So {12308, 3, false} prints both numbers, {1048596, 129, true} prints neither, and {20, 0,
// false} counts as during the upload although no answer came.
TEST(StopDescriptionTest, SaysWhereTheUploadStoodWhenTheSignalCame) {
    const std::vector<StopCase> cases{
        {"before the open",
         SIGINT,
         false,
         {},
         "tolvane: stopped by SIGINT before the port was opened; nothing was sent"},
        // Not connected wins over any position: nothing can have gone out.
        {"unconnected with a position",
         SIGTERM,
         false,
         {100, 1, false},
         "tolvane: stopped by SIGTERM before the port was opened; nothing was sent"},
        {"opened, nothing sent",
         SIGHUP,
         true,
         {},
         "tolvane: stopped by SIGHUP before anything was sent to the board"},
        {"mid-upload",
         SIGTERM,
         true,
         {12308, 3, false},
         "tolvane: stopped by SIGTERM during the upload, after sending 12,308 bytes (answers "
         "acknowledged: 3): the board may still be waiting for the rest of the image: reset it "
         "before the next upload"},
        {"sent but none acknowledged",
         SIGINT,
         true,
         {20, 0, false},
         "tolvane: stopped by SIGINT during the upload, after sending 20 bytes (answers "
         "acknowledged: 0): the board may still be waiting for the rest of the image: reset it "
         "before the next upload"},
        {"after the final packet",
         SIGINT,
         true,
         {1048596, 129, true},
         "tolvane: stopped by SIGINT after the upload had ended"},
        {"another signal",
         SIGUSR1,
         false,
         {},
         "tolvane: stopped by a signal before the port was opened; nothing was sent"},
    };
    for (const StopCase& c : cases) {
        UploadJobOutcome outcome;
        outcome.connected = c.connected;
        outcome.position = c.position;
        // The whole line is compared, so the thousands separator and the punctuation are fixed as
        // well.
        EXPECT_EQ(cli::DescribeStop(c.signal, outcome), c.line) << c.name;
    }
}

} // namespace
