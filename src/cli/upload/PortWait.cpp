/*
 * Turns the text of --wait into a checked limit, and the way a wait ended into an exit status. The
 * check runs while the command line is parsed, so the upload's callback can hand the stored text
 * straight to std::stoi. RunSinglePortUpload then waits, only for a limit above 0, before it
 * settles the port and rate; WaitForPort does the blocking, and the messages are written here.
 */
#include "cli/upload/PortWait.h"

#include <cstdio>
#include <cstring>

#include "cli/upload/PortWatch.h"
#include "cli/upload/UploadCommand.h"
#include "diagnosis/EscapedText.h"
#include "diagnosis/StopSignals.h"
#include "platform/UserMessage.h"

namespace cli {

std::string WaitOptionError(const std::string& text) {
    // The order matters: at most five digits reach std::stoi, so it can neither throw nor
    // overflow. "99999" converts and is refused as above 86400, "0" as below 1, while "007" passes
    // as 7.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) < 1 ||
        std::stoi(text) > kMaxWaitSeconds) {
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
            // The validator edits text in place, so a bare --wait is stored as "60"; a non-empty
            // return refuses the value.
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
    // The name as typed may hold control characters: shown escaped, so that it cannot move
    // the cursor or change the terminal.
    const std::string shown = EscapeControlCharacters(port);
    const std::string limit = std::to_string(seconds) + " s";
    const PortWaitEnd end = WaitForPort(port, std::chrono::seconds(seconds), [&] {
        platform::WriteErrorMessage("waiting up to " + limit + " for " + shown + " to appear");
    });
    switch (end.kind) {
    case PortWaitEnd::Kind::Present:
        // Negative because the caller takes any status from 0 up as final and skips the upload.
        return -1;
    case PortWaitEnd::Kind::TimedOut:
        platform::WriteErrorMessage(shown + " did not appear within " + limit +
                                    "; nothing was opened");
        return kExitPortUnavailable;
    case PortWaitEnd::Kind::Stopped:
        platform::WriteErrorMessage(std::string("stopped by ") + StopSignals::name(end.signal) +
                                    " while waiting for " + shown + "; nothing was opened");
        return StopSignals::exitStatusFor(end.signal);
    case PortWaitEnd::Kind::Failed:
        // Leaves the switch for the message below, the one ending for which end.error is set.
        break;
    }
    platform::WriteErrorMessage("cannot watch for " + shown +
                                " to appear: " + std::strerror(end.error));
    return kExitPortUnavailable;
}

} // namespace cli
