#include "diagnosis/PortPresence.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace cli {

PortPresence::PortPresence(std::string path) : path_(std::move(path)) {}

// A pseudo-terminal's node goes with its master, a USB adapter's with the device: the node
// tells it on Linux, whatever the driver's last word was.
bool PortPresence::gone(bool) const {
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0) {
        return false;
    }
    return errno == ENOENT || errno == ENODEV || errno == ENXIO;
}

} // namespace cli
