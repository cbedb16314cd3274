#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/PortIdentity.h"

namespace cli {

// The adapters a flashing station takes: "usb:VID:PID" or "usb:VID:PID:SERIAL-PREFIX" (the
// serial number begins with it).
struct StationMatch {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serialPrefix;

    bool matches(const platform::PortIdentity& port) const;
};

// Parses a --match value as a USB selector whose serial is a prefix; nothing for malformed text.
std::optional<StationMatch> ParseStationMatch(std::string_view text);

// One change of the system's serial ports, as udev reports it.
struct PortEvent {
    enum class Action {
        Present, // there when the station started
        Add,     // plugged in
        Remove,  // pulled out
    };
    Action action = Action::Add;
    // The port's sysfs path: one plug of one adapter (a board plugged in again gets it anew).
    std::string sysPath;
    platform::PortIdentity port;
};

// The rule that flashes each matching board once per plug: an adapter is flashed when it is
// plugged in, not again while it stays plugged (a repeated add, a port both found at the start
// and announced), and again after it was pulled out and plugged in, serial number or not.
class StationPlugs {
public:
    // flashPresent: the matching adapters already plugged in when the station starts are
    // flashed too; otherwise they are only remembered, and flashed once re-plugged.
    StationPlugs(std::vector<StationMatch> matches, bool flashPresent);

    // The board to flash for this event, or nothing.
    std::optional<platform::PortIdentity> take(const PortEvent& event);

private:
    std::vector<StationMatch> matches_;
    bool flashPresent_;
    std::set<std::string> plugged_; // sysfs paths of the matching ports plugged in now
};

} // namespace cli
