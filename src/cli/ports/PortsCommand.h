#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <iosfwd>
#include <vector>

#include "cli/ports/PortReport.h"

namespace cli {

// Writes the ports to out in the window's list order: each a block of "field value" lines
// (the name first, then what is known of it; blank lines between ports) or, with json, one
// document {"ports": [...]} (README, JSON output). With no port, a note goes to err. Returns
// the exit status: 0, or 1 when out could not take the list (a note then goes to err).
int RunPortsCommand(const std::function<std::vector<PortReport>()>& gather, bool json,
                    std::ostream& out, std::ostream& err);

} // namespace cli

// `tolvane ports [--json]`: the serial ports a board may be connected to, with their identity,
// whether this user may open them and who holds them. Exit 0, or 1 when the list could not be
// written.
void RegisterPortsCommand(CLI::App& app, int& exitCode);
