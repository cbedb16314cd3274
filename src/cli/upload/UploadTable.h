#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// How the upload to one of several ports ended, from its result event (or from how its process
// ended, when it wrote none).
struct PortResult {
    std::string port;   // the port's label, as its lines are prefixed
    int exitCode = 0;   // the upload's exit status; 128 + N when signal N ended it
    std::string reason; // the result event's reason; empty when none came
    std::uint64_t confirmed = 0;
    std::uint64_t total = 0;
    double seconds = 0.0;
    double bytesPerSecond = 0.0;
};

// The status of a run over several ports: the highest of theirs, so that a stop by signal
// (129 and up) outranks a usage error (64), which outranks a port that did not open (3), an
// image refused (2), a failed upload (1) and success (0). 0 for no ports.
int WorstStatus(const std::vector<PortResult>& results);

// The table printed after uploads to several ports: a heading and one line per port (port,
// exit status, result, bytes confirmed of the total, time, rate), each beginning "tolvane: ",
// columns aligned, every line ended by a line feed.
std::string FormatUploadTable(const std::vector<PortResult>& results);

} // namespace cli
