/*
 * Checks line settings as they are read back: through an open SerialDevice, through a bare
 * descriptor on a pseudo-terminal slave, and from a termios filled in by hand. The last way needs
 * no terminal, so it can cover frames that a pseudo-terminal would not keep.
 */
#include "platform/serial/LineSettings.h"

#include "platform/serial/SerialDevice.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// What open() set up is what the driver reports back: the line an upload needs.
TEST(LineSettingsTest, OpenLeavesTheLineRaw8N1WithoutFlowControlAtTheRate) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SerialDevice device;
    ASSERT_TRUE(device.open(pty.slavePath(), 250000).ok());
    LineSettings settings;
    ASSERT_TRUE(device.lineSettings(settings).ok());
    EXPECT_TRUE(settings.isRaw8N1());
    EXPECT_EQ(settings.baud, 250000u);
}

// A second descriptor changes what a pseudo-terminal keeps (it forces 8 bits, no parity):
// each departure from raw is seen.
TEST(LineSettingsTest, ReadsBackCookedModeStopBitsAndFlowControl) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    // cfmakeraw() leaves CSTOPB, CRTSCTS and IXOFF alone, so setting them keeps raw true while
    // isRaw8N1() turns false.
    tio.c_cflag |= CSTOPB | CRTSCTS;
    tio.c_iflag |= IXOFF;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    LineSettings settings;
    ASSERT_EQ(ReadLineSettings(fd, settings), 0);
    EXPECT_TRUE(settings.raw);
    EXPECT_EQ(settings.stopBits, 2u);
    EXPECT_TRUE(settings.softwareFlow);
    EXPECT_TRUE(settings.hardwareFlow);
    EXPECT_FALSE(settings.isRaw8N1());

    // Only ICANON is added to the earlier settings, so canonical mode alone accounts for raw
    // turning false.
    tio.c_lflag |= ICANON;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    ASSERT_EQ(ReadLineSettings(fd, settings), 0);
    ::close(fd);
    EXPECT_FALSE(settings.raw);
}

struct FrameCase {
    tcflag_t cflag;
    unsigned dataBits;
    char parity;
};

TEST(LineSettingsTest, DecodesDataBitsAndParity) {
    // PARODD means odd parity by itself, but with CMSPAR it selects mark, and its absence space:
    // CS5 | PARENB | CMSPAR | PARODD must decode as 5 data bits and 'M', the last row as 8 and
    // 'S'.
    for (const FrameCase& c : {FrameCase{CS8, 8, 'N'}, FrameCase{CS7 | PARENB, 7, 'E'},
                               FrameCase{CS6 | PARENB | PARODD, 6, 'O'},
                               FrameCase{CS5 | PARENB | CMSPAR | PARODD, 5, 'M'},
                               FrameCase{CS8 | PARENB | CMSPAR, 8, 'S'}}) {
        termios tio{};
        tio.c_cflag = c.cflag;
        const LineSettings settings = LineSettingsOf(tio);
        EXPECT_EQ(settings.dataBits, c.dataBits) << c.cflag;
        EXPECT_EQ(settings.parity, c.parity) << c.cflag;
    }
}

TEST(LineSettingsTest, ClosedDeviceOrNonTtyIsAnError) {
    SerialDevice device;
    LineSettings settings;
    EXPECT_EQ(device.lineSettings(settings).code, EBADF);
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // /dev/null opens without trouble but has no terminal settings, so the failure comes from
    // reading them, not from a bad descriptor.
    EXPECT_EQ(ReadLineSettings(fd, settings), ENOTTY);
    ::close(fd);
}

} // namespace
} // namespace platform
