/*
 * Connects the ports subcommand to RunPortsCommand, which takes its port lister and streams as
 * arguments, and hands the result back through exitCode.
 */
#include "cli/PortsCommand.h"

#include <iostream>

#include "cli/ExitCodes.h"
#include "platform/serial/PortList.h"

namespace cli {

int RunPortsCommand(const std::function<std::vector<std::string>()>& listPorts, std::ostream& out,
                    std::ostream& err) {
    const std::vector<std::string> ports = listPorts();
    for (const std::string& port : ports) {
        out << port << '\n';
    }
    // Buffered text may fail only once flushed, so testing out earlier could miss a full disk.
    out.flush();
    if (!out) {
        err << "tolvane ports: cannot write standard output\n";
        return kExitFailure;
    }
    if (ports.empty()) {
        err << "tolvane: no serial port found (is the board plugged in?)\n";
    }
    return kExitOk;
}

} // namespace cli

void RegisterPortsCommand(CLI::App& app, int& exitCode) {
    CLI::App* ports =
        app.add_subcommand("ports", "List the serial ports a board can be connected to");
    // Runs when app parses, after this function has returned: exitCode must still exist then.
    ports->callback([&exitCode] {
        exitCode =
            cli::RunPortsCommand([] { return platform::ListSerialPorts(); }, std::cout, std::cerr);
    });
}
