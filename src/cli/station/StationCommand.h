#pragma once

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "cli/station/PortMonitor.h"
#include "cli/station/StationPlugs.h"
#include "cli/upload/UploadOutput.h"

namespace cli {

// What `tolvane station` was asked to do.
struct StationJob {
    std::string image;
    std::vector<StationMatch> matches;
    std::string matchText; // the --match values as given, for the messages
    std::string logPath;
    std::string target = "sram";
    std::string baud = "230400";
    std::vector<std::string> lineOptions; // --before and --after as given, for each upload
    std::size_t parallel = 8;
    std::size_t count = 0; // 0: until stopped
    std::chrono::milliseconds settle{500};
    bool flashPresent = true;
    UploadOutputOptions output;
};

// Flashes every board whose adapter monitor announces and job matches, once per plug, each in
// a single-port upload of its own (UploadChildren), several at once; appends one record per
// upload to job.logPath and stops before the next board when a record cannot be written.
// Says each board and the tally on standard error. Returns the exit status: the highest of the
// uploads' (0 when all flashed), at least 1 when the record failed, 128 + N after signal N.
int RunStation(const StationJob& job, PortMonitor& monitor);

} // namespace cli

// `tolvane station IMAGE --match usb:VID:PID[:SERIAL-PREFIX] --log FILE`: Linux only.
void RegisterStationCommand(CLI::App& app, int& exitCode);
