#include "cli/station/StationPlugs.h"

#include <algorithm>
#include <utility>

#include "cli/ports/PortSelector.h"

namespace cli {

bool StationMatch::Matches(const platform::PortIdentity& port) const {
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
    : m_matches(std::move(matches)), m_flashPresent(flashPresent) {}

std::optional<platform::PortIdentity> StationPlugs::Take(const PortEvent& event) {
    if (event.action == PortEvent::Action::Remove) {
        m_plugged.erase(event.sysPath);
        return std::nullopt;
    }
    const bool matches =
        !event.sysPath.empty() && !event.port.devNode.empty() &&
        std::any_of(m_matches.begin(), m_matches.end(),
                    [&](const StationMatch& match) { return match.Matches(event.port); });
    if (!matches || !m_plugged.insert(event.sysPath).second) {
        return std::nullopt;
    }
    if (event.action == PortEvent::Action::Present && !m_flashPresent) {
        return std::nullopt;
    }
    return event.port;
}

} // namespace cli
