#include "cli/terminal/TerminalColumns.h"

#include <windows.h>

namespace cli {

int StandardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
        return 0;
    }
    // The window's width, not the buffer's: the buffer is often far wider than what shows.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

} // namespace cli
