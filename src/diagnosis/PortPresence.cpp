#include "diagnosis/PortPresence.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace cli {

namespace {

// The node the path names now (through a by-id link), or errno when there is none.
std::optional<PortPresence::Node> NodeAt(const std::string& path, int& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    return PortPresence::Node{info.st_rdev, info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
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
