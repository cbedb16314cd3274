#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/serial/PortList.h"

namespace platform {

// The USB device a port belongs to, as its descriptors name it. Strings the device does not
// report are empty.
struct UsbIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;
    std::string manufacturer;
    std::string product;
};

// What sysfs and /dev tell about one port, without opening it (opening may reset a board).
struct PortIdentity {
    std::string name;     // "ttyUSB0"
    std::string devNode;  // the node under the roots' /dev, "/dev/ttyUSB0"
    std::string byIdPath; // the stable link under /dev/serial/by-id, or empty
    // "ftdi_sio", "cdc_acm", "serial8250", ...; empty when unbound; absent where the system
    // names no driver (Windows).
    std::optional<std::string> driver;
    std::optional<UsbIdentity> usb;
};

#if defined(_WIN32)
// Looks up the port named name ("COM3") in the port list (DescribeSerialPorts): devNode is the
// name, the USB device its vendor, product and serial number. Windows names no driver and no
// by-id link; the strings the descriptors hold stay empty too.
PortIdentity IdentifyPort(const std::string& name);
#else
// Looks up the port named name ("ttyUSB0") below roots: its driver and USB device from
// /sys/class/tty/<name>/device and its parents, its by-id link from <dev>/serial/by-id.
// A port without a device behind it gives only name and devNode.
PortIdentity IdentifyPort(const std::string& name, const PortListRoots& roots = {});
#endif

} // namespace platform
