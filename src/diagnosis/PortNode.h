#pragma once

#include <string>

namespace cli {

// What the file system says about a port's device node: enough to refuse what is no serial
// port and to tell why an open was refused, and what would help.
struct PortNode {
    bool found = false; // stat() succeeded
    bool characterDevice = false;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned owner = 0; // uid
    unsigned group = 0; // gid
    unsigned mode = 0;  // permission bits only
    std::string ownerName;
    std::string groupName;
    // The process has the node's group among its groups now (a group added by usermod counts
    // only after the next log-in).
    bool callerInGroup = false;
    // The caller's account is in the node's group in the group database: true with
    // callerInGroup false means a usermod that takes effect at the next log-in.
    bool accountInGroup = false;
    // The kernel would let the caller open the node for reading and writing (mode bits, ACLs
    // such as the desktop's uaccess ones, and root's privilege all counted).
    bool callerMayOpen = false;

    // These three are Linux-only: a Windows port is no file-system node.
    // The pseudo-terminal multiplexer (/dev/ptmx) or another pseudo-terminal master: opening
    // one makes or takes the host side of a terminal, with no device behind it.
    bool isPseudoTerminalMaster() const;
    // The device side of a pseudo-terminal (/dev/pts/N, or a BSD-style /dev/ttyXY).
    bool isPseudoTerminalSlave() const;
    // The node's group grants far more than a port: gid 0, or a group of administrators or
    // of raw devices (wheel, sudo, adm, disk, kmem, shadow, ...). Nobody is told to join it.
    bool groupIsPrivileged() const;
    // Joining the node's group would let the caller open it: the group may read and write it,
    // the caller is not in it, and the group is no privileged one.
    bool groupWouldHelp() const;
};

// Looks at the node at path (following symbolic links). Nothing found: found is false. Windows
// ports are no file-system nodes: there nothing is ever found.
PortNode InspectPort(const std::string& path);

} // namespace cli
