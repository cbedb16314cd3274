#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

inline constexpr const char* kPortWentAwayLine =
    "tolvane: the port went away during the upload (unplugged?)";

// Whether a port went away during an upload (an adapter pulled out, the far end of a virtual
// port closed), as the system tells it; the port is not opened to find out. Made before the
// upload, asked after it.
class PortPresence {
public:
    // What tells one file-system node from a later one under the same name: a pseudo-terminal's
    // node keeps its device and inode numbers when its number is given out again, not its time
    // (kept for pseudo-terminals only).
    struct Node {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;
        bool operator==(const Node&) const = default;
    };

    // Linux: remembers the path and the node it names now. Windows: also whether the port list
    // holds the port now.
    explicit PortPresence(std::string path);

    // Linux: the path names no node, or another node than at the start: one made anew under
    // the same name (the next pseudo-terminal given the freed number, another adapter as the
    // same ttyUSB name) is not the port the upload used. Windows, where a port is no
    // file-system node: the driver said the device is gone (lineGone, from the line's last
    // I/O), or a port the list held at the start is no longer in it.
    bool gone(bool lineGone) const;

private:
    std::string path_;
    std::optional<Node> node_;
    bool listed_ = false;
};

} // namespace cli
