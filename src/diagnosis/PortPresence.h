#pragma once

#include <string>

namespace cli {

inline constexpr const char* kPortWentAwayLine =
    "tolvane: the port went away during the upload (unplugged?)";

// Whether a port went away during an upload (an adapter pulled out, the far end of a virtual
// port closed), as the system tells it; the port is not opened to find out. Made before the
// upload, asked after it.
class PortPresence {
public:
    // Linux: remembers the path. Windows: also whether the port list holds the port now.
    explicit PortPresence(std::string path);

    // Linux: the path or the node it names no longer exists. Windows, where a port is no
    // file-system node: the driver said the device is gone (lineGone, from the line's last
    // I/O), or a port the list held at the start is no longer in it.
    bool gone(bool lineGone) const;

private:
    std::string path_;
    bool listed_ = false;
};

} // namespace cli
