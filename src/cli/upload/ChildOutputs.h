#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/terminal/QueuedOutput.h"
#include "cli/upload/UploadOutput.h"
#include "diagnosis/StopSignals.h"
#include "platform/OutputFile.h"
#include "platform/UniqueFd.h"

namespace cli {

// What a command that runs its uploads as child processes (several ports, the station) writes
// itself: the children's trace and JSON events, each written by a thread of its own, so that a
// reader that stops reading holds up neither the children nor a stop; and the stop signals,
// whose arrival wakes the command's poll through wakeFd().
class ChildOutputs {
public:
    // traceToStandardOutput: without a --trace file the trace goes to standard output, unless
    // --quiet or --json keep it off; otherwise it goes only to a --trace file.
    ChildOutputs(const UploadOutputOptions& options, bool traceToStandardOutput);
    ChildOutputs(const ChildOutputs&) = delete;
    ChildOutputs& operator=(const ChildOutputs&) = delete;

    // Opens the --trace file, if one was asked for, refused as `upload` refuses one that is the
    // image or one of the ports. Call it first.
    TraceFileRefusal openTraceFile(const std::string& image,
                                   const std::vector<std::string>& portPaths);
    // Watches the stop signals and starts the writers: before any child starts, so that the
    // children begin with the signals blocked too. 0, or the errno value of the wake descriptor.
    int start();

    // Readable once a stop signal has come; clearWake() reads it.
    int wakeFd() const { return wake_.get(); }
    void clearWake() const;
    // The first stop signal received, or 0.
    int signalReceived() const;

    // Where the children's trace goes, or null; where their events go.
    QueuedOutput* trace() { return trace_; }
    QueuedOutput& events() { return standardOutput_; }

    // Waits for both outputs to be written, and ends the watch on the stop signals.
    void finish();
    // Says on standard error which output was lost; true when one was.
    bool reportLost() const;

private:
    const UploadOutputOptions& options_;
    platform::OutputFile standardOutputFile_;
    platform::OutputFile traceFile_;
    QueuedOutput standardOutput_;
    QueuedOutput traceOutput_;
    QueuedOutput* trace_ = nullptr;
    platform::UniqueFd wake_;
    std::optional<StopSignals> signals_;
};

} // namespace cli
