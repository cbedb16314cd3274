#pragma once

#include <vector>

#include "cli/station/StationPlugs.h"

namespace cli {

// The system's serial ports as they come and go, as a flashing station waits on them. Behind
// this interface so that tests feed events of their own.
class PortMonitor {
public:
    virtual ~PortMonitor() = default;

    // Starts watching, then lists the ports there now as Present events (a port plugged in
    // meanwhile may come both ways; StationPlugs takes it once). 0 or an errno value.
    virtual int start(std::vector<PortEvent>& present) = 0;
    // A descriptor that polls readable when events wait.
    virtual int fd() const = 0;
    // The events that have come (Add, Remove), without waiting.
    virtual std::vector<PortEvent> take() = 0;
};

} // namespace cli
