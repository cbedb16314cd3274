#include "cli/SystemCommands.h"

#include "cli/ports/DoctorCommand.h"

void RegisterSystemCommands(CLI::App& app, int& exitCode) {
    RegisterDoctorCommand(app, exitCode);
}
