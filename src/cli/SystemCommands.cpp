/*
 * Delegates to the doctor and station registrations, passing both the same app and exitCode.
 */
#include "cli/SystemCommands.h"

#include "cli/ports/DoctorCommand.h"
#include "cli/station/StationCommand.h"

void RegisterSystemCommands(CLI::App& app, int& exitCode) {
    RegisterDoctorCommand(app, exitCode);
    RegisterStationCommand(app, exitCode);
}
