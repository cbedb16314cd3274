#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// A process as /proc names it: its id and its command name (at most 15 characters).
struct ProcessName {
    pid_t pid = 0;
    std::string name;
};

// A process that has the port open.
struct PortHolder {
    ProcessName process;
    // It also holds the master of the pseudo-terminal the port is: the program on the
    // terminal's other side (such as dovrik-sim), not a competitor for the board's answers.
    bool ownsTerminal = false;
};

struct PortHolders {
    std::vector<PortHolder> holders; // by process id
    // Processes whose open files could not be read (another user's, without privileges): a
    // holder among them goes unseen.
    unsigned hidden = 0;
    // procRoot listed no process at all, not even the caller (no /proc mounted): whether anyone
    // holds the port cannot be known.
    bool unknown = false;
};

// The processes under procRoot that hold the file at node open, found through their fd links.
// A link counts when it leads to the same device (character devices: same device number,
// whatever the path it was opened by) or the same file; descriptors without a path (sockets,
// pipes) are not looked at. Processes disappearing during the walk are skipped. The calling
// process is included like any other.
PortHolders FindPortHolders(const std::string& node, const std::string& procRoot = "/proc");

// The same for several nodes in one walk of procRoot: one result per node, in their order.
std::vector<PortHolders> FindPortHolders(const std::vector<std::string>& nodes,
                                         const std::string& procRoot = "/proc");

// Every process under procRoot with its command name, by process id.
std::vector<ProcessName> ListProcesses(const std::string& procRoot = "/proc");

} // namespace platform
