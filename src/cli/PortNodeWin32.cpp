#include "cli/PortNode.h"

// A Windows port is a device name (\\.\COM3), not a node with an owner and permission bits, and
// there are no pseudo-terminals to tell apart.
namespace cli {

bool PortNode::IsPseudoTerminalMaster() const {
    return false;
}

bool PortNode::IsPseudoTerminalSlave() const {
    return false;
}

bool PortNode::GroupWouldHelp() const {
    return false;
}

PortNode InspectPort(const std::string&) {
    return {};
}

} // namespace cli
