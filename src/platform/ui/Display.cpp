/*
 * Decides from the environment alone whether a window could open, without trying to connect to a
 * display.
 */
#include "platform/ui/Display.h"

#include <cstdio>
#include <cstdlib>

namespace platform::ui {

namespace {

// A variable set to an empty string counts as unset.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

bool HasDisplay() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

void ReportNoDisplay(const char* why) {
    std::fprintf(stderr,
                 "tolvane: cannot open the window: %s.\n"
                 "Upload from the command line instead: tolvane upload --help\n",
                 why);
}

} // namespace platform::ui
