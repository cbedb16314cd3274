#pragma once

#include <string>

namespace sim {

// A symbolic link that names the emulated port (for example /tmp/ttyDOVRIK -> /dev/pts/7).
class PortLink {
public:
    PortLink() = default;
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // Makes `path` point to `target`. An existing symbolic link at `path` (left by an earlier run)
    // is replaced; anything else there is refused with EEXIST. Returns 0 or an errno value.
    int create(const std::string& path, const std::string& target);
    // Removes the link, but only while it still points to our target.
    void remove();

private:
    std::string path_;
    std::string target_;
};

} // namespace sim
