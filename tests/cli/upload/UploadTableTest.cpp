// The results table after uploads to several ports, and which status stands for all of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/upload/UploadTable.h"

namespace cli {
namespace {

PortResult Ended(std::string port, int exitCode, std::string reason = "") {
    PortResult result;
    result.port = std::move(port);
    result.exitCode = exitCode;
    result.reason = std::move(reason);
    return result;
}

struct WorstCase {
    std::vector<int> statuses;
    int worst;
};

TEST(UploadTableTest, WorstStatusIsTheHighest) {
    const std::vector<WorstCase> cases{
        {{}, 0},
        {{0, 0, 0}, 0},
        {{0, 1, 0}, 1},
        {{1, 3, 2}, 3},
        {{3, 64}, 64},
        // A stop outranks everything, wherever it is in the list.
        {{143, 0, 64}, 143},
        {{1, 130}, 130},
    };
    for (const WorstCase& c : cases) {
        std::vector<PortResult> results;
        for (const int status : c.statuses) {
            results.push_back(Ended("ttyUSB" + std::to_string(results.size()), status));
        }
        EXPECT_EQ(WorstStatus(results), c.worst) << ::testing::PrintToString(c.statuses);
    }
}

TEST(UploadTableTest, ColumnsLineUpWithFiguresToTheRight) {
    PortResult done = Ended("ttyUSB0", 0, "success");
    done.confirmed = done.total = 100014;
    done.seconds = 9.34;
    done.bytesPerSecond = 10.5 * 1024;
    PortResult refused = Ended("pts/12", 1, "negative-answer");
    refused.confirmed = 8192;
    refused.total = 16484;
    refused.seconds = 0.5;
    refused.bytesPerSecond = 15.4 * 1024;
    // Never opened, so no image was loaded: no bytes, no time and no rate, not "0 of 0", "0.0 s".
    const PortResult missing = Ended("usb:0403:6001", 3, "port-unavailable");
    const PortResult killed = Ended("ttyACM0", 137);

    EXPECT_EQ(
        FormatUploadTable({done, refused, missing, killed}),
        "tolvane: port           status  result                         bytes   time        rate\n"
        "tolvane: ttyUSB0             0  success           100,014 of 100,014  9.3 s  10.5 KiB/s\n"
        "tolvane: pts/12              1  negative-answer      8,192 of 16,484  0.5 s  15.4 KiB/s\n"
        "tolvane: usb:0403:6001       3  port-unavailable                   -      -           -\n"
        "tolvane: ttyACM0           137  no result                          -      -           "
        "-\n");
}

// A port name is the user's: a line feed or an escape in it must neither break the table's
// lines nor reach the terminal as a control sequence.
TEST(UploadTableTest, ControlCharactersInAPortNameAreEscaped) {
    PortResult odd = Ended("tty\nX\x1b[31m", 3, "port-unavailable");
    EXPECT_EQ(FormatUploadTable({odd}),
              "tolvane: port            status  result            bytes  time  rate\n"
              "tolvane: tty\\nX\\x1b[31m       3  port-unavailable      -     -     -\n");
}

} // namespace
} // namespace cli
