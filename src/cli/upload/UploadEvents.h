#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/UploadJob.h"
#include "cli/terminal/ProgressMeter.h"
#include "cli/upload/UploadPlan.h"
#include "cli/upload/UploadSummary.h"
#include "cli/upload/UploadTally.h"

namespace cli {

// `tolvane upload --json`: the upload as one JSON object per line (start, phase, exchange,
// progress, message, result; the README gives the fields). Lines are written whole under one
// lock, so events from the dialog's thread and the command's never interleave.
class UploadEvents {
public:
    using Sink = std::function<void(std::string_view)>;

    UploadEvents(Sink sink, UploadJob job, std::uint32_t baud)
        : sink_(std::move(sink)), job_(std::move(job)), baud_(baud) {}

    // The start event, written once: when the image has been loaded, with the plan of the bytes
    // the upload sends; or, when the run ends without loading one (a refused image, a port that
    // did not open), with nothing planned, before the first message or the result.
    void start(const UploadPlan& plan);
    void phase(const PlannedExchange& exchange, std::size_t index);
    void exchange(const UploadTally::Ended& ended, std::size_t exchanges);
    // Written when the whole per cent taken has changed since the last one.
    void progress(const ProgressFigures& figures);
    void message(const std::string& caption, const std::string& text);
    // reason: see the README; summary: the line the command prints on standard error;
    // traceLost: the --trace file could not be written (lost_output).
    void result(int exitCode, const std::string& reason, const UploadFigures& figures,
                const std::string& summary, bool traceLost);

private:
    template <class Json> void write(const Json& object);
    // Writes the start event with nothing planned unless one has been written.
    void startUnplanned();

    Sink sink_;
    const UploadJob job_;
    const std::uint32_t baud_;
    std::mutex mutex_;
    bool started_ = false;
    int lastPercent_ = -1;
};

} // namespace cli
