/*
 * Finds a port by name in the list from DescribeSerialPorts and copies its USB numbers and serial
 * number into a PortIdentity. A name that is not listed gives back only name and devNode.
 */
#include "platform/serial/PortIdentity.h"

#include <cstdlib>

namespace platform {

namespace {

// "0403:6001" as the port list writes it; anything else is no USB device.
std::optional<UsbIdentity> UsbFromVidPid(const std::string& vidPid) {
    if (vidPid.size() != 9 || vidPid[4] != ':') {
        return std::nullopt;
    }
    UsbIdentity usb;
    // The check above leaves four characters on each side of the colon: "0403:6001" gives 0x0403
    // and 0x6001.
    usb.vendorId =
        static_cast<std::uint16_t>(std::strtoul(vidPid.substr(0, 4).c_str(), nullptr, 16));
    usb.productId = static_cast<std::uint16_t>(std::strtoul(vidPid.substr(5).c_str(), nullptr, 16));
    return usb;
}

bool SameComName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only ASCII letters, whatever the locale, so "com3" finds "COM3".
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

PortIdentity IdentifyPort(const std::string& name) {
    PortIdentity identity;
    identity.name = name;
    identity.devNode = name;
    for (const SerialPortInfo& port : DescribeSerialPorts()) {
        if (SameComName(port.name, name)) {
            identity.usb = UsbFromVidPid(port.vidPid);
            // The serial number is stored inside usb, so it is dropped for a port whose vidPid
            // names no USB device.
            if (identity.usb) {
                identity.usb->serial = port.serial;
            }
            break;
        }
    }
    return identity;
}

} // namespace platform
