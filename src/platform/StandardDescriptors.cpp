#include "platform/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

namespace platform {

int OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lower numbers are open by now, so open() returns exactly this one.
        UniqueFd opened(::open("/dev/null", O_RDWR));
        if (!opened.valid()) {
            return errno;
        }
        if (opened.get() != fd) {
            return EBADF;
        }
        opened.release(); // it is standard input, output or error from now on
    }
    return 0;
}

} // namespace platform
