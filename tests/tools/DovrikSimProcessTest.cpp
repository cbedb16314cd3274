#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "protocol/Crc32.h"
#include "protocol/UpdatePacket.h"
#include "support/Eventually.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace {

using test_support::SimProcess;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The host's end of the line, opened the plain way a program would.
class HostPort {
public:
    explicit HostPort(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0)
            return;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~HostPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    bool write(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until `count` bytes came, the time is up, or the line went away.
    Bytes read(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        Bytes got;
        hungUp_ = false;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            std::uint8_t buffer[256];
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) {
                hungUp_ = true;
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    bool hungUp() const { return hungUp_; }
    // Whether the line would take more bytes now.
    bool writable() const {
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
    }
    int fd() const { return fd_; }

private:
    int fd_;
    bool hungUp_ = false;
};

Bytes pattern(std::size_t n) {
    Bytes b(n);
    // Includes 0x11, 0x13, 0x0D and 0x0A, which a line not in raw mode would alter.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    return b;
}

Bytes sramLoad(const Bytes& payload, std::uint32_t app) {
    UpdatePacket p;
    p.sync = UpdatePacket::kSync;
    p.type = UpdatePacket::kTypeSram;
    p.addr = 0x20000000;
    p.dwn_length = static_cast<std::uint32_t>(payload.size());
    p.app_length = app;
    p.verify = Crc32().Update(0, payload.data(), app);
    const auto raw = p.Encode();
    return Bytes(raw.begin(), raw.end());
}

// CPU time (user + system) the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip; // state .. cmajflt
    long utime = 0;
    long stime = 0;
    fields >> utime >> stime;
    return utime + stime;
}

TEST(DovrikSimProcess, SramUploadThroughThePseudoTerminal) {
    SimProcess sim({"--exit-after-upload"});
    ASSERT_TRUE(sim.started()) << sim.error();

    // Hosts coming and going leave the port usable.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(HostPort(sim.slavePath()).isOpen());

    const Bytes payload = pattern(10000);
    const Bytes load = sramLoad(payload, 9000);
    HostPort host(sim.slavePath());
    ASSERT_TRUE(host.isOpen());
    ASSERT_TRUE(host.write(load));
    EXPECT_EQ(host.read(4), (Bytes{0x01, 0x00, 0x00, 0x00}));
    for (std::size_t i = 0; i < payload.size(); i += 4096) {
        ASSERT_TRUE(host.write(Bytes(
            payload.begin() + static_cast<std::ptrdiff_t>(i),
            payload.begin() + static_cast<std::ptrdiff_t>(std::min(i + 4096, payload.size())))));
    }
    EXPECT_EQ(host.read(4), (Bytes{0x01, 0x00, 0x00, 0x01}));
    ASSERT_TRUE(host.write(load));

    const auto status = sim.waitExit(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    const std::vector<std::string> lines = sim.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "start path=" + sim.slavePath() + " pace=0 idle-reset=0");
    EXPECT_THAT(lines, Contains("answer index=0 bytes=01 00 00 00"));
    EXPECT_THAT(lines, Contains("data n=4096 total=4096/10000"));
    EXPECT_THAT(lines, Contains("data n=1808 total=10000/10000"));
    EXPECT_THAT(lines, Contains(HasSubstr("result=ok")));
    EXPECT_THAT(lines, Contains("answer index=1 bytes=01 00 00 01"));
    EXPECT_THAT(lines, Contains("upload done target=sram"));
    EXPECT_EQ(lines.back(), "exit reason=upload-done rx=10040 tx=8 status=0");

    EXPECT_EQ(sim.readFile("dump/sram.bin"), payload);
    EXPECT_TRUE(std::filesystem::exists(sim.dumpDir() + "/qspi.bin"));
    EXPECT_TRUE(sim.readFile("dump/qspi.bin").empty());
}

TEST(DovrikSimProcess, LinkNamesThePortUntilTheEmulatorStops) {
    const TempDir dir("dovrik-link");
    ASSERT_TRUE(dir.ok());
    const std::string link = (dir.path() / "ttyDOVRIK").string();
    {
        SimProcess sim({"--link", link});
        ASSERT_TRUE(sim.started()) << sim.error();
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.slavePath());
        EXPECT_TRUE(HostPort(link).isOpen());
        const int status = sim.stop();
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
        EXPECT_THAT(sim.logLines().back(), HasSubstr("exit reason=signal"));
    }
    // A link left behind by an earlier run is replaced; anything else at the path is refused.
    std::filesystem::create_symlink("/nonexistent", link);
    {
        SimProcess sim({"--link", link});
        ASSERT_TRUE(sim.started()) << sim.error();
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.slavePath());
    }
    std::ofstream(link + "-file") << "x";
    {
        SimProcess sim({"--link", link + "-file"});
        EXPECT_FALSE(sim.started());
    }
}

