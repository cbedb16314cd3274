#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Writes the ports one per line to out, as the window's port list shows them; with no port,
// writes nothing there and a note to err. Returns the exit status: 0, or 1 when out could not
// take the list (a note then goes to err).
int RunPortsCommand(const std::function<std::vector<std::string>()>& listPorts, std::ostream& out,
                    std::ostream& err);

} // namespace cli

// `tolvane ports`: the serial ports a board may be connected to, one per line. Exit 0, or 1 when
// the list could not be written.
void RegisterPortsCommand(CLI::App& app, int& exitCode);
