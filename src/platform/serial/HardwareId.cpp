/*
 * Splits a Windows device id at its backslashes, accepts only the buses USB and FTDIBUS, and takes
 * the vendor and product numbers from the device part. The serial number comes from the device
 * part for FTDIBUS and from the instance part for USB. Vendor and product are filled in together
 * or not at all, and without them no serial number is given either.
 */
#include "platform/serial/HardwareId.h"

#include <cctype>

namespace platform {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // toupper is undefined for negative values, which a plain char above 127 can be, hence the
        // casts.
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Four hex digits after key at the start of field, in lower case; empty when they are not there.
std::string HexAfter(std::string_view field, std::string_view key) {
    // The exact length refuses a field with more behind the digits: "VID_04031" has 9 characters
    // instead of 8 and gives an empty string.
    if (!StartsWithNoCase(field, key) || field.size() != key.size() + 4) {
        return {};
    }
    std::string hex;
    for (const char c : field.substr(key.size())) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return {};
        }
        hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex;
}

// The id's parts between backslashes: bus, device, instance.
std::string_view Part(std::string_view id, std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t slash = id.find('\\');
        if (slash == std::string_view::npos) {
            return {};
        }
        id.remove_prefix(slash + 1);
    }
    // For the last part find returns npos, and substr then takes everything that is left.
    return id.substr(0, id.find('\\'));
}

} // namespace

UsbIdentity ParseDeviceId(std::string_view id) {
    UsbIdentity identity;
    const std::string_view bus = Part(id, 0);
    const std::string_view device = Part(id, 1);
    // The size check turns the prefix test into a comparison of the whole name: "USBSTOR" starts
    // with "USB" but is refused.
    const bool ftdi = StartsWithNoCase(bus, "FTDIBUS") && bus.size() == 7;
    if (!ftdi && !(StartsWithNoCase(bus, "USB") && bus.size() == 3)) {
        return identity;
    }
    // USB joins the fields with '&', the FTDI driver with '+' (and puts the serial among them).
    const char separator = ftdi ? '+' : '&';
    const std::size_t first = device.find(separator);
    if (first == std::string_view::npos) {
        return identity;
    }
    const std::string_view rest = device.substr(first + 1);
    const std::string vid = HexAfter(device.substr(0, first), "VID_");
    // Cuts off what follows the product field: "PID_6001&REV_0600" becomes "PID_6001". Without a
    // second separator the whole rest is used.
    const std::string pid = HexAfter(rest.substr(0, rest.find(separator)), "PID_");
    if (vid.empty() || pid.empty()) {
        return identity;
    }
    identity.vidPid = vid + ":" + pid;
    if (ftdi) {
        const std::size_t second = rest.find('+');
        if (second != std::string_view::npos) {
            identity.serial = std::string(rest.substr(second + 1));
        }
        return identity;
    }
    const std::string_view instance = Part(id, 2);
    if (instance.find('&') == std::string_view::npos) {
        identity.serial = std::string(instance);
    }
    return identity;
}

} // namespace platform
