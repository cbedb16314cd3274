#pragma once

#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace sim {

// The emulator's event log: one line per event, each written with a single write so that a reader
// following the file never sees half a line. Standard error unless a file is opened.
class EventLog {
public:
    EventLog() = default;
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Logs to `path` from now on, truncating it. Returns 0 or an errno value.
    int open(const std::string& path);
    // Appends the line and a line feed.
    void write(std::string_view line);

private:
    int fd_ = 2;               // the one written: standard error or owned_
    platform::UniqueFd owned_; // the file that open() opened
};

} // namespace sim
