#include "diagnosis/PortOpenError.h"
#include "platform/UserMessage.h"

#include <cerrno>
#include <cstring>

namespace cli {

// Windows wording: a COM port another program holds is refused as in use (or, by some drivers,
// as access denied), and a port that is not there is not found by its name.
std::string DescribePortOpenError(std::string_view port, int error, const PortNode&) {
    std::string text = platform::Prefixed("cannot open ");
    text += port.empty() ? std::string_view("the port") : port;
    text += ": ";
    switch (error) {
    case EBUSY:
        text += "the port is in use by another program (close it and try again)";
        break;
    case EACCES:
    case EPERM:
        text += "access denied (another program may hold the port: close it and try again)";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        text += "no such port (is the board plugged in? 'tolvane ports' lists the ports)";
        break;
    case ENOTTY:
        text += "it is no serial port";
        break;
    case EINVAL:
        text += "the driver refused the line settings (check the baud rate)";
        break;
    default:
        text += error != 0 ? std::strerror(error) : "the port did not open";
        break;
    }
    return text;
}

// A COM port has no owner, group or mode bits to name: what Windows says is all there is.
std::string DescribePermissionDenied(const PortNode&) {
    return "access denied";
}

std::string DescribeNotAPort(std::string_view, const PortNode&) {
    return {};
}

} // namespace cli
