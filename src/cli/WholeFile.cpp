#include "cli/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cli {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int get() const { return fd_; }
    // Closes now; the result matters after writing, where close may report a deferred error.
    int Close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

} // namespace

ReadResult ReadWholeFile(const std::string& path, std::uint64_t maxSize,
                         std::vector<std::uint8_t>& bytes) {
    ReadResult result;
    const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        result.status = ReadResult::Status::Failed;
        result.error = errno;
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.status = ReadResult::Status::NotRegularFile;
        return result;
    }
    result.size = static_cast<std::uint64_t>(status.st_size);
    if (result.size > maxSize) {
        result.status = ReadResult::Status::TooLarge;
        return result;
    }
    bytes.assign(static_cast<std::size_t>(result.size), 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            result.status = ReadResult::Status::Failed;
            result.error = errno;
            return result;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return result;
}

namespace {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return true;
}

// Moves from to to without replacing an existing to, on file systems with and without the
// kernel's no-replace rename.
int RenameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // link() also refuses an existing name atomically.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
    // A file system without hard links: check, then rename.
    struct stat status {};
    if (::lstat(to, &status) == 0) {
        return EEXIST;
    }
    return ::rename(from, to) == 0 ? 0 : errno;
}

} // namespace

std::string ReadResult::Describe() const {
    switch (status) {
    case Status::Ok:
        return "no error";
    case Status::Failed:
        return std::strerror(error);
    case Status::NotRegularFile:
        return "not a regular file";
    case Status::TooLarge:
        return "too large (" + std::to_string(size) + " bytes)";
    }
    return "unknown error";
}

int WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, bool replace) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Hidden, and named after the target, so a leftover from a killed run is recognisable.
    const std::string stem = (folder / ("." + target.filename().string() + ".tmp-")).string();

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = stem + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    Fd file(fd);

    int error = 0;
    // A replaced file keeps its permissions; a new one gets the usual ones (0666 less the umask).
    struct stat replaced {};
    if (replace && ::stat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
        ::fchmod(file.get(), replaced.st_mode & 0777) != 0) {
        error = errno;
    }
    if (error == 0 && (!WriteAll(file.get(), bytes) || ::fsync(file.get()) != 0)) {
        error = errno;
    }
    if (file.Close() != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        if (replace) {
            error = ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
        } else {
            error = RenameNoReplace(temporary.c_str(), path.c_str());
        }
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Makes the new name itself durable. Some file systems cannot sync a folder; the file is in
    // place either way, so that is not reported.
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return 0;
}

} // namespace cli
