#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace cli {

// The flashing station's record file: opened to append (O_APPEND, created when missing, never
// emptied), each line written whole by one call and flushed to the disk before the next board,
// so that a crash or a power loss loses at most the upload in progress. Errors are errno values:
// a record that cannot be written must stop the station before it flashes another board.
class StationLog {
public:
    // 0 or an errno value.
    int open(const std::string& path);
    // Appends line (ending in a line feed) and waits for it to reach the disk: 0 or an errno
    // value (EBADF before a good open).
    int append(std::string_view line);
    // Makes sure the file has room for bytes more beyond its end, so that the record of an upload
    // about to start can be written: 0, or the errno value that says it has none (ENOSPC,
    // EDQUOT, EFBIG, ...). A file that cannot reserve (a pipe, a file system without fallocate)
    // gives 0: its record is only known to fail when written.
    int reserve(std::size_t bytes);

private:
    platform::UniqueFd fd_;
};

} // namespace cli
