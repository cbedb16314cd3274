#pragma once

#include <CLI/CLI.hpp>

// `tolvane info IMAGE`: the image's header, the verdict of the upload's checks for its target and
// the regions that upload would send. Exit 0 for an image the upload accepts, 2 for a refused one,
// 1 when the file cannot be read or the report cannot be written.
void RegisterInfoCommand(CLI::App& app, int& exitCode);
