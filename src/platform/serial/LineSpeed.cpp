#include "platform/serial/LineSpeed.h"

// The kernel's own termios2 and BOTHER; <termios.h> must not be included in this file.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace platform {

namespace {

// Drivers round a requested rate to one their clock can make and report what they set.
// 2 % is the tolerance the kernel itself uses when it matches a rate to a standard one, and about
// what a UART link can bear before bytes get garbled.
bool CloseEnough(std::uint32_t requested, std::uint32_t reported) {
    const std::uint64_t diff = requested > reported ? requested - reported : reported - requested;
    return diff * 50 <= requested;
}

} // namespace

int GetLineSpeed(int fd, std::uint32_t& baud) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        return errno;
    }
    baud = tio.c_ospeed;
    return 0;
}

int SetLineSpeed(int fd, std::uint32_t baud) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        return errno;
    }
    // BOTHER takes the rate from c_ospeed; input speed bits of 0 make input follow output.
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER;
    tio.c_ospeed = baud;
    tio.c_ispeed = baud;
    if (::ioctl(fd, TCSETS2, &tio) != 0) {
        return errno;
    }
    std::uint32_t reported = 0;
    if (const int err = GetLineSpeed(fd, reported); err != 0) {
        return err;
    }
    return CloseEnough(baud, reported) ? 0 : EINVAL;
}

} // namespace platform
