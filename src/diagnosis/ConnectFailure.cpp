#include "diagnosis/ConnectFailure.h"

#include <cerrno>

#include "diagnosis/PortHolderNames.h"
#include "diagnosis/PortNode.h"
#include "diagnosis/PortOpenError.h"
#include "platform/UserMessage.h"

namespace cli {

std::vector<std::string> DescribeConnectFailure(const std::string& path, int error) {
    std::vector<std::string> lines{DescribePortOpenError(path, error, InspectPort(path))};
    // Who, where the system can tell: what the doctor would find.
    if (error == EBUSY) {
        if (const std::string holders = PortHolderNames(path); !holders.empty()) {
            lines.push_back(platform::Prefixed("it is held by " + holders));
        }
    }
    return lines;
}

} // namespace cli
