/*
 * Turns an inotify descriptor into a blocking wait that ends at a change in the folder or at the
 * deadline. Events only wake the caller and their content is dropped, so the caller must look at
 * the files itself after each return.
 */
#include "support/FileChanges.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

namespace test_support {

FileChanges::FileChanges(const std::filesystem::path& folder)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(),
                                        IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileChanges::~FileChanges() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The source gives up its descriptor, so that only one destructor closes it.
FileChanges::FileChanges(FileChanges&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

void FileChanges::operator()(std::chrono::steady_clock::time_point deadline) {
    // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would give poll a zero timeout
    // before the deadline has come.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (fd_ < 0) {
        // No watch (inotify refused): look again every few milliseconds.
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        return;
    }
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(std::max<long long>(left.count(), 0))) > 0) {
        // Every change so far is taken: the caller looks at the files next.
        alignas(inotify_event) std::array<char, 4096> events;
        // The read that finds the queue empty ends this loop, which is why the descriptor is made
        // non-blocking.
        for (;;) {
            const ssize_t got = ::read(fd_, events.data(), events.size());
            if (got <= 0 && !(got < 0 && errno == EINTR)) {
                break;
            }
        }
    }
}

} // namespace test_support
