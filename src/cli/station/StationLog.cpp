#include "cli/station/StationLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace cli {

int StationLog::open(const std::string& path) {
    platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644));
    if (!fd.valid()) {
        return errno;
    }
    fd_ = std::move(fd);
    return 0;
}

int StationLog::append(std::string_view line) {
    if (!fd_.valid()) {
        return EBADF;
    }
    while (!line.empty()) {
        const ssize_t written = ::write(fd_.get(), line.data(), line.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A short write is a disk that filled up in the middle: the rest is tried, and fails
        // with the reason.
        line.remove_prefix(static_cast<std::size_t>(written));
    }
    // A pipe or a terminal has no disk to reach (EINVAL): what was written is all there is.
    if (::fdatasync(fd_.get()) != 0 && errno != EINVAL && errno != EROFS) {
        return errno;
    }
    return 0;
}

int StationLog::reserve(std::size_t bytes) {
    if (!fd_.valid()) {
        return EBADF;
    }
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode)) {
        return 0;
    }
    // The blocks are taken without growing the file: the next lines are written into them.
    while (::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, status.st_size, static_cast<off_t>(bytes)) !=
           0) {
        if (errno == EINTR) {
            continue;
        }
        return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
    }
    return 0;
}

} // namespace cli
