#include "platform/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lower numbers are open by now, so open() returns exactly this one.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0) {
            return errno;
        }
        if (opened != fd) {
            ::close(opened);
            return EBADF;
        }
    }
    return 0;
}

} // namespace platform
