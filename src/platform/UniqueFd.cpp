/*
 * Stores the new descriptor before closing the old one, reporting close errors.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

int UniqueFd::reset(int fd) {
    const int old = std::exchange(fd_, fd);
    return old >= 0 && ::close(old) != 0 ? errno : 0;
}

} // namespace platform
