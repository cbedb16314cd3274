#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

// An output the program writes from a thread of its own (standard output, a trace file), so
// that a reader that stops reading holds up that thread only, and only until it is cancelled.
namespace platform {

// Which file a path or an open file is, to tell two names of one file apart from two files.
struct FileIdentity {
    bool known = false;
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t special = 0; // a device node's device number, else 0
};

// The file path leads to, links followed; 0 or an errno value.
int IdentifyPath(const std::string& path, FileIdentity& identity);
// The same file, or two nodes of one device.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

class OutputFile {
public:
    OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Standard output as it is: other holders share its mode, so it is not changed; a write
    // goes out a piece at a time, each only once there is room for it.
    int useStandardOutput();
    // Opens path to write: created when missing, never emptied (see truncate), never waiting
    // for a reader (a FIFO nobody reads fails with ENXIO).
    int open(const std::string& path);
    int identity(FileIdentity& identity) const;
    // Empties a regular file; anything else has nothing to empty.
    int truncate();
    // All of bytes: 0, an errno value, or ECANCELED once cancel() was called. When the wake
    // descriptor could not be made, the errno value of that, before anything is written.
    int write(std::string_view bytes);
    // As much of bytes as goes out without waiting, counted in written: 0 or an errno value.
    int writeNow(std::string_view bytes, std::size_t& written);
    // From any thread: a write waiting for room returns at once, and later ones do nothing.
    void cancel();

private:
    int fd_ = -1;           // the one written: standard output or owned_
    std::size_t piece_ = 0; // the most one write may take without blocking (0: no limit)
    UniqueFd wake_;
    int wakeError_ = 0; // why wake_ could not be made
    UniqueFd owned_;    // the file that open() opened
    std::atomic<bool> cancelled_{false};
};

} // namespace platform
