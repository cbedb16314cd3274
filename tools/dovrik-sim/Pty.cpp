/*
 * Opens a pseudo-terminal pair, puts its slave in raw mode and keeps both descriptors. holdHost()
 * and clearExclusive() act through the kept slave descriptor, so they need a successful open()
 * first.
 */
#include "dovrik-sim/Pty.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

Pty::~Pty() {
    close();
}

int Pty::open() {
    close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return errno;

    // Holds the first failure; each later step runs only while it is 0, so all failures share one
    // cleanup below.
    int err = 0;
    char name[PATH_MAX];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        err = errno;
    }
    if (err == 0) {
        const int flags = ::fcntl(master_, F_GETFL);
        if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) err = errno;
    }
    if (err == 0) {
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) err = errno;
    }
    if (err == 0) {
        termios tio{};
        if (::tcgetattr(slave_, &tio) == 0) {
            ::cfmakeraw(&tio);
            // A blocking read on the slave returns as soon as one byte is there, with no timer.
            tio.c_cc[VMIN] = 1;
            tio.c_cc[VTIME] = 0;
            if (::tcsetattr(slave_, TCSANOW, &tio) != 0) err = errno;
        } else {
            err = errno;
        }
    }
    if (err != 0) {
        // The code is already in err, so whatever close() does to errno is harmless.
        close();
        return err;
    }
    slavePath_ = name;
    return 0;
}

int Pty::holdHost(bool hold) {
    // Flow control on the slave's output, set through the emulator's own descriptor: the kernel
    // then takes no more of what any host writes until it is restarted.
    return ::tcflow(slave_, hold ? TCOOFF : TCOON) == 0 ? 0 : errno;
}

int Pty::clearExclusive() {
    return ::ioctl(slave_, TIOCNXCL) == 0 ? 0 : errno;
}

void Pty::close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // Resetting to -1 makes a repeated call do nothing, as when the destructor follows an explicit
    // close().
    slave_ = -1;
    master_ = -1;
    slavePath_.clear();
}

} // namespace sim
