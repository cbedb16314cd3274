#pragma once

#include <string>
#include <vector>

namespace platform {

// Where the port list looks; tests point both at a fake tree.
struct PortListRoots {
    std::string sysClassTty = "/sys/class/tty";
    std::string dev = "/dev";
};

// Names (such as "ttyUSB0") of the serial ports a user can connect to: USB serial adapters and
// UARTs with hardware behind them, in natural order (ttyUSB2 before ttyUSB10).
std::vector<std::string> ListSerialPorts(const PortListRoots& roots = {});

} // namespace platform
