/*
 * Asks the kernel for standard error's window size; failure gives 0.
 */
#include "cli/terminal/TerminalColumns.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

int StandardErrorColumns() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

} // namespace cli
