#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/UploadJob.h"
#include "cli/ProgressMeter.h"
#include "cli/UploadPlan.h"
#include "cli/UploadSummary.h"
#include "cli/UploadTally.h"

namespace cli {

// `tolvane upload --json`: the upload as one JSON object per line (start, phase, exchange,
// progress, message, result; the README gives the fields). Lines are written whole under one
// lock, so events from the dialog's thread and the command's never interleave.
class UploadEvents {
public:
    using Sink = std::function<void(std::string_view)>;

    explicit UploadEvents(Sink sink) : sink_(std::move(sink)) {}

    void start(const UploadJob& job, std::uint32_t baud, const UploadPlan& plan);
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

    Sink sink_;
    std::mutex mutex_;
    int lastPercent_ = -1;
};

} // namespace cli
