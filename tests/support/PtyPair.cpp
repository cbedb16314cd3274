/*
 * Opens a pseudo-terminal and moves bytes through its non-blocking master, with poll supplying the
 * waiting. Each transfer tries the call first and polls only on EAGAIN, except drain, which polls
 * before each read. The constructor reports no error itself: callers check ok() before using the
 * pair.
 */
#include "support/PtyPair.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial/LineSpeed.h"

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    // Rounded up, so that a wait with part of a millisecond left does not become a busy loop of
    // zero timeouts.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Polls fd for events until the deadline; true when they came.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd pfd{fd, events, 0};
        const int n = ::poll(&pfd, 1, MillisecondsLeft(deadline));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A hang-up or error can wake poll without the event asked for; that counts as not ready.
        return n > 0 && (pfd.revents & events) != 0;
    }
}

} // namespace

PtyPair::PtyPair(PtyOptions options) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char name[128];
    // The slave cannot be opened until it is granted and unlocked. O_NONBLOCK is what makes reads
    // and writes return EAGAIN, on which the time limits below depend.
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0 ||
        ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(fd);
        return;
    }
    if (options.holdSlave) {
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) {
            ::close(fd);
            return;
        }
    }
    // Termios calls on a master act on the slave.
    if (options.raw) {
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    // Set last, so that every early return above leaves ok() false.
    master_ = fd;
    slavePath_ = name;
}

PtyPair::~PtyPair() {
    closeMaster();
    if (slave_ >= 0) {
        ::close(slave_);
    }
}

bool PtyPair::writeAll(std::span<const std::uint8_t> data, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(master_, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The deadline is fixed once for the whole transfer, so slow progress does not extend
            // it.
            if (!WaitFor(master_, POLLOUT, deadline)) {
                return false;
            }
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> PtyPair::readExactly(std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::vector<std::uint8_t> got(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(master_, got.data() + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            if (!WaitFor(master_, POLLIN, deadline)) {
                break;
            }
        } else if (!(n < 0 && errno == EINTR)) {
            // End of file or a real error ends the read early. On Linux a master whose slave no
            // one holds fails with EIO, so a hung-up line returns at once instead of using up the
            // limit.
            break;
        }
    }
    // The buffer was sized for count bytes; cut it to those that came.
    got.resize(done);
    return got;
}

std::vector<std::uint8_t> PtyPair::drain(std::chrono::milliseconds quiet) {
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    // The quiet time starts anew after each chunk, so a line that never pauses that long keeps
    // this going; there is no overall limit.
    while (WaitFor(master_, POLLIN, Clock::now() + quiet)) {
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) {
            out.insert(out.end(), buffer, buffer + got);
        } else if (!(got < 0 && (errno == EINTR || errno == EAGAIN))) {
            break;
        }
    }
    return out;
}

std::uint32_t PtyPair::baud() const {
    std::uint32_t baud = 0;
    return platform::GetLineSpeed(master_, baud) == 0 ? baud : 0;
}

void PtyPair::closeMaster() {
    if (master_ >= 0) {
        ::close(master_);
        // Marks it closed, so that the destructor after an explicit hang-up does not close a
        // descriptor number that may since belong to something else.
        master_ = -1;
    }
}

} // namespace test_support
