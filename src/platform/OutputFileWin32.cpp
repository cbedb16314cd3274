#include "platform/OutputFile.h"

#include "platform/win32/WideText.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// The C runtime writes at most INT_MAX bytes a call.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// The volume and index of an open file; pipes and devices have none worth comparing.
FileIdentity IdentityOfHandle(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handle, &info)) {
        return identity;
    }
    identity.known = true;
    identity.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return identity;
}

} // namespace

int IdentifyPath(const std::string& path, FileIdentity& identity) {
    const HANDLE handle = ::CreateFileW(
        WidenUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return ENOENT;
    }
    identity = IdentityOfHandle(handle);
    ::CloseHandle(handle);
    return 0;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

OutputFile::OutputFile() = default;

int OutputFile::useStandardOutput() {
    owned_.reset();
    fd_ = 1;
    return 0;
}

// Windows has no FIFOs that an open could wait on; a named pipe without a server fails at once.
int OutputFile::open(const std::string& path) {
    fd_ = ::_wopen(WidenUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd_ < 0) {
        return errno;
    }
    owned_.reset(fd_);
    return 0;
}

int OutputFile::identity(FileIdentity& identity) const {
    identity = IdentityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)));
    return 0;
}

int OutputFile::truncate() {
    if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_))) != FILE_TYPE_DISK) {
        return 0;
    }
    return ::_chsize_s(fd_, 0) == 0 ? 0 : errno;
}

// A pipe whose reader stops holds a write here until it reads again: cancel() keeps later
// writes from starting.
int OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (cancelled_.load()) {
            return ECANCELED;
        }
        const auto chunk = static_cast<unsigned>(std::min(bytes.size(), kMaxChunk));
        const int put = ::_write(fd_, bytes.data(), chunk);
        if (put < 0) {
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

// A write here may wait: everything goes through the writing thread.
int OutputFile::writeNow(std::string_view, std::size_t& written) {
    written = 0;
    return 0;
}

void OutputFile::cancel() {
    cancelled_.store(true);
}

} // namespace platform
