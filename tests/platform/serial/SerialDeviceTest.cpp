#include "platform/serial/SerialDevice.h"

#include "platform/serial/LineSpeed.h"
#include "support/Eventually.h"
#include "support/PtyPair.h"
#include "support/SleepingThread.h"
#include "support/SocketNode.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using test_support::Watchdog;

// Whether a thread of this process sleeps in poll() (or ppoll()) with no time limit, so that
// only a descriptor it watches can wake it: the kernel's view of the thread (/proc), which does
// not depend on how long anything took, however loaded the machine.
bool SleepsInPollForever(pid_t tid) {
    const std::optional<test_support::SleepingCall> call = test_support::SleepingIn(tid);
    if (!call || call->arguments.size() < 3) {
        return false;
    }
    const unsigned long long limit = call->arguments[2];
    if (call->number == SYS_poll) {
        return static_cast<int>(limit) == -1; // the time-out in milliseconds
    }
    return call->number == SYS_ppoll && limit == 0; // no timespec
}

// Covers the bytes a cooked line would act on, among them 0x03 (interrupt), 0x0A, 0x0D, 0x11 (XON)
// and 0x13 (XOFF).
Bytes AllByteValues() {
    Bytes bytes(256);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// A xorshift generator with a fixed seed: the same bytes on each run, with no short period that
// could hide a lost or swapped chunk. The seed must not be zero, as the shifts and XORs would then
// yield zeros forever.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

// A second descriptor on the slave, to look at the line's settings from outside.
class SlaveObserver {
public:
    explicit SlaveObserver(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~SlaveObserver() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }
    std::uint32_t speed() const {
        std::uint32_t baud = 0;
        // The ASSERT macros work only in functions that return void, so a failed query is recorded
        // here and the test runs on.
        EXPECT_EQ(GetLineSpeed(fd_, baud), 0);
        return baud;
    }

private:
    int fd_;
};

class SerialDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first, since a failed pair has no slave path to open. A fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(pty.ok());
        const Status status = device.open(pty.slavePath(), 230400);
        ASSERT_TRUE(status.ok()) << status.text;
    }

    // Collects count bytes through waitReadable() and read(), as a reader thread does.
    Bytes readFromDevice(SerialDevice& from, std::size_t count) {
        // If the bytes never come, the interrupt ends waitReadable() and the loop returns what it
        // has, so the caller's comparison fails instead of the test hanging.
        Watchdog watchdog(10s, [&from] { from.interrupt(); });
        Bytes got;
        std::uint8_t chunk[512];
        while (got.size() < count && from.waitReadable() == SerialDevice::WaitResult::Readable) {
            std::size_t n = 0;
            const Status status = from.read(chunk, n);
            EXPECT_TRUE(status.ok()) << status.text;
            if (!status.ok()) {
                break;
            }
            // Keeps everything a read returned, even beyond count, so surplus bytes show up as a
            // mismatch in the caller.
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

    // Waits, without a hang, until the driver holds count bytes for the device.
    bool waitForAvailable(std::size_t count) {
        std::size_t held = 0;
        Eventually([&] { return !device.available(held).ok() || held >= count; }, 10s);
        return held == count;
    }

    test_support::PtyPair pty;
    SerialDevice device;
};

// With output processing left on, 0x0A would arrive as 0x0D 0x0A and shift all bytes behind it.
TEST_F(SerialDeviceTest, EveryByteValueGoesOutUnchanged) {
    const Bytes all = AllByteValues();
    std::size_t written = 0;
    const Status status = device.write(all, written);
    ASSERT_TRUE(status.ok()) << status.text;
    EXPECT_EQ(written, all.size());
    EXPECT_EQ(pty.readExactly(all.size()), all);
}

// A line in canonical mode would hold input back until a line end and swallow its control
// characters.
TEST_F(SerialDeviceTest, EveryByteValueComesInUnchanged) {
    const Bytes all = AllByteValues();
    ASSERT_TRUE(pty.writeAll(all));
    EXPECT_EQ(readFromDevice(device, all.size()), all);
}

TEST_F(SerialDeviceTest, LineIsRaw8N1WithoutFlowControl) {
    SlaveObserver slave(pty.slavePath());
    termios tio{};
    ASSERT_EQ(::tcgetattr(slave.fd(), &tio), 0);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    // CSIZE masks the size bits, so equality with CS8 shows eight data bits and, at once, no
    // parity, one stop bit and no RTS/CTS.
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    // CLOCAL makes the line ignore the modem status lines, CREAD switches the receiver on.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // With VMIN and VTIME both 0 a read returns at once with whatever is there; the waiting is
    // left to waitReadable().
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    EXPECT_EQ(slave.speed(), 230400u);
}

TEST_F(SerialDeviceTest, ReadReturnsAtOnceWhenNothingIsThere) {
    std::uint8_t buf[16];
    // Starts at 99 so that a call which forgets to set its output is noticed.
    std::size_t got = 99;
    std::size_t held = 99;
    EXPECT_TRUE(device.read(buf, got).ok());
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(device.available(held).ok());
    EXPECT_EQ(held, 0u);
}

TEST_F(SerialDeviceTest, SecondOpenOfTheSameLineIsRefusedAndTheFirstKeepsWorking) {
    SerialDevice second;
    const Status refused = second.open(pty.slavePath(), 230400);
    EXPECT_EQ(refused.code, EBUSY);
    EXPECT_EQ(refused.text, "open " + pty.slavePath() + ": Device or resource busy");
    EXPECT_FALSE(second.isOpen());

    // XON, XOFF and CR: had the refused open changed the line's settings, these bytes would be the
    // ones to suffer.
    const Bytes out = {0x11, 0x13, 0x0D};
    std::size_t written = 0;
    ASSERT_TRUE(device.write(out, written).ok());
    EXPECT_EQ(pty.readExactly(out.size()), out);
    const Bytes in = {0x0D, 0x0A, 0x00};
    ASSERT_TRUE(pty.writeAll(in));
    EXPECT_EQ(readFromDevice(device, in.size()), in);

    // Only closing the first device frees the line for the second.
    device.close();
    const Status afterClose = second.open(pty.slavePath(), 230400);
    EXPECT_TRUE(afterClose.ok()) << afterClose.text;
}

TEST_F(SerialDeviceTest, LineLockedByAnotherProgramIsRefused) {
    device.close();
    const int holder = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, so this descriptor conflicts with the
    // device's own open just as one in another process would.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(device.open(pty.slavePath(), 230400).code, EBUSY);
    ::close(holder);
    EXPECT_TRUE(device.open(pty.slavePath(), 230400).ok());
}

TEST_F(SerialDeviceTest, OpenOnAnOpenDeviceIsRefusedAndLeavesItOpen) {
    // Asks for a different rate than the fixture's, so that a refused open which still touched the
    // line would show in the speed below.
    EXPECT_EQ(device.open(pty.slavePath(), 9600).code, EALREADY);
    EXPECT_TRUE(device.isOpen());
    EXPECT_EQ(SlaveObserver(pty.slavePath()).speed(), 230400u);
}

TEST_F(SerialDeviceTest, ClosedDeviceRefusesEveryOperationAndReopens) {
    device.close();
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(device.path().empty());
    std::uint8_t buf[4] = {};
    std::size_t n = 0;
    EXPECT_EQ(device.read(buf, n).code, EBADF);
    EXPECT_EQ(device.write(buf, n).code, EBADF);
    EXPECT_EQ(device.available(n).code, EBADF);
    EXPECT_EQ(device.purge().code, EBADF);
    EXPECT_EQ(device.setModemLine(SerialDevice::ModemLine::Dtr, true).code, EBADF);
    EXPECT_EQ(device.waitReadable(), SerialDevice::WaitResult::Error);
    device.close(); // a second close does nothing

    const Status reopened = device.open(pty.slavePath(), 115200);
    ASSERT_TRUE(reopened.ok()) << reopened.text;
    EXPECT_EQ(device.path(), pty.slavePath());
    EXPECT_EQ(SlaveObserver(pty.slavePath()).speed(), 115200u);
}

TEST_F(SerialDeviceTest, PseudoTerminalRefusesModemLinesAndStaysUsable) {
    // A pseudo-terminal has no DTR or RTS: the change is refused, not pretended.
    for (const auto line : {SerialDevice::ModemLine::Dtr, SerialDevice::ModemLine::Rts}) {
        for (const bool raised : {true, false}) {
            const Status status = device.setModemLine(line, raised);
            EXPECT_EQ(status.code, ENOTTY) << status.text;
            EXPECT_TRUE(status.text.starts_with("modem lines " + pty.slavePath() + ": "))
                << status.text;
        }
    }
    const Bytes data = {0x57, 0x33};
    std::size_t written = 0;
    ASSERT_TRUE(device.write(data, written).ok());
    EXPECT_EQ(pty.readExactly(data.size()), data);
}

TEST_F(SerialDeviceTest, PurgeDiscardsPendingInput) {
    const Bytes stale = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(pty.writeAll(stale));
    // Bytes written to the master reach the slave's input queue with a delay; a purge before all
    // ten are there could leave the late ones behind.
    ASSERT_TRUE(waitForAvailable(stale.size()));

    ASSERT_TRUE(device.purge().ok());
    std::size_t held = 99;
    EXPECT_TRUE(device.available(held).ok());
    EXPECT_EQ(held, 0u);

    const Bytes fresh = {0x5A};
    ASSERT_TRUE(pty.writeAll(fresh));
    EXPECT_EQ(readFromDevice(device, 1), fresh);
}

TEST_F(SerialDeviceTest, PurgeInputDiscardsInputOnly) {
    const Bytes stale = {1, 2, 3};
    ASSERT_TRUE(pty.writeAll(stale));
    ASSERT_TRUE(waitForAvailable(stale.size()));
    const Bytes out = {0xA5, 0x5A};
    std::size_t written = 0;
    // Sent before the purge and read from the master after it, so output lost to the purge would
    // be missed below.
    ASSERT_TRUE(device.write(out, written).ok());

    ASSERT_TRUE(device.purgeInput().ok());
    std::size_t held = 99;
    EXPECT_TRUE(device.available(held).ok());
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(pty.readExactly(out.size()), out);
}

TEST_F(SerialDeviceTest, OpenDiscardsWhatTheLineHeldBefore) {
    device.close();
    ASSERT_TRUE(pty.writeAll(Bytes{7, 7, 7}));
    SlaveObserver observer(pty.slavePath());
    int held = 0;
    Eventually([&] { return ::ioctl(observer.fd(), FIONREAD, &held) != 0 || held >= 3; }, 10s);
    ASSERT_EQ(held, 3);
    ASSERT_TRUE(device.open(pty.slavePath(), 230400).ok());
    std::size_t available = 99;
    EXPECT_TRUE(device.available(available).ok());
    EXPECT_EQ(available, 0u);
}

TEST_F(SerialDeviceTest, LineIsExclusiveWhileOpenAndFreedByClose) {
    SlaveObserver observer(pty.slavePath());
    int exclusive = 0;
    // TIOCGEXCL reads the terminal's exclusive flag, which is shared by all descriptors on it, so
    // the observer sees what the device has set.
    ASSERT_EQ(::ioctl(observer.fd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    // A pseudo-terminal keeps the flag after close while its master lives; close clears it.
    device.close();
    ASSERT_EQ(::ioctl(observer.fd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

// At once: the wait sleeps in poll() without a time-out, so the interrupt itself wakes it, not a
// later look at a flag.
TEST_F(SerialDeviceTest, InterruptWakesABlockedWaitAtOnce) {
    std::atomic<pid_t> tid = 0;
    SerialDevice::WaitResult result = SerialDevice::WaitResult::Readable;
    std::thread waiter([&] {
        tid = ::gettid();
        result = device.waitReadable();
    });
    EXPECT_TRUE(Eventually([&] { return tid != 0 && SleepsInPollForever(tid); }))
        << "the wait does not sleep in poll() without a time-out";
    {
        // Bytes end a wait that the interrupt failed to end, and the result tells.
        Watchdog watchdog(10s, [this] { pty.writeAll(Bytes{0x44}); });
        device.interrupt();
        waiter.join();
    }
    EXPECT_EQ(result, SerialDevice::WaitResult::Interrupted);
}

TEST_F(SerialDeviceTest, InterruptLastsUntilTheNextOpen) {
    device.interrupt();
    ASSERT_TRUE(pty.writeAll(Bytes{0x42}));
    ASSERT_TRUE(waitForAvailable(1));
    {
        // The byte is still pending, so a wait that ignored the interrupt would return Readable
        // and fail the checks; the watchdog covers one that blocks.
        Watchdog watchdog(10s, [this] { device.interrupt(); });
        // Interrupted wins over pending input, and stays.
        EXPECT_EQ(device.waitReadable(), SerialDevice::WaitResult::Interrupted);
        EXPECT_EQ(device.waitReadable(), SerialDevice::WaitResult::Interrupted);
    }
    device.close();
    device.interrupt(); // meant for the closed line, not the next open
    ASSERT_TRUE(device.open(pty.slavePath(), 230400).ok());
    ASSERT_TRUE(pty.writeAll(Bytes{0x43}));
    // Exactly one byte is expected: 0x42 from before the close must be gone, and the interrupt
    // sent while closed must not end this wait.
    EXPECT_EQ(readFromDevice(device, 1), Bytes{0x43});
}

TEST_F(SerialDeviceTest, HangUpOfTheOtherSideEndsTheWaitAndLaterWaitsSleep) {
    SerialDevice::WaitResult first = SerialDevice::WaitResult::Readable;
    std::atomic<pid_t> waiterTid = 0;
    std::thread waiter([&] {
        waiterTid = ::gettid();
        first = device.waitReadable();
    });
    EXPECT_TRUE(Eventually([&] { return waiterTid != 0 && SleepsInPollForever(waiterTid); }));
    pty.closeMaster();
    waiter.join();
    EXPECT_EQ(first, SerialDevice::WaitResult::HangUp);

    // A reader that loops on after the hang-up sleeps until it is interrupted.
    std::atomic<bool> done = false;
    std::atomic<pid_t> looperTid = 0;
    SerialDevice::WaitResult later = SerialDevice::WaitResult::Readable;
    std::thread looper([&] {
        looperTid = ::gettid();
        later = device.waitReadable();
        done = true;
    });
    // Asleep, not spinning on the hung-up line: the kernel has it sleeping in poll() without a
    // time-out, which no amount of load can fake.
    EXPECT_TRUE(Eventually([&] { return looperTid != 0 && SleepsInPollForever(looperTid); }));
    EXPECT_FALSE(done.load());
    device.interrupt();
    looper.join();
    EXPECT_EQ(later, SerialDevice::WaitResult::Interrupted);

    const Bytes data = {1, 2, 3};
    std::size_t written = 0;
    EXPECT_FALSE(device.write(data, written).ok());
}

TEST_F(SerialDeviceTest, LargeWriteIsHandedOverInFullWhileTheOtherSideReads) {
    const Bytes data = Pattern(64 * 1024);
    Bytes received;
    // The reader has to run during the write: 64 KiB may not fit into the terminal's buffers, and
    // the write would then stall until its time limit.
    std::thread reader([&] { received = pty.readExactly(data.size()); });
    std::size_t written = 0;
    const Status status = device.write(data, written);
    reader.join();
    ASSERT_TRUE(status.ok()) << status.text;
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(received, data);
}

// The other side takes the first 8 KiB and then stops reading: the write gives up once the line
// time of the whole block plus the grace has passed, never earlier, and says how far it got.
TEST(SerialDeviceStalledLineTest, WriteFailsAfterItsLineTimePlusTheGrace) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice device;
    constexpr std::uint32_t kBaud = 4000000;
    ASSERT_TRUE(device.open(pty.slavePath(), kBaud).ok());
    const Bytes data = Pattern(256 * 1024);
    Bytes taken;
    std::thread reader([&] { taken = pty.readExactly(8 * 1024); });
    const auto bound =
        std::chrono::milliseconds(data.size() * 10 * 1000 / kBaud + SerialDevice::kWriteGraceMs);

    const auto start = Clock::now();
    std::size_t written = 0;
    const Status status = device.write(data, written);
    const auto took = Clock::now() - start;
    reader.join();

    EXPECT_EQ(status.code, ETIMEDOUT) << status.text;
    EXPECT_EQ(taken.size(), 8u * 1024);
    EXPECT_GE(written, taken.size());
    EXPECT_LT(written, data.size());
    EXPECT_GE(took, bound);
    // Generous: only a write that never gives up fails here.
    EXPECT_LT(took, bound + 20s);
    // The line stays usable for what comes next (closing, a new open).
    device.close();
    EXPECT_TRUE(device.open(pty.slavePath(), kBaud).ok());
}

// Nobody reads the other side: a stop from another thread ends the write waiting for room at
// once (not at its time-out), says how far it got, and fails every later write at once until the
// next open, as a stopped upload needs.
TEST(SerialDeviceStalledLineTest, InterruptEndsAWaitingWriteAndLaterOnesUntilTheNextOpen) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice device;
    constexpr std::uint32_t kBaud = 4000000;
    ASSERT_TRUE(device.open(pty.slavePath(), kBaud).ok());
    const Bytes data = Pattern(256 * 1024);
    const auto bound =
        std::chrono::milliseconds(data.size() * 10 * 1000 / kBaud + SerialDevice::kWriteGraceMs);
    // The stop comes once the line holds part of the block: the write is under way.
    std::thread stopper([&] {
        int held = 0;
        Eventually([&] { return ::ioctl(pty.master(), FIONREAD, &held) != 0 || held != 0; }, 10s);
        device.interrupt();
    });
    const auto start = Clock::now();
    std::size_t written = 0;
    const Status status = device.write(data, written);
    const auto took = Clock::now() - start;
    stopper.join();
    EXPECT_EQ(status.code, ECANCELED) << status.text;
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, data.size());
    EXPECT_LT(took, bound);

    const std::uint8_t byte = 0x57;
    std::size_t one = 1;
    EXPECT_EQ(device.write(std::span(&byte, 1), one).code, ECANCELED);
    EXPECT_EQ(one, 0u);

    device.close();
    ASSERT_TRUE(device.open(pty.slavePath(), kBaud).ok());
    ASSERT_EQ(::tcflush(pty.master(), TCIOFLUSH), 0);
    EXPECT_TRUE(device.write(std::span(&byte, 1), one).ok());
    EXPECT_EQ(one, 1u);
}

TEST_F(SerialDeviceTest, LargeInputArrivesInFullAndInOrder) {
    const Bytes data = Pattern(64 * 1024);
    bool sent = false;
    // The writer needs its own thread because the master takes more data only as the device is
    // read. The plain bool is read only after join.
    std::thread writer([&] { sent = pty.writeAll(data); });
    const Bytes received = readFromDevice(device, data.size());
    writer.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(received, data);
}

// Rates the pseudo-terminal takes as they are; a real driver takes the ones its clock can make.
class SerialDeviceRateTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SerialDeviceRateTest, OpensAtTheRate) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice device;
    const Status status = device.open(pty.slavePath(), GetParam());
    ASSERT_TRUE(status.ok()) << status.text;
    EXPECT_EQ(SlaveObserver(pty.slavePath()).speed(), GetParam());
}

// 250000, 31250 and 123457 have no constant of their own in termios, so they can be set only as
// plain numbers; the others have one on Linux.
INSTANTIATE_TEST_SUITE_P(StandardAndNot, SerialDeviceRateTest,
                         ::testing::Values(9600u, 115200u, 230400u, 921600u, 250000u, 1000000u,
                                           31250u, 123457u));

TEST(SerialDeviceOpenTest, BaudZeroIsRefusedWithoutTouchingTheLine) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SlaveObserver slave(pty.slavePath());
    const std::uint32_t before = slave.speed();
    SerialDevice device;
    const Status status = device.open(pty.slavePath(), 0);
    EXPECT_EQ(status.code, EINVAL);
    EXPECT_EQ(status.text, "open " + pty.slavePath() + ": Invalid argument");
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(slave.speed(), before);
}

