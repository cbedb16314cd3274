/*
 * Turns libudev's view of tty devices into PortEvents. start() opens the monitor, then lists the
 * ports already there as Present events; after that a caller can wait on fd() and collect Add and
 * Remove events with take(). Both paths build their events through EventOf(), which copies what it
 * needs, so each udev device is released as soon as it is converted.
 */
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
    // A present or added device without a device node still gives an event, with its port left at
    // the defaults; StationPlugs::take() turns down ports whose devNode is empty.
    return event;
}

class UdevPortMonitor final : public PortMonitor {
public:
    ~UdevPortMonitor() override {
        // start() may have returned early, so either pointer can still be null. The monitor is
        // released before the context it was made from.
        if (monitor_ != nullptr) {
            udev_monitor_unref(monitor_);
        }
        if (udev_ != nullptr) {
            udev_unref(udev_);
        }
    }

    int start(std::vector<PortEvent>& present) override {
        // Cleared so that a null result below is not reported with an errno left by some earlier
        // call; if errno is still 0, ENOMEM stands in, because returning 0 would mean success.
        errno = 0;
        udev_ = udev_new();
        if (udev_ == nullptr) {
            return errno != 0 ? errno : ENOMEM;
        }
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_ == nullptr) {
            return errno != 0 ? errno : ENOMEM;
        }
        // The filter has to be added before receiving is enabled, which is when libudev installs
        // it on the socket.
        if (const int r = udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr);
            r < 0) {
            return -r;
        }
        // Receiving starts before the scan: a port plugged in during the scan then shows up in the
        // list, in the events or in both, whereas the other order could miss it. StationPlugs
        // drops the repeat by its sysfs path.
        if (const int r = udev_monitor_enable_receiving(monitor_); r < 0) {
            return -r;
        }
        udev_enumerate* enumerate = udev_enumerate_new(udev_);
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
                udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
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

    int fd() const override { return monitor_ != nullptr ? udev_monitor_get_fd(monitor_) : -1; }

    std::vector<PortEvent> take() override {
        std::vector<PortEvent> events;
        // The monitor's socket does not block: a null device is the end of what waits.
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            const char* action = udev_device_get_action(device);
            std::optional<PortEvent> event;
            // Other actions, such as "change", leave the event empty and are dropped, but their
            // device is still released below.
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
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

} // namespace

std::unique_ptr<PortMonitor> MakeUdevPortMonitor() {
    return std::make_unique<UdevPortMonitor>();
}

} // namespace cli
