#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

// Writes the ports one per line to out, as the window's port list shows them; with no port,
// writes nothing there and a note to err. Returns the exit status (always 0).
int RunPortsCommand(const std::function<std::vector<std::string>()>& listPorts, std::ostream& out,
                    std::ostream& err);

// Adds `tolvane ports`, which lists the serial ports a board may be connected to.
void RegisterPortsCommand(CLI::App& app, int& exitCode);

} // namespace cli
