#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Where udev keeps its rules (in order of precedence: a file in an earlier folder hides one of
// the same name in a later folder, /dev/null included) and its database of devices.
struct UdevRoots {
    std::vector<std::string> ruleDirs = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                         "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
    std::string data = "/run/udev/data";
};

// The rule files in effect whose name contains program ("brltty") and that match the USB device
// vendorId:productId, by ENV{PRODUCT}=="vid/pid/..." or by ATTRS{idVendor} and ATTRS{idProduct}
// on one line. Paths in name order.
std::vector<std::string> UdevRulesClaiming(const std::string& program, std::uint16_t vendorId,
                                           std::uint16_t productId, const UdevRoots& roots = {});

// The properties ("E:" lines) udev recorded for the character device major:minor, such as
// ID_MM_DEVICE_IGNORE; empty when udev has no entry (no udev, or not running).
std::map<std::string, std::string> UdevProperties(unsigned major, unsigned minor,
                                                  const UdevRoots& roots = {});

} // namespace platform
