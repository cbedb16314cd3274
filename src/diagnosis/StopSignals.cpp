#include "diagnosis/StopSignals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <utility>

namespace cli {

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) : m_onStop(std::move(onStop)) {
    std::signal(SIGPIPE, SIG_IGN);
    // A file that outgrows the size limit then fails its write with EFBIG, which is said.
    std::signal(SIGXFSZ, SIG_IGN);
    const sigset_t set = StopSet();
    if (const int err = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); err != 0) {
        m_error = err;
        return;
    }
    m_signalFd.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    m_wakeFd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_signalFd.valid() || !m_wakeFd.valid()) {
        m_error = errno;
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    // A signal already pending stops the command before it starts anything.
    if (Take()) {
        m_onStop();
        return;
    }
    m_thread = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
    Finish();
}

void StopSignals::Finish() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wakeFd.get(), &one, sizeof one);
        m_thread.join();
    }
    // A signal that came after the watch ended still counts for the exit status.
    if (m_signalFd.valid()) {
        Take();
    }
}

bool StopSignals::Take() {
    signalfd_siginfo info{};
    bool first = false;
    while (::read(m_signalFd.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        int none = 0;
        first = m_received.compare_exchange_strong(none, static_cast<int>(info.ssi_signo)) || first;
    }
    return first;
}

const char* StopSignals::Name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void StopSignals::Watch() {
    std::array<pollfd, 2> fds{{{m_signalFd.get(), POLLIN, 0}, {m_wakeFd.get(), POLLIN, 0}}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        // Later signals stay pending: the stop is under way, and the first one names it.
        if (fds[0].revents != 0 && Take()) {
            m_onStop();
            return;
        }
    }
}

} // namespace cli
