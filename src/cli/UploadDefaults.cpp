#include "cli/UploadDefaults.h"

#include <cstdlib>

#include "cli/UploadCommand.h"

namespace cli {

std::string TakeBaudFromEnvironment(std::string& baud) {
    const char* value = std::getenv(kBaudVariable);
    if (value == nullptr || *value == '\0') {
        return {};
    }
    // Checked as strictly as --baud, and named, since the user did not type it this time.
    if (const std::string why = BaudOptionError(value); !why.empty()) {
        return std::string("tolvane: ") + kBaudVariable + ": " + why;
    }
    baud = value;
    return {};
}

} // namespace cli
