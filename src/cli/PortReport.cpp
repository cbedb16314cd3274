#include "cli/PortReport.h"

namespace cli {

PortReport GatherPortReport(const std::string& name, const platform::PortListRoots& roots,
                            const std::string& procRoot) {
    PortReport report;
    report.identity = platform::IdentifyPort(name, roots);
    report.node = InspectPort(report.identity.devNode);
    report.holders = platform::FindPortHolders(report.identity.devNode, procRoot);
    return report;
}

std::vector<PortReport> GatherPortReports(const platform::PortListRoots& roots,
                                          const std::string& procRoot) {
    std::vector<PortReport> reports;
    for (const std::string& name : platform::ListSerialPorts(roots)) {
        reports.push_back(GatherPortReport(name, roots, procRoot));
    }
    return reports;
}

} // namespace cli
