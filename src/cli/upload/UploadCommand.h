#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "app/UploadJob.h"
#include "cli/upload/UploadOutput.h"
#include "diagnosis/StopDescription.h"

namespace cli {

// Exit statuses of `tolvane upload` besides those of every command (ExitCodes.h): 0 "Firmware
// upload success !", 1 a negative or missing answer, 2 no file at the path or the image was
// refused, 64 a wrong command line; and this one.
constexpr int kExitPortUnavailable = 3; // no port given, or the port did not open

// The exit status for how the dialog's run ended.
int UploadExitStatusFor(const UploadJobOutcome& outcome);

// Why the --baud value is not a rate the command line takes (digits only, more than 0, within
// 32 bits); empty when it is one. The dialog's field reads text more leniently.
std::string BaudOptionError(std::string_view text);

// The --target option of the commands that upload: sram or qspi, in any case, kept in lower case.
CLI::Option* AddTargetOption(CLI::App& command, std::string& target);

// Checks a --before or --after value: a line sequence, or why it is none.
CLI::Validator LineSequenceValidator();

// Runs the main dialog without a window on job, as a user would: Connect, Upload, close.
// The trace goes to standard output (or where output says); each message box is confirmed at
// once and printed to standard error as "CAPTION: TEXT", with the progress there (a bar on a
// terminal, plain lines otherwise) and one summary line after the upload. Returns the exit
// status.
int RunUploadCommand(const UploadJob& job, const UploadOutputOptions& output = {});

// The upload to the one port job.port names (empty: TOLVANE_PORT), its rate settled first as
// SettlePortAndRate does; a port or rate that cannot be used is said on standard error. With
// waitSeconds above 0, a port that is not there is first waited for (WaitForPortOrExit).
int RunSinglePortUpload(UploadJob job, bool baudGiven, const UploadOutputOptions& output,
                        int waitSeconds);

} // namespace cli

// `tolvane upload --port PORT [--baud RATE] [--target sram|qspi] IMAGE`: the main dialog's
// upload without a window.
void RegisterUploadCommand(CLI::App& app, int& exitCode);
