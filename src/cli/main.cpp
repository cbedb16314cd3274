#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/ExitCodes.h"
#include "cli/ImageCommand.h"
#include "cli/InfoCommand.h"
#include "cli/PortsCommand.h"
#include "cli/UploadCommand.h"
#include "cli/WindowLauncher.h"
#include "platform/CommandLine.h"
#include "platform/StandardDescriptors.h"
#include "res/Version.h"

// Each command registers itself from its own file; its callback runs it and sets the exit code.
int main(int systemArgc, char** systemArgv) {
    // A port opened on a closed descriptor 1 or 2 would receive the trace and the messages.
    if (platform::OpenStandardDescriptors() != 0) {
        return cli::kExitFailure;
    }
    platform::CommandLine arguments(systemArgc, systemArgv);
    const int argc = arguments.argc();
    char** argv = arguments.argv();
    // Without arguments tolvane is the desktop tool: its one dialog in a real window.
    if (argc == 1) {
        return cli::LaunchWindow(argv);
    }

    CLI::App app{"Tolvane: firmware uploader for Dovrik boards", "tolvane"};
    app.set_version_flag("--version", std::string("tolvane ") + res::Version().productVersion);
    app.require_subcommand(0, 1);

    int exitCode = cli::kExitOk;
    RegisterInfoCommand(app, exitCode);
    RegisterImageCommand(app, exitCode);
    RegisterPortsCommand(app, exitCode);
    RegisterUploadCommand(app, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version print to standard output and succeed; anything else is a usage error.
        return app.exit(error) == 0 ? cli::kExitOk : cli::kExitUsage;
    }
    if (app.get_subcommands().empty()) {
        std::cerr << app.help();
        return cli::kExitUsage;
    }
    return exitCode;
}