TEST(SerialDeviceOpenTest, FileThatIsNoTtyIsRefusedAndReleased) {
    std::string path = ::testing::TempDir() + "serial-not-a-tty-XXXXXX";
    // Kept open to the end: a lock left over from the refused open would belong to another open
    // file description and make the flock on fd fail.
    const int fd = ::mkstemp(path.data());
    ASSERT_GE(fd, 0);
    SerialDevice device;
    EXPECT_EQ(device.open(path, 230400).code, ENOTTY);
    EXPECT_FALSE(device.isOpen());
    // The refused open kept no lock behind.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    ::unlink(path.c_str());
}

// Nodes that are no terminal, each refused as such (not as a busy, missing or badly set line),
// and a FIFO without a reader does not block the open.
TEST(SerialDeviceOpenTest, NodesThatAreNoTerminalAreRefusedAsNoSerialPort) {
    const TempDir dir("serial-nodes");
    ASSERT_TRUE(dir.ok());
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (dir.path() / "socket").string();
    ASSERT_TRUE(MakeSocketNode(socketPath));
    for (const std::string& path : {fifo, socketPath, std::string("/dev/null"),
                                    std::string("/dev/random"), std::string("/dev/zero")}) {
        SerialDevice device;
        EXPECT_EQ(device.open(path, 230400).code, ENOTTY) << path;
        EXPECT_FALSE(device.isOpen()) << path;
    }
}

