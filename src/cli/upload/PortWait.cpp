#include "cli/upload/PortWait.h"

#include <cstdio>
#include <cstring>

#include "cli/upload/PortWatch.h"
#include "diagnosis/StopSignals.h"
#include "cli/upload/UploadCommand.h"

namespace cli {

std::string WaitOptionError(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < 1 || std::stoi(text) > kMaxWaitSeconds) {
        return "'" + text + "' is not a time to wait: give a whole number of seconds from 1 to " +
               std::to_string(kMaxWaitSeconds) + ", e.g. --wait=30";
    }
    return {};
}

void AddWaitOption(CLI::App& upload, std::string& seconds) {
    // A flag given without a value reaches its check as "true": that is the default limit.
    const CLI::Validator limit(
        [](std::string& text) {
            if (text == "true") {
                text = std::to_string(kDefaultWaitSeconds);
            }
            return WaitOptionError(text);
        },
        "", "seconds");
    upload
        .add_flag("--wait", seconds,
                  "When the port is not there, wait for it to appear (plugged in), at most "
                  "SECONDS (" +
                      std::to_string(kDefaultWaitSeconds) +
                      " when not given), then upload; nothing is opened while waiting")
        ->type_name("[=SECONDS]")
        ->transform(limit);
}

int WaitForPortOrExit(const std::string& port, int seconds) {
    // Nothing to wait for: the upload says that no port was given.
    if (port.empty()) {
        return -1;
    }
    const PortWaitEnd end = WaitForPort(port, std::chrono::seconds(seconds), [&] {
        std::fprintf(stderr, "tolvane: waiting up to %d s for %s to appear\n", seconds,
                     port.c_str());
        std::fflush(stderr);
    });
    switch (end.kind) {
    case PortWaitEnd::Kind::Present:
        return -1;
    case PortWaitEnd::Kind::TimedOut:
        std::fprintf(stderr, "tolvane: %s did not appear within %d s; nothing was opened\n",
                     port.c_str(), seconds);
        return kExitPortUnavailable;
    case PortWaitEnd::Kind::Stopped:
        std::fprintf(stderr, "tolvane: stopped by %s while waiting for %s; nothing was opened\n",
                     StopSignals::Name(end.signal), port.c_str());
        return StopSignals::ExitStatusFor(end.signal);
    case PortWaitEnd::Kind::Failed:
        break;
    }
    std::fprintf(stderr, "tolvane: cannot watch for %s to appear: %s\n", port.c_str(),
                 std::strerror(end.error));
    return kExitPortUnavailable;
}

} // namespace cli
