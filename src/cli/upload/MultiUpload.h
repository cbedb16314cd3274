#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/upload/UploadOutput.h"

namespace cli {

// `tolvane upload` with several ports: one child process per port, each a single-port upload of
// the same image with the same options, all at once.
struct MultiUploadJob {
    std::vector<std::string> ports;   // as given: names, paths or USB selectors
    std::vector<std::string> options; // for every child besides --port and the output options
    std::string image;
    UploadOutputOptions output;
};

// What a port's lines are prefixed with: the name under /dev ("ttyUSB0", "pts/3"), anything
// else as given.
std::string PortLabel(const std::string& port);

// The first of ports that names the same device as one before it, or an empty string. resolve
// gives each port's device (a path, links followed where they can be).
std::string RepeatedPort(const std::vector<std::string>& ports,
                         const std::function<std::string(const std::string&)>& resolve);

// Runs the uploads. Each line a child writes goes out whole, prefixed "LABEL: ": its trace to
// standard output (or the --trace file), its messages to standard error, and with --json its
// events to standard output with a "port" field added. Without --json and --quiet, each child's
// progress is a prefixed line at every 10 %. A table of the results follows on standard error.
// SIGINT, SIGTERM and SIGHUP are passed on to every child. Returns WorstStatus of the results.
int RunMultiUpload(const MultiUploadJob& job);

} // namespace cli
