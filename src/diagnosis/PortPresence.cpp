#include "diagnosis/PortPresence.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <utility>

#include "platform/serial/PseudoTerminal.h"

namespace cli {

namespace {

// The node the path names now (through a by-id link), or errno when there is none. Its time
// counts only for a pseudo-terminal, whose inode number is its index: a device node made anew
// gets a new inode number, and the time of one that stays changes with its mode or owner.
std::optional<PortPresence::Node> NodeAt(const std::string& path, int& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    PortPresence::Node node{info.st_rdev, info.st_ino};
    if (S_ISCHR(info.st_mode) && platform::IsPseudoTerminalSlave(major(info.st_rdev))) {
        node.changedSeconds = info.st_ctim.tv_sec;
        node.changedNanoseconds = info.st_ctim.tv_nsec;
    }
    return node;
}

} // namespace

PortPresence::PortPresence(std::string path) : path_(std::move(path)) {
    int error = 0;
    node_ = NodeAt(path_, error);
}

// A pseudo-terminal's node goes with its master, a USB adapter's with the device: the node
// tells it on Linux, whatever the driver's last word was.
bool PortPresence::gone(bool) const {
    int error = 0;
    const std::optional<Node> now = NodeAt(path_, error);
    if (!now) {
        return error == ENOENT || error == ENODEV || error == ENXIO;
    }
    // A port that appeared during the upload (upload --wait) has no node of the start to
    // compare with.
    return node_ && *now != *node_;
}

} // namespace cli
