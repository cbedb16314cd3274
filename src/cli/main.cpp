#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/ExitCodes.h"
#include "cli/ImageCommand.h"
#include "cli/InfoCommand.h"
#include "cli/PortsCommand.h"
#include "cli/SystemCommands.h"
#include "cli/UnknownArgument.h"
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
    app.footer("Without a command, tolvane opens its window. Each command has its own help: "
               "tolvane COMMAND --help.");

    int exitCode = cli::kExitOk;
    RegisterInfoCommand(app, exitCode);
    RegisterImageCommand(app, exitCode);
    RegisterPortsCommand(app, exitCode);
    RegisterUploadCommand(app, exitCode);
    RegisterSystemCommands(app, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A mistyped command or option is named, with what was meant, rather than its effects.
        if (error.get_exit_code() != 0) {
            const std::vector<std::string> args(argv + 1, argv + argc);
            if (const std::string why = cli::DescribeUnknownArgument(app, args); !why.empty()) {
                std::cerr << why << "\nRun with --help for more information.\n";
                return cli::kExitUsage;
            }
        }
        // Help and version print to standard output and succeed; anything else is a usage error.
        return app.exit(error) == 0 ? cli::kExitOk : cli::kExitUsage;
    } catch (const std::system_error& error) {
        // A helper thread the system refused (a limit on threads or processes, no memory): the
        // command's objects have been unwound, its threads joined and the port closed; it ends
        // with the cause rather than an abort.
        std::cerr << "tolvane: the system refused a thread the command needs: "
                  << error.code().message()
                  << " (a limit on threads or processes may be reached: close some programs or "
                     "raise the limit and try again)\n";
        return cli::kExitFailure;
    }
    if (app.get_subcommands().empty()) {
        std::cerr << app.help();
        return cli::kExitUsage;
    }
    return exitCode;
}
