#pragma once

#include <CLI/CLI.hpp>

// Registers the commands that only some systems have: `tolvane doctor` and `tolvane station`
// on Linux. Windows has none of them.
void RegisterSystemCommands(CLI::App& app, int& exitCode);
