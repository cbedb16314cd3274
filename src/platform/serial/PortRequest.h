#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/serial/SerialDevice.h"

namespace platform {

// What SerialDevice::open() makes of its arguments before the system sees them, the same on
// every system.
struct PortRequest {
    std::string path; // the device's path (ResolvePortPath)
    std::string what; // "open <path>", for the messages of the open
};

// Refuses an empty name or one with a NUL inside (it would silently cut the path short), a path
// longer than the system takes (ENAMETOOLONG) and a rate of 0 (POSIX takes it as "hang up the
// line"), each with EINVAL unless said.
Status CheckPortRequest(std::string_view name, std::uint32_t baud, PortRequest& request);

} // namespace platform
