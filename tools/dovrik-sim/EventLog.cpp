#include "dovrik-sim/EventLog.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sim {

int EventLog::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    owned_.reset(fd);
    fd_ = fd;
    return 0;
}

void EventLog::write(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A log that cannot be written must not stop the device.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace sim
