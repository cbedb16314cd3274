#include "cli/station/UdevPortMonitor.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/serial/PortIdentity.h"

namespace cli {

namespace {

// A port's event from udev's device; nothing for the events the station has no use for.
std::optional<PortEvent> EventOf(udev_device* device, PortEvent::Action action) {
    const char* sysPath = udev_device_get_syspath(device);
    const char* sysName = udev_device_get_sysname(device);
    if (sysPath == nullptr || sysName == nullptr) {
        return std::nullopt;
    }
    PortEvent event;
    event.action = action;
    event.sysPath = sysPath;
    // Gone from sysfs once removed: the path alone names the plug that ended.
    if (action == PortEvent::Action::Remove) {
        event.port.name = sysName;
    } else if (udev_device_get_devnode(device) != nullptr) {
        // As `tolvane ports` tells it: the USB device and the by-id link from sysfs and /dev.
        event.port = platform::IdentifyPort(sysName);
    }
    return event;
}

class UdevPortMonitor final : public PortMonitor {
public:
    ~UdevPortMonitor() override {
        if (m_monitor != nullptr) {
            udev_monitor_unref(m_monitor);
        }
        if (m_udev != nullptr) {
            udev_unref(m_udev);
        }
    }

    int start(std::vector<PortEvent>& present) override {
        errno = 0;
        m_udev = udev_new();
        if (m_udev == nullptr) {
            return errno != 0 ? errno : ENOMEM;
        }
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (m_monitor == nullptr) {
            return errno != 0 ? errno : ENOMEM;
        }
        if (const int r =
                udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr);
            r < 0) {
            return -r;
        }
        if (const int r = udev_monitor_enable_receiving(m_monitor); r < 0) {
            return -r;
        }
        udev_enumerate* enumerate = udev_enumerate_new(m_udev);
        if (enumerate == nullptr) {
            return errno != 0 ? errno : ENOMEM;
        }
        udev_enumerate_add_match_subsystem(enumerate, "tty");
        if (const int r = udev_enumerate_scan_devices(enumerate); r < 0) {
            udev_enumerate_unref(enumerate);
            return -r;
        }
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
            udev_device* device =
                udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
            if (device == nullptr) {
                continue; // gone since the scan: its remove event follows
            }
            if (std::optional<PortEvent> event = EventOf(device, PortEvent::Action::Present)) {
                present.push_back(std::move(*event));
            }
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
        return 0;
    }

    int fd() const override { return m_monitor != nullptr ? udev_monitor_get_fd(m_monitor) : -1; }

    std::vector<PortEvent> take() override {
        std::vector<PortEvent> events;
        // The monitor's socket does not block: a null device is the end of what waits.
        while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
            const char* action = udev_device_get_action(device);
            std::optional<PortEvent> event;
            if (action != nullptr && std::strcmp(action, "add") == 0) {
                event = EventOf(device, PortEvent::Action::Add);
            } else if (action != nullptr && std::strcmp(action, "remove") == 0) {
                event = EventOf(device, PortEvent::Action::Remove);
            }
            if (event) {
                events.push_back(std::move(*event));
            }
            udev_device_unref(device);
        }
        return events;
    }

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

} // namespace

std::unique_ptr<PortMonitor> MakeUdevPortMonitor() {
    return std::make_unique<UdevPortMonitor>();
}

} // namespace cli
