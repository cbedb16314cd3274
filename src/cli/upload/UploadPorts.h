#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "app/UploadJob.h"
#include "cli/upload/UploadOutput.h"

namespace cli {

// Adds -p/--port to the upload command, its values into ports. On Linux it may be given once
// per board, and the uploads run at once (MultiUpload); on Windows it takes one port.
void AddPortOption(CLI::App& upload, std::vector<std::string>& ports);

// The sentence of the upload command's help about several ports (ends in a space), or nothing
// where --port takes one.
std::string SeveralPortsHelp();

// Uploads job.image to the ports --port gave (none: TOLVANE_PORT); target and baudGiven as the
// command line had them, lineOptions the --before and --after options as given (for each port of
// several), waitSeconds the --wait limit (0: no wait). Returns the exit status.
int UploadToPorts(const std::vector<std::string>& ports, UploadJob job, const std::string& target,
                  bool baudGiven, const std::vector<std::string>& lineOptions,
                  const UploadOutputOptions& output, int waitSeconds);

} // namespace cli
