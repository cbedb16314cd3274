#include "dovrik-sim/Pty.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

int Pty::open() {
    close();
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.valid())
        return errno;

    int err = 0;
    char name[PATH_MAX];
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0 ||
        ::ptsname_r(master_.get(), name, sizeof name) != 0) {
        err = errno;
    }
    if (err == 0) {
        const int flags = ::fcntl(master_.get(), F_GETFL);
        if (flags < 0 || ::fcntl(master_.get(), F_SETFL, flags | O_NONBLOCK) != 0)
            err = errno;
    }
    if (err == 0) {
        slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!slave_.valid())
            err = errno;
    }
    if (err == 0) {
        termios tio{};
        if (::tcgetattr(slave_.get(), &tio) == 0) {
            ::cfmakeraw(&tio);
            tio.c_cc[VMIN] = 1;
            tio.c_cc[VTIME] = 0;
            if (::tcsetattr(slave_.get(), TCSANOW, &tio) != 0)
                err = errno;
        } else {
            err = errno;
        }
    }
    if (err != 0) {
        close();
        return err;
    }
    slavePath_ = name;
    return 0;
}

int Pty::holdHost(bool hold) {
    // Flow control on the slave's output, set through the emulator's own descriptor: the kernel
    // then takes no more of what any host writes until it is restarted.
    return ::tcflow(slave_.get(), hold ? TCOOFF : TCOON) == 0 ? 0 : errno;
}

int Pty::clearExclusive() {
    return ::ioctl(slave_.get(), TIOCNXCL) == 0 ? 0 : errno;
}

void Pty::close() {
    slave_.reset();
    master_.reset();
    slavePath_.clear();
}

} // namespace sim
