#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace cli {

// `tolvane upload --wait[=SECONDS]`: the limit when none is given, and the largest one taken.
inline constexpr int kDefaultWaitSeconds = 60;
inline constexpr int kMaxWaitSeconds = 86400;

// Why a --wait value is not a limit (a whole number of seconds from 1 to a day); empty when it
// is one.
std::string WaitOptionError(const std::string& text);

// Adds --wait[=SECONDS] to the upload command: seconds gets the limit as text (empty when the
// option is not given). A value is taken only after '=', so "--wait IMAGE" keeps the image.
void AddWaitOption(CLI::App& upload, std::string& seconds);

// Waits for the port as --wait asks (saying so on standard error when it is not there yet).
// Returns -1 when the upload should go on, else the exit status: 3 when the limit passed,
// 128 + the signal when stopped.
int WaitForPortOrExit(const std::string& port, int seconds);

} // namespace cli
