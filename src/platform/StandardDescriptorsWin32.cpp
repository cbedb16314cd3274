#include "platform/StandardDescriptors.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>

#include "platform/UniqueFd.h"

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
            UniqueFd opened(::_open("NUL", _O_RDWR | _O_BINARY));
            if (!opened.valid()) {
                return errno;
            }
            if (opened.get() == fd) {
                opened.release(); // it is standard input, output or error from now on
            } else if (::_dup2(opened.get(), fd) != 0) {
                return EBADF;
            }
        }
        // The C runtime would write every "\n" as "\r\n": the trace and the reports on standard
        // output must leave byte for byte as Linux writes them.
        ::_setmode(fd, _O_BINARY);
    }
    return 0;
}

} // namespace platform
