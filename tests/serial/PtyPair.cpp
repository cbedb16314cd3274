/*
 * Plays the device end of a serial line over a pseudo-terminal. The constructor opens the master,
 * unlocks the slave and stores its path for the code under test to open; Send and Receive then
 * work on the master descriptor until CloseMaster or the destructor closes it.
 */
#include "serial/PtyPair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

PtyPair::PtyPair()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        // A constructor cannot use ASSERT_ macros, so the failure is recorded and the path stays
        // empty.
        ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
        return;
    }
    char name[128] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        ADD_FAILURE() << "ptsname: " << std::strerror(errno);
        return;
    }
    m_slavePath = name;
}

PtyPair::~PtyPair()
{
    CloseMaster();
}

void PtyPair::Send(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than offered: if 12 of 20 go out, the next round offers the
        // 8 from offset 12.
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ASSERT_GT(n, 0) << "write to the pty master: " << std::strerror(errno);
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> PtyPair::Receive(std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{m_master, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready <= 0) {
            continue;
        }
        if ((p.revents & POLLIN) == 0) {
            break; // the line side is closed: nothing more will come
        }
        std::uint8_t chunk[256];
        // The cap leaves surplus bytes in the terminal for the next call. A count of 300 is read
        // as at most 256, then the rest.
        const ssize_t n = ::read(m_master, chunk, std::min(sizeof chunk, count - got.size()));
        if (n > 0) {
            got.insert(got.end(), chunk, chunk + n);
        }
    }
    return got;
}

void PtyPair::CloseMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}
