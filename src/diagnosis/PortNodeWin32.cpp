#include "diagnosis/PortNode.h"

namespace cli {

// A Windows port is a device name (\\.\COM3), not a node with an owner and permission bits.
PortNode InspectPort(const std::string&) {
    return {};
}

} // namespace cli
