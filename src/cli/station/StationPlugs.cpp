/*
 * Decides which port events lead to a flash. take() checks an event's port against the list of
 * matches and remembers the sysfs paths of matching ports in a set. A path gives a board when it
 * first enters the set; a Remove event takes it out, so the same path can count again.
 */
#include "cli/station/StationPlugs.h"

#include <algorithm>
#include <utility>

#include "cli/ports/PortSelector.h"

namespace cli {

bool StationMatch::matches(const platform::PortIdentity& port) const {
    return port.usb && port.usb->vendorId == vendorId && port.usb->productId == productId &&
           port.usb->serial.starts_with(serialPrefix);
}

std::optional<StationMatch> ParseStationMatch(std::string_view text) {
    const std::optional<UsbSelector> selector = ParseUsbSelector(text);
    if (!selector) {
        return std::nullopt;
    }
    return StationMatch{selector->vendorId, selector->productId, selector->serial.value_or("")};
}

StationPlugs::StationPlugs(std::vector<StationMatch> matches, bool flashPresent)
    : matches_(std::move(matches)), flashPresent_(flashPresent) {}

std::optional<platform::PortIdentity> StationPlugs::take(const PortEvent& event) {
    if (event.action == PortEvent::Action::Remove) {
        plugged_.erase(event.sysPath);
        return std::nullopt;
    }
    const bool matches =
        !event.sysPath.empty() && !event.port.devNode.empty() &&
        std::any_of(matches_.begin(), matches_.end(),
                    [&](const StationMatch& match) { return match.matches(event.port); });
    if (!matches || !plugged_.insert(event.sysPath).second) {
        return std::nullopt;
    }
    // The path is already in the set here, so a later Add for the same port counts as a repeat
    // until a Remove clears it.
    if (event.action == PortEvent::Action::Present && !flashPresent_) {
        return std::nullopt;
    }
    return event.port;
}

} // namespace cli
