#pragma once

#include <CLI/CLI.hpp>

// `tolvane help [COMMAND...]`: the help of a command (`tolvane help image create`), or of
// tolvane itself, on standard output, as COMMAND --help writes it.
void RegisterHelpCommand(CLI::App& app, int& exitCode);
