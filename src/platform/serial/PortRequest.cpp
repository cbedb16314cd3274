/*
 * Checks a port name and rate and builds the device path before the device is touched, so a
 * refused request has no effect on it.
 */
#include "platform/serial/PortRequest.h"

#include <cerrno>
#include <climits>

namespace platform {

Status CheckPortRequest(std::string_view name, std::uint32_t baud, PortRequest& request) {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return Status::fromErrno(EINVAL, "open");
    }
    request.path = ResolvePortPath(name);
    // PATH_MAX is MAX_PATH on Windows.
    if (request.path.size() >= PATH_MAX) {
        return Status::fromErrno(ENAMETOOLONG, "open");
    }
    // Built before the rate check, so a rate of 0 is reported with the path.
    request.what = "open " + request.path;
    if (baud == 0) {
        return Status::fromErrno(EINVAL, request.what);
    }
    return Status::success();
}

} // namespace platform
