#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/ExitCodes.h"
#include "cli/HelpCommand.h"
#include "cli/HelpText.h"
#include "cli/SystemCommands.h"
#include "cli/UnknownArgument.h"
#include "cli/WindowLauncher.h"
#include "cli/image/ImageCommand.h"
#include "cli/image/InfoCommand.h"
#include "cli/ports/PortsCommand.h"
#include "cli/upload/UploadCommand.h"
#include "platform/CommandLine.h"
#include "platform/StandardDescriptors.h"
#include "platform/UserMessage.h"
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
    // The parser's own messages are the program's, as every other one.
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return cli::WithHelpPointer(platform::Prefixed(error.what())) + "\n";
    });
    cli::HelpSections help;
    help.about = "Each command has its own help: tolvane help COMMAND, or tolvane COMMAND "
                 "--help. Without a command, tolvane opens its window (the same upload, with a "
                 "port list and a file dialog); without a display it says so.";
    help.exitStatus = {{"0", "Success."},
                       {"1", "The command failed: an upload, a file read or written."},
                       {"2", "An image or input file was refused or does not exist."},
                       {"3", "A port could not be used (upload, doctor)."},
                       {"64", "Usage error."},
                       {"129, 130, 143", "Stopped by SIGHUP, SIGINT, SIGTERM."}};
    help.environment = cli::PortAndRateEnvironment();
    help.environment.push_back({"DISPLAY, WAYLAND_DISPLAY", "The display the window opens on."});
    help.files = cli::DocumentationFiles();
    help.examples = {{"tolvane ports", "The serial ports a board can be on."},
                     {"tolvane image create -t sram app.bin -o app.img", "An image of app.bin."},
                     {"tolvane upload -p ttyUSB0 app.img", "Load it into the board's SRAM."},
                     {"tolvane", "The window."}};
    app.footer(cli::FormatHelpFooter(help));

    int exitCode = cli::kExitOk;
    RegisterInfoCommand(app, exitCode);
    RegisterImageCommand(app, exitCode);
    RegisterPortsCommand(app, exitCode);
    RegisterUploadCommand(app, exitCode);
    RegisterSystemCommands(app, exitCode);
    RegisterHelpCommand(app, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A mistyped command or option is named, with what was meant, rather than its effects.
        if (error.get_exit_code() != 0) {
            const std::vector<std::string> args(argv + 1, argv + argc);
            if (const std::string why = cli::DescribeUnknownArgument(app, args); !why.empty()) {
                platform::WriteErrorLine(cli::WithHelpPointer(why));
                return cli::kExitUsage;
            }
        }
        // Help and version print to standard output and succeed; anything else is a usage error.
        return app.exit(error) == 0 ? cli::kExitOk : cli::kExitUsage;
    } catch (const std::system_error& error) {
        // A helper thread the system refused (a limit on threads or processes, no memory): the
        // command's objects have been unwound, its threads joined and the port closed; it ends
        // with the cause rather than an abort.
        platform::WriteErrorMessage(
            "the system refused a thread the command needs: " + error.code().message() +
            " (a limit on threads or processes may be reached: close some "
            "programs or raise the limit and try again)");
        return cli::kExitFailure;
    }
    if (app.get_subcommands().empty()) {
        std::cerr << app.help();
        return cli::kExitUsage;
    }
    return exitCode;
}
