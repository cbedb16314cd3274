// Status is declared with the serial device, the first user of the layer's errno-style results.
#include "platform/serial/SerialDevice.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

Status Status::fromErrno(int err, std::string_view what) {
    // A failure path that finds errno unset must still read as a failure.
    const int code = err > 0 ? err : EIO;
    char buffer[128] = {};
    // The C runtime's thread-safe strerror.
    if (::strerror_s(buffer, sizeof buffer, code) != 0) {
        buffer[0] = '\0';
    }
    std::string text(what);
    text += ": ";
    text += buffer;
    return {code, std::move(text)};
}

} // namespace platform
