#pragma once

#include <string>

#include "platform/UniqueFd.h"

namespace sim {

// A pseudo-terminal whose far end (the slave) stands for the board's serial port. The emulator
// keeps a descriptor of the slave open for its whole life: hosts may then open and close the slave
// as often as they like without the master ever seeing a hang-up, and the raw mode set here stays.
class Pty {
public:
    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Opens the pair; the master is non-blocking and the slave is in raw mode (every byte passes
    // untouched, 0x11, 0x13 and 0x0D included). Returns 0 or an errno value.
    int open();
    // Closes both ends; a host that holds the slave open sees a hang-up.
    void close();

    // Stops (true) or restarts the host's output into the line; the host's writes block while it
    // is stopped. Returns 0 or an errno value.
    int holdHost(bool hold);
    // Clears the exclusive flag a host set on the slave, which the slave keeps after the host is
    // gone because the emulator holds it open. Returns 0 or an errno value.
    int clearExclusive();

    int master() const { return master_.get(); }
    const std::string& slavePath() const { return slavePath_; }

private:
    platform::UniqueFd master_;
    platform::UniqueFd slave_;
    std::string slavePath_;
};

} // namespace sim
