/*
 * Builds one report per listed port in two passes: identity and node first, then the holders of
 * all nodes from a single search.
 */
#include "cli/ports/PortReport.h"

namespace cli {

std::vector<PortReport> GatherPortReports(const platform::PortListRoots& roots,
                                          const std::string& procRoot) {
    std::vector<PortReport> reports;
    std::vector<std::string> nodes;
    for (const std::string& name : platform::ListSerialPorts(roots)) {
        PortReport report;
        report.identity = platform::IdentifyPort(name, roots);
        report.node = InspectPort(report.identity.devNode);
        // Filled in step with reports, so that index i stands for the same port in nodes, reports
        // and holders when they are joined below.
        nodes.push_back(report.identity.devNode);
        reports.push_back(std::move(report));
    }
    // One walk through every process's descriptors for all ports.
    std::vector<platform::PortHolders> holders = platform::FindPortHolders(nodes, procRoot);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        reports[i].holders = std::move(holders[i]);
    }
    return reports;
}

} // namespace cli
