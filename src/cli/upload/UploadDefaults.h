#pragma once

#include <string>

#include "cli/ports/PortSelector.h"

namespace cli {

// The upload's defaults from the environment, for a shell that always flashes the same board:
// TOLVANE_PORT stands for --port, TOLVANE_BAUD for --baud; an option given wins.
inline constexpr const char* kPortVariable = "TOLVANE_PORT";
inline constexpr const char* kBaudVariable = "TOLVANE_BAUD";

// Puts TOLVANE_BAUD into baud when it is set (and not empty). Returns why its value is no baud
// rate (one line beginning "tolvane: ", baud unchanged), or an empty string.
std::string TakeBaudFromEnvironment(std::string& baud);

// The upload's port and rate as given, or from the environment: TOLVANE_BAUD into baud unless
// --baud was given, then the port resolved by ChoosePort against the system's ports (a USB
// selector becomes its port's node). With an error, baud may be unchanged and the exit code is
// 64 for a TOLVANE_BAUD that is no rate.
PortChoice SettlePortAndRate(const std::string& port, std::string& baud, bool baudGiven);

} // namespace cli
