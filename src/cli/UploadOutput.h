#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "cli/ProgressMeter.h"
#include "cli/TerminalEscapes.h"

namespace cli {

// How `tolvane upload` reports: the trace, the progress and the events.
struct UploadOutputOptions {
    bool quiet = false;    // no trace, no progress; boxes, errors and the summary stay
    std::string traceFile; // the trace goes to this file instead of standard output
    bool json = false;     // standard output carries JSON events; the trace only to traceFile
};

void AddUploadOutputOptions(CLI::App& upload, UploadOutputOptions& options);

// Where the trace and the progress go for the length of one upload command. The trace keeps
// its bytes wherever it goes; when it shares the terminal with the bar it is written under the
// meter's lock, so the bar is erased first and never lands inside a trace line.
class UploadOutput {
public:
    explicit UploadOutput(const UploadOutputOptions& options);
    // Puts the trace back on standard output and closes the trace file.
    ~UploadOutput();
    UploadOutput(const UploadOutput&) = delete;
    UploadOutput& operator=(const UploadOutput&) = delete;

    // Why the trace file could not be opened; empty when it was, or none was asked for.
    const std::string& error() const { return error_; }
    // Bar on a terminal (padded with spaces where it takes no escape codes), plain lines
    // otherwise; off with --quiet or --json.
    ProgressMeter::Mode meterMode() const { return mode_; }
    // Sends the trace where the options say, through meter when it shares the bar's terminal,
    // until restoreTrace() (or the end of this object), which must come before meter ends.
    void routeTrace(ProgressMeter& meter);
    // Puts the trace back on standard output.
    void restoreTrace();

private:
    UploadOutputOptions options_;
    // For as long as the bar may be drawn: the meter stops before this object ends.
    TerminalEscapes escapes_;
    ProgressMeter::Mode mode_ = ProgressMeter::Mode::Off;
    std::FILE* traceFile_ = nullptr;
    std::string error_;
    bool routed_ = false;
};

// Standard output and standard error are the same terminal.
bool OutputSharesTerminal();

} // namespace cli
