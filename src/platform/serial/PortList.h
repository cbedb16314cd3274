#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

#if defined(_WIN32)
// A serial port as Windows lists it.
struct SerialPortInfo {
    std::string name;         // "COM3"
    std::string friendlyName; // "USB Serial Port (COM3)"; empty from the registry's device map
    std::string vidPid;       // "0403:6001" for a USB adapter, else empty
    std::string serial;       // the adapter's serial number, when its id carries one
};

// The ports of SetupAPI's Ports class that are present, or, when it lists none (as wine does),
// the names under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM; in natural order (COM2 before COM10).
std::vector<SerialPortInfo> DescribeSerialPorts();

// The names of DescribeSerialPorts(), for the port list and `tolvane ports`.
std::vector<std::string> ListSerialPorts();
#else
// Where the port list looks; tests point both at a fake tree.
struct PortListRoots {
    std::string sysClassTty = "/sys/class/tty";
    std::string dev = "/dev";
};

// Names (such as "ttyUSB0") of the serial ports a user can connect to: USB serial adapters and
// UARTs with hardware behind them, in natural order (ttyUSB2 before ttyUSB10).
std::vector<std::string> ListSerialPorts(const PortListRoots& roots = {});

// Tells whether a UART answers behind a device node (such as "/dev/ttyS1"). The port list asks
// it only about ports of the serial8250 driver, which registers a fixed number of ports whether
// or not the hardware is there.
using UartProbe = std::function<bool(const std::string& devNode)>;

// The probe ListSerialPorts(roots) uses: the node is a character device whose driver reports a
// known UART type through TIOCGSERIAL (or that another program holds exclusively).
bool ProbeUart(const std::string& devNode);

// ListSerialPorts with the probe replaced, for trees whose nodes are not real devices.
std::vector<std::string> ListSerialPorts(const PortListRoots& roots, const UartProbe& probe);

#endif

} // namespace platform
