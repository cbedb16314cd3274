#include "cli/upload/UploadDefaults.h"

#include <cstdlib>
#include <utility>

#include "cli/ExitCodes.h"
#include "cli/upload/UploadCommand.h"
#include "platform/UserMessage.h"

namespace cli {

std::string TakeBaudFromEnvironment(std::string& baud) {
    const char* value = std::getenv(kBaudVariable);
    if (value == nullptr || *value == '\0') {
        return {};
    }
    // Checked as strictly as --baud, and named, since the user did not type it this time.
    if (const std::string why = BaudOptionError(value); !why.empty()) {
        return platform::Prefixed(std::string(kBaudVariable) + ": " + why);
    }
    baud = value;
    return {};
}

PortChoice SettlePortAndRate(const std::string& port, std::string& baud, bool baudGiven) {
    if (!baudGiven) {
        if (std::string why = TakeBaudFromEnvironment(baud); !why.empty()) {
            return {{}, std::move(why), kExitUsage};
        }
    }
    return ChoosePort(port, IdentifySystemPorts);
}

} // namespace cli
