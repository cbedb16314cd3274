#include "cli/PortReport.h"

namespace cli {

// Windows keeps no list of a device's open handles that a user can read: a port's holders are
// not known here, and the report names none.
std::vector<PortReport> GatherPortReports() {
    std::vector<PortReport> reports;
    for (const std::string& name : platform::ListSerialPorts()) {
        PortReport report;
        report.identity = platform::IdentifyPort(name);
        report.node = InspectPort(report.identity.devNode);
        reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace cli
