#pragma once

#include <string>

namespace cli {

// The upload's defaults from the environment, for a shell that always flashes the same board:
// TOLVANE_PORT stands for --port, TOLVANE_BAUD for --baud; an option given wins.
inline constexpr const char* kPortVariable = "TOLVANE_PORT";
inline constexpr const char* kBaudVariable = "TOLVANE_BAUD";

// Puts TOLVANE_BAUD into baud when it is set (and not empty). Returns why its value is no baud
// rate (one line beginning "tolvane: ", baud unchanged), or an empty string.
std::string TakeBaudFromEnvironment(std::string& baud);

} // namespace cli
