#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace test_support {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The far side as the code under test holds it: the slave opened by its path.
class Slave {
public:
    explicit Slave(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
    ~Slave() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Slave(const Slave&) = delete;
    Slave& operator=(const Slave&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

TEST(PtyPairTest, BytesPassUnchangedBothWaysOnARawLine) {
    PtyPair pty({.raw = true});
    ASSERT_TRUE(pty.ok());
    Slave slave(pty.slavePath());
    ASSERT_GE(slave.fd(), 0);
    const Bytes down{0x11, 0x13, 0x0D, 0x0A, 0x03, 0x00, 0xFF};
    ASSERT_TRUE(pty.writeAll(down));
    Bytes got(down.size());
    ASSERT_EQ(::read(slave.fd(), got.data(), got.size()), static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, down);
    const Bytes up{0x01, 0x00, 0x0A, 0x0D};
    ASSERT_EQ(::write(slave.fd(), up.data(), up.size()), static_cast<ssize_t>(up.size()));
    EXPECT_EQ(pty.readExactly(up.size()), up);
    EXPECT_TRUE(pty.drain(20ms).empty());
}

TEST(PtyPairTest, TheLineIsCookedUntilConfiguredUnlessAskedRaw) {
    for (const bool raw : {false, true}) {
        PtyPair pty({.raw = raw});
        ASSERT_TRUE(pty.ok());
        Slave slave(pty.slavePath());
        termios settings{};
        ASSERT_EQ(::tcgetattr(slave.fd(), &settings), 0);
        EXPECT_EQ((settings.c_lflag & (ICANON | ECHO)) != 0, !raw) << "raw " << raw;
    }
}

TEST(PtyPairTest, TellsTheRateTheProgramSet) {
    PtyPair pty;
    Slave slave(pty.slavePath());
    termios settings{};
    ASSERT_EQ(::tcgetattr(slave.fd(), &settings), 0);
    ::cfsetspeed(&settings, B115200);
    ASSERT_EQ(::tcsetattr(slave.fd(), TCSANOW, &settings), 0);
    EXPECT_EQ(pty.baud(), 115200u);
}

// Without its own hold, a line whose program closed it reads as hung up; held, it stays up and
// takes what the program writes after it opened the line again.
TEST(PtyPairTest, AHeldSlaveKeepsTheLineUpAcrossAReopen) {
    PtyPair held({.raw = true, .holdSlave = true});
    { Slave first(held.slavePath()); }
    Slave again(held.slavePath());
    const Bytes up{0x42};
    ASSERT_EQ(::write(again.fd(), up.data(), up.size()), 1);
    EXPECT_EQ(held.readExactly(1), up);

    PtyPair loose({.raw = true});
    { Slave first(loose.slavePath()); }
    EXPECT_TRUE(loose.readExactly(1, 30s).empty()) << "a hung-up master reads its end at once";
}

} // namespace
} // namespace test_support
