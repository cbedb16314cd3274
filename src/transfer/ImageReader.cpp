#include "transfer/ImageReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

ImageFileReader::ImageFileReader(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        error_ = ENOENT; // the system would open a shorter path than the one the caller tests
        return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        error_ = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error_ = ENODEV;
    } else {
        size_ = static_cast<std::uint64_t>(status.st_size);
        return;
    }
    ::close(fd_);
    fd_ = -1;
}

ImageFileReader::~ImageFileReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int ImageFileReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (fd_ < 0) {
        return error_;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return ENODATA;
        }
        done += static_cast<std::size_t>(got);
    }
    return 0;
}
