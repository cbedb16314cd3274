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

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
    std::signal(SIGPIPE, SIG_IGN);
    // A file that outgrows the size limit then fails its write with EFBIG, which is said.
    std::signal(SIGXFSZ, SIG_IGN);
    const sigset_t set = StopSet();
    if (const int err = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); err != 0) {
        error_ = err;
        return;
    }
    signalFd_.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    wakeFd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!signalFd_.valid() || !wakeFd_.valid()) {
        error_ = errno;
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    // A signal already pending stops the command before it starts anything.
    if (take()) {
        onStop_();
        return;
    }
    thread_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
    finish();
}

void StopSignals::finish() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_.get(), &one, sizeof one);
        thread_.join();
    }
    // A signal that came after the watch ended still counts for the exit status.
    if (signalFd_.valid()) {
        take();
    }
}

bool StopSignals::take() {
    signalfd_siginfo info{};
    bool first = false;
    while (::read(signalFd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        int none = 0;
        first = received_.compare_exchange_strong(none, static_cast<int>(info.ssi_signo)) || first;
    }
    return first;
}

const char* StopSignals::name(int signal) {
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

void StopSignals::watch() {
    std::array<pollfd, 2> fds{{{signalFd_.get(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}}};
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
        if (fds[0].revents != 0 && take()) {
            onStop_();
            return;
        }
    }
}

} // namespace cli
