/*
 * Gives a test both ends of a pseudo-terminal: the program opens the slave by its path, and the
 * test talks to it through the master. The constructor opens the pair in raw mode, and both
 * descriptors stay open until the destructor. Read waits for a number of bytes, Drain waits for
 * silence, and Write sends everything it is given.
 */
#include "PtyDevice.h"

#include "platform/serial/LineSpeed.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyDevice::PtyDevice() {
    char name[256] = {};
    // The slave is kept open here too. On Linux, reads on the master fail once no one holds the
    // slave, which would happen whenever the program disconnects.
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        // The destructor skips negative descriptors, so a failed pair is not closed.
        master_ = slave_ = -1;
        return;
    }
    path_ = name;
    // Raw mode turns off echo and newline translation, which would alter binary packets.
    termios tio{};
    ::tcgetattr(master_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
}

PtyDevice::~PtyDevice() {
    if (master_ >= 0) {
        ::close(master_);
    }
    if (slave_ >= 0) {
        ::close(slave_);
    }
}

std::vector<std::uint8_t> PtyDevice::Read(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> out;
    // The deadline is fixed once, so bytes that trickle in do not extend the wait. On timeout or a
    // read error the caller gets what has arrived, possibly less than count.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{master_, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        std::uint8_t buffer[4096];
        // Asks for no more than is still missing, so later bytes stay queued for the next call.
        const std::size_t want = count - out.size() < sizeof buffer ? count - out.size() : sizeof buffer;
        const ssize_t got = ::read(master_, buffer, want);
        if (got > 0) {
            out.insert(out.end(), buffer, buffer + got);
        } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
            break;
        }
    }
    return out;
}

std::vector<std::uint8_t> PtyDevice::Drain(std::chrono::milliseconds quiet) {
    std::vector<std::uint8_t> out;
    for (;;) {
        pollfd pfd{master_, POLLIN, 0};
        // The quiet time starts anew after each chunk, so a steady sender keeps this loop going.
        if (::poll(&pfd, 1, static_cast<int>(quiet.count())) <= 0) {
            return out;
        }
        std::uint8_t buffer[4096];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) {
            return out;
        }
        out.insert(out.end(), buffer, buffer + got);
    }
}

void PtyDevice::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the data, so the loop continues from done.
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
    }
}

std::uint32_t PtyDevice::Baud() const {
    // Termios requests on the master act on the terminal the program holds.
    std::uint32_t baud = 0;
    // A failed query is reported as 0.
    return platform::GetLineSpeed(master_, baud) == 0 ? baud : 0;
}
