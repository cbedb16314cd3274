// Status is declared with the serial device, the first user of the layer's errno-style results.
#include "platform/serial/SerialDevice.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

Status Status::fromErrno(int err, std::string_view what) {
    // A failure path that finds errno unset must still read as a failure.
    const int code = err > 0 ? err : EIO;
    char buffer[128];
    // GNU strerror_r: thread-safe, returns the text (not always in buffer).
    const char* reason = ::strerror_r(code, buffer, sizeof buffer);
    std::string text(what);
    text += ": ";
    text += reason;
    return {code, std::move(text)};
}

} // namespace platform
