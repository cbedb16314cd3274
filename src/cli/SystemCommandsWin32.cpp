#include "cli/SystemCommands.h"

// `tolvane doctor` looks at what Linux puts between a user and a port (node permissions, the
// processes holding it, ModemManager, brltty, udev rules); Windows has no counterpart to most
// of that, so the command is not built there. Nor is `tolvane station`: it watches udev for
// adapters and runs its uploads in child processes as several uploads at once do (Linux only).
void RegisterSystemCommands(CLI::App&, int&) {}
