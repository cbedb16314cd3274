/*
 * Does whole-file reads and writes on Windows through C runtime descriptors opened in binary mode,
 * with paths widened from UTF-8. Fd owns a descriptor, so early returns close it too. A write
 * fills a temporary file beside the target, commits and closes it, then moves it into place; a
 * failure along the way deletes the temporary file. Errors leave as errno values, those of the
 * Windows API being translated first.
 */
#include "cli/WholeFile.h"

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Error.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace cli {

namespace {

// Copying is deleted because two owners would close the same descriptor twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int get() const { return fd_; }
    // Closing again does nothing and returns 0, since fd_ is then -1. The destructor drops the
    // result, so a writer that needs to see a close error must call this itself.
    int Close() {
        const int result = fd_ >= 0 ? ::_close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// The C runtime reads and writes at most INT_MAX bytes a call.
constexpr std::size_t kMaxChunk = 1u << 30;

// A write may take fewer bytes than asked, so the loop goes on from what was taken: 2.5 GiB need
// at least three calls, of 1, 1 and 0.5 GiB. On false, errno still holds the cause.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<unsigned>(std::min(bytes.size(), kMaxChunk));
        const int put = ::_write(fd, bytes.data(), chunk);
        if (put < 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return true;
}

} // namespace

// Binary mode: a text-mode read stops at the first 0x1A byte and drops every "\r".
ReadResult ReadWholeFile(const std::string& path, std::uint64_t maxSize,
                         std::vector<std::uint8_t>& bytes) {
    ReadResult result;
    const Fd file(
        ::_wopen(platform::WidenUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    struct _stat64 status {};
    // Both calls report through errno, and the size query is skipped when the open failed.
    if (file.get() < 0 || ::_fstat64(file.get(), &status) != 0) {
        result.status = ReadResult::Status::Failed;
        result.error = errno;
        return result;
    }
    if ((status.st_mode & _S_IFMT) != _S_IFREG) {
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
        const auto chunk = static_cast<unsigned>(std::min(bytes.size() - done, kMaxChunk));
        const int got = ::_read(file.get(), bytes.data() + done, chunk);
        if (got < 0) {
            result.status = ReadResult::Status::Failed;
            result.error = errno;
            return result;
        }
        // A zero read is the end of the file, reached early if it shrank after its size was taken.
        // The resize below then drops the zero-filled tail. Bytes appended since then are not
        // read, as the buffer keeps the earlier size.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return result;
}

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

int WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                        bool replace) {
    const std::wstring target = platform::WidenUtf8(path);
    const std::filesystem::path targetPath(target);
    const std::filesystem::path folder =
        targetPath.has_parent_path() ? targetPath.parent_path() : std::filesystem::path(L".");
    // Named after the target, so a leftover from a killed run is recognisable.
    const std::wstring stem =
        (folder / (L"." + targetPath.filename().wstring() + L".tmp-")).wstring();

    std::wstring temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary =
            stem + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
        // _O_EXCL makes the open fail on an existing name, so a leftover or another writer's file
        // is never overwritten. For image.bin and process 4242 the first name is
        // .image.bin.tmp-4242-0, and a collision moves on to -1.
        fd = ::_wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    Fd file(fd);

    int error = 0;
    // A failed write skips the commit, so errno belongs to the call that failed first.
    if (!WriteAll(file.get(), bytes) || ::_commit(file.get()) != 0) {
        error = errno;
    }
    // Close stands first in the condition so that it runs even after an error. The file has to be
    // closed before the move, since Windows refuses to rename it while this descriptor is open.
    if (file.Close() != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name, atomically.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!::MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
            error = platform::ErrnoFromWin32(::GetLastError());
        }
    }
    // The cause is already held in error, so the deletion cannot overwrite it.
    if (error != 0) {
        ::_wunlink(temporary.c_str());
        return error;
    }
    return 0;
}

} // namespace cli
