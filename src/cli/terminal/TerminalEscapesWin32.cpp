#include "cli/terminal/TerminalEscapes.h"

#include <windows.h>

namespace cli {

TerminalEscapes::TerminalEscapes() {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(error, &mode) || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        return; // no console, or one that takes them already
    }
    // A console before Windows 10 refuses the flag (ERROR_INVALID_PARAMETER).
    if (!::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        available_ = false;
        return;
    }
    restore_ = true;
    savedMode_ = mode;
}

TerminalEscapes::~TerminalEscapes() {
    if (restore_) {
        ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), savedMode_);
    }
}

} // namespace cli
