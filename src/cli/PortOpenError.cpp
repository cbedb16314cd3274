#include "cli/PortOpenError.h"

#include <cerrno>
#include <cstring>

namespace cli {

std::string DescribePortOpenError(std::string_view port, int error) {
    std::string text = "tolvane: cannot open ";
    text += port.empty() ? std::string_view("the port") : port;
    text += ": ";
    switch (error) {
    case EACCES:
    case EPERM:
        text += "permission denied; serial ports belong to the dialout group: run "
                "'sudo usermod -aG dialout $USER', then log out and in again";
        break;
    case EBUSY:
    case EWOULDBLOCK:
        text += "the port is busy: another program holds it open (close it and try again)";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        text += "no such device (is the board plugged in? 'tolvane ports' lists the ports)";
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

} // namespace cli