TEST(DovrikSimProcess, HangupFaultTakesTheLineAway) {
    SimProcess sim({"--fault", "0:hangup"});
    ASSERT_TRUE(sim.started()) << sim.error();
    HostPort host(sim.slavePath());
    ASSERT_TRUE(host.write(sramLoad(pattern(100), 100)));
    EXPECT_TRUE(host.read(4).empty());
    EXPECT_TRUE(host.hungUp());

    const auto status = sim.waitExit(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_THAT(sim.logLines(), Contains("fault index=0 kind=hangup"));
    EXPECT_THAT(sim.logLines().back(), HasSubstr("exit reason=hangup"));
}

TEST(DovrikSimProcess, DelayFaultHoldsTheAnswerBack) {
    SimProcess sim({"--fault", "0:delay=300"});
    ASSERT_TRUE(sim.started()) << sim.error();
    HostPort host(sim.slavePath());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.write(sramLoad(pattern(10), 10)));
    EXPECT_EQ(host.read(4), (Bytes{0x01, 0x00, 0x00, 0x00}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST(DovrikSimProcess, PacedLineTakesAtLeastTheLineTime) {
    // 20 + 940 bytes at 9600 bit/s (960 bytes/s) take at least one second on a real line.
    SimProcess sim({"--pace", "9600"});
    ASSERT_TRUE(sim.started()) << sim.error();
    HostPort host(sim.slavePath());
    const Bytes payload = pattern(940);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.write(sramLoad(payload, 940)));
    ASSERT_EQ(host.read(4).size(), 4u);
    ASSERT_TRUE(host.write(payload));
    EXPECT_EQ(host.read(4), (Bytes{0x01, 0x00, 0x00, 0x01}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 990ms);
}

// A write goes into the line only once the line has carried what came before it: the host is held
// (its port stops taking bytes) while the emulator still has bytes to carry, as a UART's transmit
// path holds a program's write until its bytes are on the line.
TEST(DovrikSimProcess, PacedLineHoldsTheHostsNextWriteUntilItCarriedTheLast) {
    SimProcess sim({"--pace", "9600"});
    ASSERT_TRUE(sim.started()) << sim.error();
    HostPort host(sim.slavePath());
    const Bytes payload = pattern(2940);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.write(sramLoad(payload, 2940)));
    ASSERT_TRUE(host.write(Bytes(payload.begin(), payload.begin() + 2500)));
    // Held while the 2520 bytes are on their way: they take 2.6 s at 960 bytes/s.
    ASSERT_TRUE(Eventually([&] { return !host.writable(); }, 10s))
        << "the host's output was never held";
    ASSERT_TRUE(host.write(Bytes(payload.begin() + 2500, payload.end())));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2500ms);
    EXPECT_EQ(host.read(4), (Bytes{0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(host.read(4), (Bytes{0x01, 0x00, 0x00, 0x01}));
}

// A host that writes and closes at once has its bytes on the line before it is gone, as a UART's
// close waits for the line: the device logs the host's data before the close.
TEST(DovrikSimProcess, PacedLineLogsTheCloseOnceItCarriedTheHostsLastBytes) {
    SimProcess sim({"--pace", "9600"});
    ASSERT_TRUE(sim.started()) << sim.error();
    const Bytes payload = pattern(1500);
    {
        HostPort host(sim.slavePath());
        ASSERT_TRUE(host.write(sramLoad(payload, 1500)));
        ASSERT_TRUE(host.write(payload));
    }
    ASSERT_TRUE(sim.waitForLog("host event=close", 1, 10s)) << sim.log();
    const std::vector<std::string> lines = sim.logLines();
    const auto data = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("data ") && line.ends_with(" total=1500/1500");
    });
    const auto close = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("host event=close");
    });
    ASSERT_NE(data, lines.end()) << sim.log();
    EXPECT_LT(data, close) << sim.log();
}

