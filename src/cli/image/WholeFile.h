#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Whole-file reads and writes for the commands.
namespace cli {

struct ReadResult {
    enum class Status { Ok, Failed, NotRegularFile, TooLarge };
    Status status = Status::Ok;
    int error = 0;          // errno, when Failed
    std::uint64_t size = 0; // the file's size, when known

    bool ok() const { return status == Status::Ok; }
    // Why the read failed, for a message after the path.
    std::string describe() const;
};

// Reads the regular file at path into bytes. A file larger than maxSize is not read.
ReadResult ReadWholeFile(const std::string& path, std::uint64_t maxSize,
                         std::vector<std::uint8_t>& bytes);

// Writes bytes to path through a temporary file in the same folder that is flushed to disk and
// then renamed into place: path holds either what it held before or all of bytes, never part.
// An existing path is replaced only when replace is set, and keeps its owner and permission
// bits. Returns 0
// or an errno value (EEXIST when path exists and replace is not set; EPERM when the replaced
// file's owner cannot be kept; ECANCELED when stop was set before the rename). On every failure
// the temporary file is gone again.
int WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, bool replace,
                        const std::atomic<bool>* stop = nullptr);

} // namespace cli
