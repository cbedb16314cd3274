#pragma once

#include <string>
#include <string_view>

namespace cli {

// What a Linux user needs to hear when a serial port does not open, from the errno value the
// open failed with: the reason and, where there is one, the remedy. One line, no line feed.
std::string DescribePortOpenError(std::string_view port, int error);

} // namespace cli
