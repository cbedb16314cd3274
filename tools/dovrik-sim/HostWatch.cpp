#include "dovrik-sim/HostWatch.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace sim {

int HostWatch::start(const std::string& path) {
    fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_.valid())
        return errno;
    if (::inotify_add_watch(fd_.get(), path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        const int err = errno;
        fd_.reset();
        return err;
    }
    return 0;
}

HostWatch::Change HostWatch::take() {
    Change change = Change::None;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n <= 0)
            return change;
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                hosts_ = 0;
                change = Change::LastClosed;
            } else if ((event.mask & IN_OPEN) != 0) {
                ++hosts_;
                change = Change::Opened;
            } else if ((event.mask & IN_CLOSE) != 0 && hosts_ > 0) {
                --hosts_;
                change = hosts_ == 0 ? Change::LastClosed : Change::None;
            }
        }
    }
}

} // namespace sim
