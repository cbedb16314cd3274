#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnosis/PortNode.h"
#include "platform/serial/PortHolders.h"
#include "platform/serial/PortIdentity.h"
#include "platform/serial/PortList.h"

namespace cli {

// Everything the command line tells about a port without opening it: its identity, its node
// with the caller's right to open it, and the processes holding it.
struct PortReport {
    platform::PortIdentity identity;
    // Absent on Windows, where a port is no file-system node and the right to open it shows
    // only when it is opened.
    std::optional<PortNode> node;
    platform::PortHolders holders;
};

#if defined(_WIN32)
// Reports of the ports the window's list shows, in its order. Windows does not tell which
// process holds a COM port: the holders stay unknown (none listed).
std::vector<PortReport> GatherPortReports();
#else
// Reports of the ports the window's list shows, in its order, their holders from procRoot.
std::vector<PortReport> GatherPortReports(const platform::PortListRoots& roots = {},
                                          const std::string& procRoot = "/proc");
#endif

} // namespace cli
