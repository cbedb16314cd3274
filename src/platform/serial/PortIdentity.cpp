#include "platform/serial/PortIdentity.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// A sysfs attribute's text without its line feed; empty when the file is missing.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::optional<std::uint16_t> ParseHex16(const std::string& text) {
    std::uint16_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Walks from a device towards the root of sysfs's device tree, stopping at /sys/devices.
template <typename Visit> void ClimbDevices(const fs::path& device, Visit visit) {
    for (fs::path dir = device; dir.has_relative_path(); dir = dir.parent_path()) {
        if (dir.filename() == "devices" || visit(dir)) {
            return;
        }
    }
}

// The first driver bound on the way up. Since Linux 6.5 serial-core's own devices (drivers
// "ctrl" and "port" on the serial-base bus) stand between a UART's tty and the driver that owns
// the hardware, so they are passed over.
std::string DriverOf(const fs::path& device) {
    std::string driver;
    ClimbDevices(device, [&](const fs::path& dir) {
        std::error_code ec;
        // .../bus/<bus>/drivers/<driver>
        const fs::path link = fs::read_symlink(dir / "driver", ec);
        if (ec || link.parent_path().parent_path().filename() == "serial-base") {
            return false;
        }
        driver = link.filename().string();
        return true;
    });
    return driver;
}

// The USB device above an interface: the first parent carrying idVendor and idProduct.
std::optional<UsbIdentity> UsbDeviceOf(const fs::path& device) {
    std::optional<UsbIdentity> usb;
    ClimbDevices(device, [&](const fs::path& dir) {
        const auto vendor = ParseHex16(ReadAttribute(dir / "idVendor"));
        const auto product = ParseHex16(ReadAttribute(dir / "idProduct"));
        if (!vendor || !product) {
            return false;
        }
        usb = UsbIdentity{*vendor, *product, ReadAttribute(dir / "serial"),
                          ReadAttribute(dir / "manufacturer"), ReadAttribute(dir / "product")};
        return true;
    });
    return usb;
}

// udev names every USB serial port under serial/by-id; the first link (by name) that leads to
// the node is the port's, as a second one would be for the same port.
std::string ByIdLinkTo(const fs::path& node, const fs::path& dev) {
    std::error_code ec;
    const fs::path target = fs::canonical(node, ec);
    if (ec) {
        return {};
    }
    std::vector<fs::path> links;
    for (fs::directory_iterator it(dev / "serial" / "by-id", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code linkError;
        const fs::path leadsTo = fs::canonical(it->path(), linkError);
        if (!linkError && leadsTo == target) {
            links.push_back(it->path());
        }
    }
    if (links.empty()) {
        return {};
    }
    return std::min_element(links.begin(), links.end())->string();
}

} // namespace

PortIdentity IdentifyPort(const std::string& name, const PortListRoots& roots) {
    PortIdentity identity;
    identity.name = name;
    identity.devNode = (fs::path(roots.dev) / name).string();
    // Linux names the driver of every port: none bound is said as such.
    identity.driver = "";
    std::error_code ec;
    const fs::path device = fs::canonical(fs::path(roots.sysClassTty) / name / "device", ec);
    if (ec) {
        return identity;
    }
    identity.driver = DriverOf(device);
    identity.usb = UsbDeviceOf(device);
    identity.byIdPath = ByIdLinkTo(identity.devNode, roots.dev);
    return identity;
}

} // namespace platform
