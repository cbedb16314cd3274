#include "transfer/ImageReader.h"

#include "platform/win32/WideText.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

// Binary mode and 64-bit sizes and offsets: a text-mode read stops at the first 0x1A byte, and
// the C runtime's plain stat gives a file of 4 GiB + N bytes as N.
ImageFileReader::ImageFileReader(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        error_ = ENOENT; // the system would open a shorter path than the one the caller tests
        return;
    }
    fd_ = ::_wopen(platform::WidenUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct _stat64 status {};
    if (::_fstat64(fd_, &status) != 0) {
        error_ = errno;
    } else if ((status.st_mode & _S_IFMT) != _S_IFREG) {
        error_ = ENODEV;
    } else {
        size_ = static_cast<std::uint64_t>(status.st_size);
        return;
    }
    ::_close(fd_);
    fd_ = -1;
}

ImageFileReader::~ImageFileReader() {
    if (fd_ >= 0) {
        ::_close(fd_);
    }
}

int ImageFileReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (fd_ < 0) {
        return error_;
    }
    // No positioned read in the C runtime: seek, then read. The reader is used by one thread.
    if (::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return errno;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const auto chunk =
            static_cast<unsigned>(std::min<std::size_t>(out.size() - done, 1u << 30));
        const int got = ::_read(fd_, out.data() + done, chunk);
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
