#pragma once

#include <string>

#include "cli/UploadTally.h"

namespace cli {

inline constexpr const char* kPortWentAwayLine =
    "tolvane: the port went away during the upload (unplugged?)";

// Whether the port's device node is gone (an unplugged adapter, an emulator that ended): the
// path or the node it names no longer exists. The port is not opened to find out.
bool PortNodeGone(const std::string& path);

// "tolvane: the board refused exchange 2 of 3 (data, stream of 100,014 bytes to 0x20000000):
// answer 00 01 00 00".
std::string DescribeRefusal(const UploadTally::Ended& refusal, std::size_t exchanges);

} // namespace cli
