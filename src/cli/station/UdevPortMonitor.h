#pragma once

#include <memory>

#include "cli/station/PortMonitor.h"

namespace cli {

// udev's events of the tty subsystem, as udev sends them once its rules have run (the by-id
// links are made by then), through libudev; the ports there at the start from its enumeration.
std::unique_ptr<PortMonitor> MakeUdevPortMonitor();

} // namespace cli