struct RefusedName {
    const char* label;
    std::string name;
    int code;
    // The full message. It names the path only when the name was usable: rejected names give just
    // "open: ...", the others show the resolved path under /dev.
    std::string text;
};

// Prints the label alone, which keeps names with a NUL byte or thousands of characters out of the
// test output.
void PrintTo(const RefusedName& r, std::ostream* os) {
    *os << r.label;
}

class SerialDeviceRefusedNameTest : public ::testing::TestWithParam<RefusedName> {};

TEST_P(SerialDeviceRefusedNameTest, IsRefused) {
    SerialDevice device;
    const Status status = device.open(GetParam().name, 230400);
    EXPECT_EQ(status.code, GetParam().code);
    EXPECT_EQ(status.text, GetParam().text);
    EXPECT_FALSE(device.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Names, SerialDeviceRefusedNameTest,
    ::testing::Values(RefusedName{"Empty", "", EINVAL, "open: Invalid argument"},
                      RefusedName{"WithNul", std::string("ttyUSB0\0x", 9), EINVAL,
                                  "open: Invalid argument"},
                      RefusedName{"LongerThanPathMax", std::string(PATH_MAX + 1, 'a'), ENAMETOOLONG,
                                  "open: File name too long"},
                      RefusedName{"LongPath", "/" + std::string(PATH_MAX, 'b'), ENAMETOOLONG,
                                  "open: File name too long"},
                      RefusedName{"MissingName", "tolvane-no-such-port", ENOENT,
                                  "open /dev/tolvane-no-such-port: No such file or directory"},
                      RefusedName{"MissingPath", "/nonexistent/ttyUSB0", ENOENT,
                                  "open /nonexistent/ttyUSB0: No such file or directory"},
                      // Opening it would make a new terminal with nothing on its other side.
                      RefusedName{"PseudoTerminalMaster", "/dev/ptmx", ENXIO,
                                  "open /dev/ptmx: No such device or address"},
                      RefusedName{"PseudoTerminalMasterByName", "ptmx", ENXIO,
                                  "open /dev/ptmx: No such device or address"}),
    [](const auto& param) { return std::string(param.param.label); });

struct PortPath {
    const char* name;
    const char* devRoot;
    const char* path;
};

void PrintTo(const PortPath& p, std::ostream* os) {
    *os << p.name << " in " << p.devRoot;
}

class ResolvePortPathTest : public ::testing::TestWithParam<PortPath> {};

TEST_P(ResolvePortPathTest, Resolves) {
    EXPECT_EQ(ResolvePortPath(GetParam().name, GetParam().devRoot), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResolvePortPathTest,
    ::testing::Values(PortPath{"ttyUSB0", "/dev", "/dev/ttyUSB0"},
                      PortPath{"ttyUSB10", "/dev", "/dev/ttyUSB10"},
                      PortPath{"ttyAMA0", "/tmp/fake/dev/", "/tmp/fake/dev/ttyAMA0"},
                      PortPath{"/dev/ttyACM1", "/dev", "/dev/ttyACM1"},
                      PortPath{"pts/3", "/dev", "pts/3"}, PortPath{"./ttyS0", "/dev", "./ttyS0"}));

} // namespace
} // namespace platform
