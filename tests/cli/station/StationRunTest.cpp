// The station's run with a monitor a test drives: its ends that start no upload (nothing to
// watch, a missing image, a stop), each with its exit status, its words and its record file.
// No case here may give it a board to take: its upload would start this test program. The
// uploads, and a record file on a full disk, are in scripts/real-serial with real adapters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/station/PortMonitor.h"
#include "cli/station/StationCommand.h"
#include "support/TempDir.h"

namespace cli {
namespace {

using ::testing::HasSubstr;

// Hands the station the events a test gives it, readable on a pipe. A stop signal may follow
// the events, sent to this process as a user's Ctrl-C would be.
class FakePortMonitor final : public PortMonitor {
public:
    FakePortMonitor(int startError, std::vector<PortEvent> present, std::vector<PortEvent> later,
                    bool stopAfter)
        : startError_(startError), present_(std::move(present)), later_(std::move(later)),
          stopAfter_(stopAfter) {
        if (::pipe(pipe_) != 0) {
            ADD_FAILURE() << "pipe: " << errno;
        }
    }
    ~FakePortMonitor() override {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }

    int start(std::vector<PortEvent>& present) override {
        present = present_;
        if (startError_ == 0) {
            // Readable from the first wait on.
            [[maybe_unused]] const ssize_t written = ::write(pipe_[1], "e", 1);
        }
        return startError_;
    }
    int fd() const override { return pipe_[0]; }
    std::vector<PortEvent> take() override {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(pipe_[0], &byte, 1);
        ++takes_;
        if (stopAfter_) {
            ::kill(::getpid(), SIGINT);
        }
        return std::exchange(later_, {});
    }
    int takes() const { return takes_; }

private:
    int startError_;
    std::vector<PortEvent> present_;
    std::vector<PortEvent> later_;
    bool stopAfter_;
    int pipe_[2] = {-1, -1};
    int takes_ = 0;
};

PortEvent Board(PortEvent::Action action, const std::string& serial) {
    PortEvent event;
    event.action = action;
    event.sysPath = "/sys/devices/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0";
    event.port.name = "ttyUSB0";
    event.port.devNode = "/dev/ttyUSB0";
    event.port.usb = platform::UsbIdentity{0x0403, 0x6001, serial, "", ""};
    return event;
}

class StationRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = dir_.path() / "app.img";
        std::ofstream(image_, std::ios::binary) << "image";
        job_.image = image_.string();
        job_.matches = {*ParseStationMatch("usb:0403:6001:LAB")};
        job_.matchText = "usb:0403:6001:LAB";
        job_.logPath = (dir_.path() / "boards.jsonl").string();
    }

    // Runs the station; its exit status, what it said in err.
    int Run(PortMonitor& monitor, std::string& err) {
        ::testing::internal::CaptureStderr();
        const int status = RunStation(job_, monitor);
        err = ::testing::internal::GetCapturedStderr();
        return status;
    }

    TempDir dir_;
    std::filesystem::path image_;
    StationJob job_;
};

TEST_F(StationRunTest, PortsThatCannotBeWatchedStopItWithNothingFlashed) {
    FakePortMonitor monitor(EACCES, {Board(PortEvent::Action::Present, "RIG1")}, {}, false);
    std::string err;
    EXPECT_EQ(Run(monitor, err), 1);
    EXPECT_THAT(err,
                HasSubstr("tolvane: cannot watch the serial ports (udev): Permission denied\n"));
    EXPECT_THAT(err, HasSubstr("tolvane: station stopped: flashed 0, failed 0\n"));
    EXPECT_EQ(std::filesystem::file_size(job_.logPath), 0U);
}

TEST_F(StationRunTest, AStopWhileItWaitsEndsItWith130AndTheTally) {
    // Adapters it does not take, then Ctrl-C.
    FakePortMonitor monitor(0, {}, {Board(PortEvent::Action::Add, "RIG1")}, true);
    job_.flashPresent = false;
    std::string err;
    EXPECT_EQ(Run(monitor, err), 130);
    EXPECT_EQ(monitor.takes(), 1);
    EXPECT_THAT(err, HasSubstr("tolvane: station: flashing " + job_.image +
                               " (sram at 230400 baud) to each adapter that matches "
                               "usb:0403:6001:LAB as it is plugged in; Ctrl-C stops\n"));
    EXPECT_THAT(err, HasSubstr("tolvane: station stopped by SIGINT: flashed 0, failed 0\n"));
    EXPECT_EQ(std::filesystem::file_size(job_.logPath), 0U);
}

TEST_F(StationRunTest, AMissingImageIsRefusedBeforeTheRecordFileIsMade) {
    job_.image = (dir_.path() / "missing.img").string();
    FakePortMonitor monitor(0, {}, {}, false);
    std::string err;
    EXPECT_EQ(Run(monitor, err), 2);
    EXPECT_THAT(err, HasSubstr("tolvane: cannot read the image " + job_.image +
                               ": No such file or directory\n"));
    EXPECT_FALSE(std::filesystem::exists(job_.logPath));
    EXPECT_EQ(monitor.takes(), 0);
}

} // namespace
} // namespace cli
