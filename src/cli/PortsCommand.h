#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Writes the ports one per line to out, as the window's port list shows them; with no port,
// writes nothing there and a note to err. Returns the exit status (always 0).
int RunPortsCommand(const std::function<std::vector<std::string>()>& listPorts, std::ostream& out,
                    std::ostream& err);

} // namespace cli

// `tolvane ports`: the serial ports a board may be connected to, one per line. Exit 0.
void RegisterPortsCommand(CLI::App& app, int& exitCode);
