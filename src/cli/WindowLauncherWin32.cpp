#include "cli/WindowLauncher.h"

#include "cli/ExitCodes.h"
#include "platform/ui/Display.h"

namespace cli {

// The Windows build has no window program yet: say so, and point to the command line.
int LaunchWindow(char**) {
    platform::ui::ReportNoDisplay("the window is not built for Windows yet");
    return kExitUsage;
}

} // namespace cli
