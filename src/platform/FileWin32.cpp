#include "platform/File.h"

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Error.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// The C runtime reads and writes at most INT_MAX bytes a call.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

} // namespace

// Binary mode: a text-mode read stops at the first 0x1A byte and drops every "\r".
int File::openToRead(const std::string& path) {
    close();
    fd_.reset(::_wopen(WidenUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    return fd_.valid() ? 0 : errno;
}

int File::createNew(const std::string& path) {
    close();
    fd_.reset(::_wopen(WidenUtf8(path).c_str(),
                       _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                       _S_IREAD | _S_IWRITE));
    return fd_.valid() ? 0 : errno;
}

// The C runtime's plain stat gives a file of 4 GiB + N bytes as N.
int File::facts(FileFacts& facts) const {
    struct _stat64 status {};
    if (::_fstat64(fd_.get(), &status) != 0) {
        return errno;
    }
    facts.regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    facts.size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

// No positioned read in the C runtime: seek, then read. A File is used by one thread at a time.
int File::readAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) {
    got = 0;
    if (::_lseeki64(fd_.get(), static_cast<__int64>(offset), SEEK_SET) < 0) {
        return errno;
    }
    while (got < out.size()) {
        const auto chunk = static_cast<unsigned>(std::min(out.size() - got, kMaxChunk));
        const int n = ::_read(fd_.get(), out.data() + got, chunk);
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
        const auto chunk = static_cast<unsigned>(std::min(bytes.size(), kMaxChunk));
        const int put = ::_write(fd_.get(), bytes.data(), chunk);
        if (put < 0) {
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return 0;
}

int File::sync() {
    return ::_commit(fd_.get()) == 0 ? 0 : errno;
}

int File::keepOwnerAndPermissionsOf(const std::string&) {
    return 0;
}

int File::close() {
    return fd_.reset();
}

int RenameFile(const std::string& from, const std::string& to, bool replace) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name, atomically; write
    // through: the move is on the disk when it returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(WidenUtf8(from).c_str(), WidenUtf8(to).c_str(), flags)) {
        return ErrnoFromWin32(::GetLastError());
    }
    return 0;
}

int RemoveFile(const std::string& path) {
    return ::_wunlink(WidenUtf8(path).c_str()) == 0 ? 0 : errno;
}

std::uint32_t ProcessId() {
    return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

} // namespace platform
