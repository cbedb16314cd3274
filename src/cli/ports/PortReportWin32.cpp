#include "cli/ports/PortReport.h"

namespace cli {

// Windows keeps no list of a device's open handles that a user can read, and a port is no node
// with an owner and permission bits: holders and node are not known here, and the report names
// neither.
std::vector<PortReport> GatherPortReports() {
    std::vector<PortReport> reports;
    for (const std::string& name : platform::ListSerialPorts()) {
        PortReport report;
        report.identity = platform::IdentifyPort(name);
        reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace cli
