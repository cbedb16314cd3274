#include "platform/StandardDescriptors.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

// _get_osfhandle's answers for a descriptor that is closed, or was never connected (a program
// started without a console or redirection).
bool IsClosed(int fd) {
    const std::intptr_t handle = ::_get_osfhandle(fd);
    return handle == -1 || handle == -2;
}

} // namespace

int OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (IsClosed(fd)) {
            const int opened = ::_open("NUL", _O_RDWR | _O_BINARY);
            if (opened < 0) {
                return errno;
            }
            if (opened != fd) {
                const bool moved = ::_dup2(opened, fd) == 0;
                ::_close(opened);
                if (!moved) {
                    return EBADF;
                }
            }
        }
        // The C runtime would write every "\n" as "\r\n": the trace and the reports on standard
        // output must leave byte for byte as Linux writes them.
        ::_setmode(fd, _O_BINARY);
    }
    return 0;
}

} // namespace platform
