#pragma once

#include <CLI/CLI.hpp>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "cli/terminal/ProgressMeter.h"
#include "cli/terminal/QueuedOutput.h"
#include "cli/terminal/TerminalEscapes.h"
#include "platform/OutputFile.h"

namespace cli {

// How `tolvane upload` reports: the trace, the progress and the events.
struct UploadOutputOptions {
    bool quiet = false;    // no trace, no progress; boxes, errors and the summary stay
    std::string traceFile; // the trace goes to this file instead of standard output
    bool json = false;     // standard output carries JSON events; the trace only to traceFile
};

void AddUploadOutputOptions(CLI::App& upload, UploadOutputOptions& options);

// Why the --trace file cannot be used, with the command's exit status.
struct TraceFileRefusal {
    std::string line; // empty: it can
    int status = 0;
};

// Opens path for the trace: never the image or the port (the same file by any name), never
// waiting for a FIFO's reader, and never emptied here (OutputFile::truncate, at its first byte).
TraceFileRefusal OpenTraceFile(platform::OutputFile& file, const std::string& path,
                               const std::string& image, const std::vector<std::string>& portPaths);
// Writes to an opened trace file, emptying it before the first byte: an upload that ends before
// its trace begins (no port, no image) leaves the file as it was.
QueuedOutput::Write TraceFileWriter(platform::OutputFile& file);

// Where the trace, the events and the progress go for the length of one upload command.
// Standard output and the trace file are each written by a thread of their own from a bounded
// queue (QueuedOutput), so no reader can hold up the upload. The trace keeps its bytes wherever
// it goes; when it shares the terminal with the bar it is written under the meter's lock, so
// the bar is erased first and never lands inside a trace line.
class UploadOutput {
public:
    // Starts nothing: build it before the stop signals are blocked, start() after.
    explicit UploadOutput(const UploadOutputOptions& options);
    ~UploadOutput();
    UploadOutput(const UploadOutput&) = delete;
    UploadOutput& operator=(const UploadOutput&) = delete;

    // Starts writing standard output.
    void start();
    // Opens the trace file, if one was asked for (OpenTraceFile).
    TraceFileRefusal openTraceFile(const std::string& image, const std::string& portPath);
    // Bar on a terminal (padded with spaces where it takes no escape codes), plain lines
    // otherwise; off with --quiet or --json.
    ProgressMeter::Mode meterMode() const { return mode_; }
    // Sends the trace where the options say, through meter when it shares the bar's terminal,
    // until restoreTrace(), which must come before meter ends.
    void routeTrace(ProgressMeter& meter);
    // Takes the trace back and waits until what was written of it is out (drain()).
    void restoreTrace();
    // One JSON event line, to standard output.
    void event(std::string_view line);
    // Waits until what was queued is written (QueuedOutput::drain).
    void drain();
    // A stop came: drains wait only briefly.
    void giveUp();
    // The trace file's output was lost.
    bool traceLost() const;
    // "tolvane: the trace could not be written to FILE: WHY", one for each output lost.
    std::vector<std::string> lostLines() const;

private:
    UploadOutputOptions options_;
    // For as long as the bar may be drawn: the meter stops before this object ends.
    TerminalEscapes escapes_;
    ProgressMeter::Mode mode_ = ProgressMeter::Mode::Off;
    platform::OutputFile standardOutputFile_;
    platform::OutputFile traceFile_;
    bool traceOpened_ = false;
    std::atomic<ProgressMeter*> meter_{nullptr};
    // Destroyed first: their threads use the files and the meter pointer.
    QueuedOutput standardOutput_;
    QueuedOutput traceOutput_;
    bool routed_ = false;
};

// Standard output and standard error are the same terminal.
bool OutputSharesTerminal();

} // namespace cli
