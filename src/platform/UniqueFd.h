#pragma once

#include <utility>

namespace platform {

// Owns one file descriptor (a C runtime one on Windows) and closes it when destroyed, reset or
// assigned over, so that no path out of a function leaks it. Move-only; -1 holds nothing.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes what it holds and takes fd. 0, or the errno value of the close: after writing, a
    // close may report a deferred error.
    int reset(int fd = -1);

private:
    int fd_ = -1;
};

} // namespace platform
