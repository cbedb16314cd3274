/*
 * Copies bytes both ways between a pseudo-terminal and another terminal device, capping the size
 * of each write in one direction. The constructor opens the descriptors one after another and
 * starts the copying thread last; a failed step records its reason in error_ and returns with no
 * thread running. The destructor wakes the thread through an eventfd, joins it and then closes
 * what was opened.
 */
#include "e2e/ByteRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace e2e {

namespace {

// Writes all of it, a partial write continued; false when the line is gone.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ByteRelay::ByteRelay(const std::string& farPort, std::size_t writeSize) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
        return;
    }
    port_ = name;
    // Held open, so the master never sees a hang-up while no program has the port open.
    near_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (near_ < 0) {
        error_ = port_ + ": " + std::strerror(errno);
        return;
    }
    // Blocking: the far side's writes wait while the emulator holds its host, as a line would.
    far_ = ::open(farPort.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode, since the line discipline would otherwise echo, translate line ends or act on
    // control bytes, and so alter binary data.
    termios tio{};
    if (far_ < 0 || ::tcgetattr(far_, &tio) != 0) {
        error_ = farPort + ": " + std::strerror(errno);
        return;
    }
    ::cfmakeraw(&tio);
    if (::tcsetattr(far_, TCSANOW, &tio) != 0) {
        error_ = farPort + ": " + std::strerror(errno);
        return;
    }
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) {
        error_ = std::string("eventfd: ") + std::strerror(errno);
        return;
    }
    // Started last: the thread reads the descriptors without a lock, which works because they are
    // set by now and stay unchanged until it is joined.
    thread_ = std::thread([this, writeSize] { run(writeSize); });
}

ByteRelay::~ByteRelay() {
    if (thread_.joinable()) {
        // run() does not read the eventfd back, so this non-zero count keeps it readable and the
        // wake-up is seen even if it comes between two polls.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop_, &one, sizeof one);
        thread_.join();
    }
    for (const int fd : {master_, near_, far_, stop_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ByteRelay::run(std::size_t writeSize) {
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd fds[3] = {{stop_, POLLIN, 0}, {master_, POLLIN, 0}, {far_, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            // With writeSize 4, a read of 10 bytes goes out as 4, 4 and 2. A failed read gives -1
            // and skips the loop. writeSize must be above 0, or the position would not advance.
            for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(writeSize)) {
                const auto size =
                    std::min<std::size_t>(writeSize, static_cast<std::size_t>(n - at));
                if (!WriteAll(far_, buffer + at, size)) {
                    return;
                }
            }
        }
        if ((fds[2].revents & POLLIN) != 0) {
            const ssize_t n = ::read(far_, buffer, sizeof buffer);
            if (n > 0 && !WriteAll(master_, buffer, static_cast<std::size_t>(n))) {
                return;
            }
        }
        // The emulator gone (it ends after the upload): nothing more to relay.
        if ((fds[1].revents | fds[2].revents) & (POLLHUP | POLLERR) &&
            ((fds[1].revents | fds[2].revents) & POLLIN) == 0) {
            // A hang-up that comes together with POLLIN does not end the loop, so bytes still
            // queued are read in further passes first.
            return;
        }
    }
}

} // namespace e2e
