#include "platform/ui/Display.h"
#include "platform/UserMessage.h"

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
    platform::WriteErrorLine(platform::Prefixed("cannot open the window: ") + why +
                             ".\nUpload from the command line instead: tolvane upload --help");
}

} // namespace platform::ui
