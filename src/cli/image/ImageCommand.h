#pragma once

#include <CLI/CLI.hpp>

// `tolvane image create`: builds a firmware image from a raw application binary (and, for QSPI,
// a PKA block and a header block). Exit 0 when written, 64 for a wrong command line, 2 when an
// input file does not fit an image, 1 when a file cannot be read or the output cannot be written.
void RegisterImageCommand(CLI::App& app, int& exitCode);