struct IdleCase {
    const char* name;
    std::vector<std::string> args;
    bool resets;
};
// Its name, not a dump of its bytes, in test lists and failure messages.
void PrintTo(const IdleCase& c, std::ostream* os) {
    *os << c.name;
}

class DovrikSimIdleReset : public ::testing::TestWithParam<IdleCase> {};

// The host sends a load packet and half of its data, then goes silent and starts again. A device
// with --idle-reset drops the half upload and takes the new one; one without it takes the new load
// packet for the rest of the data and never answers.
TEST_P(DovrikSimIdleReset, DecidesWhatASilenceInsideAnUploadDoes) {
    SimProcess sim(GetParam().args);
    ASSERT_TRUE(sim.started()) << sim.error();
    HostPort host(sim.slavePath());
    const Bytes payload = pattern(100);
    ASSERT_TRUE(host.write(sramLoad(payload, 100)));
    ASSERT_EQ(host.read(4), (Bytes{0x01, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(host.write(Bytes(payload.begin(), payload.begin() + 50)));
    if (GetParam().resets) {
        ASSERT_TRUE(sim.waitForLog("idle-reset packet=0 data=50/100", 1, 10s)) << sim.log();
        ASSERT_TRUE(host.write(sramLoad(payload, 100)));
        EXPECT_EQ(host.read(4), (Bytes{0x01, 0x00, 0x00, 0x01}));
        ASSERT_TRUE(host.write(payload));
        EXPECT_EQ(host.read(4), (Bytes{0x01, 0x00, 0x00, 0x02}));
    } else {
        // Without the option no silence ends the upload, so the length is only twice the other
        // case's 150 ms: no load makes a device without the option reset, and a device that took
        // the packet as a new upload would answer it in far less than the 1 s read below.
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(host.write(sramLoad(payload, 100)));
        EXPECT_TRUE(host.read(4, 1s).empty());
        EXPECT_FALSE(sim.waitForLog("idle-reset", 1, 0ms)) << sim.log();
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, DovrikSimIdleReset,
                         ::testing::Values(IdleCase{"Resets", {"--idle-reset", "150"}, true},
                                           IdleCase{"WaitsForEver", {}, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A host killed while it holds the port exclusively cannot clear the flag itself; the emulator does
// once the last host is gone, so the next open is not refused as busy.
TEST(DovrikSimProcess, KilledHostLeavesThePortFree) {
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ASSERT_TRUE(sim.waitForLog("host event=open hosts=1", 1, 10s)) << sim.log();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(sim.waitForLog("host event=close hosts=0 exclusive=cleared", 1, 10s)) << sim.log();

    const int fd = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    int exclusive = -1;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(fd);
}

TEST(DovrikSimProcess, IdleEmulatorUsesNoProcessorAfterHostsLeave) {
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    {
        HostPort host(sim.slavePath());
        ASSERT_TRUE(host.write(sramLoad(pattern(10), 10)));
        ASSERT_EQ(host.read(4).size(), 4u);
    }
    // Idle from the moment it logged the host's close.
    ASSERT_TRUE(sim.waitForLog("host event=close", 1, 10s)) << sim.log();
    const long before = cpuTicks(sim.pid());
    // A window to measure over, not a wait for anything: a spinning emulator's ticks only grow
    // with it, and a load on the machine cannot add ticks to an idle one.
    std::this_thread::sleep_for(1s);
    // A process that spins would use about 100 ticks in that second.
    EXPECT_LE(cpuTicks(sim.pid()) - before, 5);
}

TEST(DovrikSimProcess, StartFailsCleanlyOnABadOption) {
    SimProcess sim({"--fault", "1:boom"});
    EXPECT_FALSE(sim.started());
    EXPECT_THAT(sim.error(), HasSubstr("ended before"));
    const int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}

} // namespace
