#pragma once

#include <string>

#include "platform/UniqueFd.h"

namespace sim {

// Counts the hosts that hold the emulator's port open, through the kernel's open and close events
// on the slave (a killed host closes too). Opens made before start() are not counted; an open the
// kernel refuses gives no event.
class HostWatch {
public:
    enum class Change { None, Opened, LastClosed };

    HostWatch() = default;
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;

    // Starts watching the slave at `path`. Returns 0 or an errno value.
    int start(const std::string& path);
    // Descriptor that becomes readable when events are waiting; -1 before start().
    int fd() const { return fd_.get(); }
    // Takes the waiting events. LastClosed when no host holds the port any more (also when events
    // were lost, as the count is then unknown); Opened when a host came; else None.
    Change take();
    int hosts() const { return hosts_; }

private:
    platform::UniqueFd fd_;
    int hosts_ = 0;
};

} // namespace sim
