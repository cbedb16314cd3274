#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace cli {

// How a wait for a port ended.
struct PortWaitEnd {
    enum class Kind { Present, TimedOut, Stopped, Failed };
    Kind kind = Kind::Present;
    int signal = 0; // with Stopped: the stop signal (SIGINT, SIGTERM, SIGHUP)
    int error = 0;  // with Failed: the errno value of the watch that could not be set up
};

// Blocks until the port a --port value names is there (a name or path whose node, links
// followed, exists; a usb: selector that at least one plugged-in port matches; a malformed
// selector at once, for the upload to refuse), the limit has passed, or a stop signal came; opens
// nothing. waiting runs once when the port is not there at the first look, with the stop signals
// taken by then. Linux watches the folders the port would appear in (inotify) and looks again at
// each change; Windows looks at its port list four times a second.
PortWaitEnd WaitForPort(const std::string& port, std::chrono::seconds limit,
                        const std::function<void()>& waiting);

} // namespace cli
