#include "platform/serial/PortList.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/serial.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "platform/UniqueFd.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The device behind a tty, or an empty path for virtual ttys (consoles, ptys), which have none.
fs::path DeviceOf(const fs::path& ttyEntry) {
    // Most ttys are virtual: one lookup tells, where resolving the path link by link costs
    // a system call per component.
    const fs::path link = ttyEntry / "device";
    if (struct stat st{}; ::stat(link.c_str(), &st) != 0) {
        return fs::path();
    }
    std::error_code ec;
    fs::path device = fs::canonical(link, ec);
    return ec ? fs::path() : device;
}

// Whether the device or one of its parents is bound to serial8250. Older kernels bind the tty's
// device itself; newer ones put serial-core port devices (driver "port") under the platform device.
bool UnderSerial8250(const fs::path& device) {
    for (fs::path dir = device; dir.has_relative_path(); dir = dir.parent_path()) {
        std::error_code ec;
        const fs::path driver = fs::read_symlink(dir / "driver", ec);
        if (!ec && driver.filename() == "serial8250") {
            return true;
        }
        // sysfs keeps every device below /sys/devices; nothing above it is a device.
        if (dir.filename() == "devices") {
            break;
        }
    }
    return false;
}

bool NodeExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Natural order: by the name without its trailing number, then by that number's value.
bool NaturalLess(const std::string& a, const std::string& b) {
    const auto split = [](std::string_view name) {
        std::size_t end = name.size();
        while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') {
            --end;
        }
        std::string_view digits = name.substr(end);
        while (digits.size() > 1 && digits.front() == '0') {
            digits.remove_prefix(1);
        }
        return std::pair{name.substr(0, end), digits};
    };
    const auto [prefixA, numberA] = split(a);
    const auto [prefixB, numberB] = split(b);
    if (prefixA != prefixB) {
        return prefixA < prefixB;
    }
    // Compared as text, a shorter run of digits (leading zeros gone) is the smaller number.
    if (numberA.size() != numberB.size()) {
        return numberA.size() < numberB.size();
    }
    if (numberA != numberB) {
        return numberA < numberB;
    }
    return a < b;
}

} // namespace

bool ProbeUart(const std::string& devNode) {
    struct stat st {};
    if (::stat(devNode.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    const UniqueFd fd(::open(devNode.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        // Held with TIOCEXCL by another program: a port that phantom hardware could not have.
        return errno == EBUSY;
    }
    serial_struct info{};
    return ::ioctl(fd.get(), TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
}

std::vector<std::string> ListSerialPorts(const PortListRoots& roots) {
    return ListSerialPorts(roots, ProbeUart);
}

std::vector<std::string> ListSerialPorts(const PortListRoots& roots, const UartProbe& probe) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(roots.sysClassTty, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        const fs::path device = DeviceOf(it->path());
        if (device.empty()) {
            continue;
        }
        const std::string node = (fs::path(roots.dev) / name).string();
        if (!NodeExists(node)) {
            continue;
        }
        if (UnderSerial8250(device) && !probe(node)) {
            continue;
        }
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

} // namespace platform
