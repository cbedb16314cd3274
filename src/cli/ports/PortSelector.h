#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/PortIdentity.h"

namespace cli {

// A board chosen by its USB identity instead of by a name that changes on re-plugging.
struct UsbSelector {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::optional<std::string> serial;

    bool matches(const platform::PortIdentity& port) const;
};

// Whether text is meant as a USB selector: it begins with "usb:" (any case).
bool IsUsbSelector(std::string_view text);

// Parses "usb:VID:PID" or "usb:VID:PID:SERIAL" (VID and PID: 1 to 4 hex digits; the serial is
// the rest, colons included, and is compared exactly). Nothing for malformed text.
std::optional<UsbSelector> ParseUsbSelector(std::string_view text);

// The selector that names exactly this port's USB device ("usb:0403:6001:A50285BI"), without
// the serial number when the device reports none; empty for a port that is not on USB.
std::string SelectorFor(const platform::PortIdentity& port);

// What --port (or TOLVANE_PORT) comes to.
struct PortChoice {
    std::string port;  // the name or path to open
    std::string error; // one line beginning "tolvane: ", no line feed; empty when chosen
    int exitCode = 0;  // with an error: 64 for a malformed selector, 3 for none or several ports
};

using IdentifyPorts = std::function<std::vector<platform::PortIdentity>()>;

// A name or path is kept as it is. A USB selector becomes the device node of the one port it
// matches; with none or several, the error names the selector and lists the USB ports present
// or the matches with what tells them apart.
PortChoice ChoosePort(const std::string& option, const IdentifyPorts& identify);

// The ports of the port list with their identities, as the system shows them now.
std::vector<platform::PortIdentity> IdentifySystemPorts();

} // namespace cli
