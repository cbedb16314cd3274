#pragma once

#include <string>
#include <string_view>

#include "diagnosis/PortNode.h"

namespace cli {

// What a Linux user needs to hear when a serial port does not open, from the errno value the
// open failed with and what is known of the port's node: the reason and, where there is one,
// the remedy. One line, no line feed.
std::string DescribePortOpenError(std::string_view port, int error, const PortNode& node);

// Why the caller may not open the node, and what would help: "permission denied" with the
// remedy where there is one. One line, no line feed.
std::string DescribePermissionDenied(const PortNode& node);

// Why a node is no serial port to upload through (a pseudo-terminal master), or empty.
// One line, no line feed.
std::string DescribeNotAPort(std::string_view port, const PortNode& node);

} // namespace cli
