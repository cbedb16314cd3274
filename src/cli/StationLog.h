#pragma once

#include <string>
#include <string_view>

namespace cli {

// The flashing station's record file: opened to append (O_APPEND, created when missing, never
// emptied), each line written whole by one call and flushed to the disk before the next board,
// so that a crash or a power loss loses at most the upload in progress. Errors are errno values:
// a record that cannot be written must stop the station before it flashes another board.
class StationLog {
public:
    StationLog() = default;
    ~StationLog();
    StationLog(const StationLog&) = delete;
    StationLog& operator=(const StationLog&) = delete;

    // 0 or an errno value.
    int open(const std::string& path);
    // Appends line (ending in a line feed) and waits for it to reach the disk: 0 or an errno
    // value (EBADF before a good open).
    int append(std::string_view line);

private:
    int m_fd = -1;
};

} // namespace cli
