#include "platform/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

FileIdentity IdentityOf(const struct stat& status) {
    FileIdentity identity;
    identity.known = true;
    identity.regular = S_ISREG(status.st_mode);
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    // Two nodes of one device have different inodes but the same st_rdev; 0 marks the other file
    // types, and SameFile ignores it.
    identity.special = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? status.st_rdev : 0;
    return identity;
}

// A terminal takes a write whole and blocks until it is; poll reports room once 256 bytes are
// free, which line-feed expansion can double. A pipe with room takes PIPE_BUF bytes at once.
std::size_t PieceFor(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
        return 0;
    }
    // 128 line feeds expand to 256 bytes, just the room that poll has reported.
    return ::isatty(fd) == 1 ? 128 : PIPE_BUF;
}

} // namespace

int IdentifyPath(const std::string& path, FileIdentity& identity) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return errno;
    }
    identity = IdentityOf(status);
    return 0;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    // Two unknown identities hold the same zeros and would otherwise compare equal.
    if (!a.known || !b.known) {
        return false;
    }
    return (a.device == b.device && a.inode == b.inode) ||
           (a.special != 0 && a.special == b.special);
}

OutputFile::OutputFile()
    : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), wakeError_(wake_.valid() ? 0 : errno) {}

int OutputFile::useStandardOutput() {
    owned_.reset();
    fd_ = STDOUT_FILENO;
    piece_ = PieceFor(fd_);
    return 0;
}

int OutputFile::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return errno;
    }
    owned_.reset(fd_);
    piece_ = PieceFor(fd_);
    return 0;
}

int OutputFile::identity(FileIdentity& identity) const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        return errno;
    }
    identity = IdentityOf(status);
    return 0;
}

int OutputFile::truncate() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        return errno;
    }
    return !S_ISREG(status.st_mode) || ::ftruncate(fd_, 0) == 0 ? 0 : errno;
}

int OutputFile::write(std::string_view bytes) {
    // Without its wake descriptor a write that waits for room could not be cancelled: the
    // output is lost rather than able to hold the program.
    if (!wake_.valid() && !bytes.empty()) {
        return wakeError_;
    }
    while (!bytes.empty()) {
        if (cancelled_.load()) {
            return ECANCELED;
        }
        std::array<pollfd, 2> fds{{{fd_, POLLOUT, 0}, {wake_.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (fds[1].revents != 0) {
            return ECANCELED;
        }
        const std::size_t size = piece_ == 0 ? bytes.size() : std::min(bytes.size(), piece_);
        const ssize_t put = ::write(fd_, bytes.data(), size);
        if (put < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (put < 0) {
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

int OutputFile::writeNow(std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size() && !cancelled_.load()) {
        pollfd fd{fd_, POLLOUT, 0};
        const int ready = ::poll(&fd, 1, 0);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return errno;
        }
        // No room now is still success: written tells the caller where the rest begins.
        if (ready == 0) {
            return 0;
        }
        const std::size_t left = bytes.size() - written;
        const ssize_t put =
            ::write(fd_, bytes.data() + written, piece_ == 0 ? left : std::min(left, piece_));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return errno == EAGAIN ? 0 : errno;
        }
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

void OutputFile::cancel() {
    cancelled_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
}

} // namespace platform
