#include "diagnosis/PortPresence.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/serial/PortList.h"

namespace cli {

namespace {

// "\\.\COM5" -> "COM5": the list names ports without the device prefix.
std::string_view ListName(std::string_view path) {
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    if (path.starts_with(kDevicePrefix)) {
        path.remove_prefix(kDevicePrefix.size());
    }
    return path;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

bool Listed(std::string_view path) {
    const std::string_view name = ListName(path);
    const std::vector<std::string> ports = platform::ListSerialPorts();
    return std::any_of(ports.begin(), ports.end(),
                       [name](const std::string& port) { return SameName(port, name); });
}

} // namespace

PortPresence::PortPresence(std::string path) : path_(std::move(path)), listed_(Listed(path_)) {}

// A port the list never held (a device name of a driver that registers none) is judged by the
// driver's word alone.
bool PortPresence::gone(bool lineGone) const {
    return lineGone || (listed_ && !Listed(path_));
}

} // namespace cli
