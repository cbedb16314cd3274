#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform {

namespace {

// Moves from to to without replacing an existing to, on file systems with and without the
// kernel's no-replace rename.
int RenameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL means the file system doesn't support the no-replace flag, ENOSYS that the kernel has
    // no such call. Any other error, EEXIST included, is the final answer.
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

int File::openToRead(const std::string& path) {
    close();
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return fd_.valid() ? 0 : errno;
}

int File::createNew(const std::string& path) {
    close();
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return fd_.valid() ? 0 : errno;
}

int File::facts(FileFacts& facts) const {
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) {
        return errno;
    }
    facts.regular = S_ISREG(status.st_mode);
    facts.size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

int File::readAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) {
    got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd_.get(), out.data() + got, out.size() - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int File::writeAll(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd_.get(), bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return 0;
}

int File::sync() {
    return ::fsync(fd_.get()) == 0 ? 0 : errno;
}

int File::keepOwnerAndPermissionsOf(const std::string& path) {
    struct stat status {};
    struct stat own {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return 0;
    }
    if (::fstat(fd_.get(), &own) != 0) {
        return errno;
    }
    // Before the mode: a change of owner clears the set-id bits.
    if ((own.st_uid != status.st_uid || own.st_gid != status.st_gid) &&
        ::fchown(fd_.get(), status.st_uid, status.st_gid) != 0) {
        return errno;
    }
    return ::fchmod(fd_.get(), status.st_mode & 0777) == 0 ? 0 : errno;
}

int File::close() {
    return fd_.reset();
}

int RenameFile(const std::string& from, const std::string& to, bool replace) {
    const int error = replace ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno)
                              : RenameNoReplace(from.c_str(), to.c_str());
    if (error != 0) {
        return error;
    }
    const std::filesystem::path target(to);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); fd.valid()) {
        ::fsync(fd.get());
    }
    return 0;
}

int RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::uint32_t ProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

} // namespace platform
