#pragma once

#include <string>
#include <string_view>

namespace platform {

// What a Windows device id tells about a USB serial adapter.
struct UsbIdentity {
    std::string vidPid; // "0403:6001", lower-case hex; empty when the id names no USB device
    std::string serial; // the adapter's serial number; empty when the id carries none
};

// Reads a device's hardware id or instance id, as SetupAPI gives them:
//   USB\VID_0403&PID_6001&REV_0600     vendor and product
//   USB\VID_0403&PID_6001\A50285BI     and the serial number as the instance part
//   FTDIBUS\VID_0403+PID_6001+A50285BIA\0000   the FTDI driver's own form
// An instance part that Windows made up for a device without a serial number (it holds '&',
// such as 6&2C24CE8&0&1) is no serial number. A pure function, so that it is tested anywhere.
UsbIdentity ParseDeviceId(std::string_view id);

} // namespace platform
