/*
 * Owns the two outputs that a parent of upload children writes, standard output and the trace
 * file, and the watch on the stop signals. The constructor picks where the trace goes, start()
 * makes the wake descriptor before the signal watch whose callback writes to it, and finish()
 * drains both outputs while that watch still runs. A stop signal thus wakes the caller's poll and
 * also keeps a drain from waiting on a stuck reader.
 */
#include "cli/upload/ChildOutputs.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <utility>

#include "platform/UserMessage.h"

namespace cli {

ChildOutputs::ChildOutputs(const UploadOutputOptions& options, bool traceToStandardOutput)
    : options_(options) {
    // A reader of the output that goes away must not end the parent while its children upload.
    std::signal(SIGPIPE, SIG_IGN);
    standardOutputFile_.useStandardOutput();
    if (!options.traceFile.empty()) {
        trace_ = &traceOutput_;
    } else if (traceToStandardOutput && !options.quiet && !options.json) {
        trace_ = &standardOutput_;
    }
}

TraceFileRefusal ChildOutputs::openTraceFile(const std::string& image,
                                             const std::vector<std::string>& portPaths) {
    if (options_.traceFile.empty()) {
        return {};
    }
    return OpenTraceFile(traceFile_, options_.traceFile, image, portPaths);
}

int ChildOutputs::start() {
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_.valid()) {
        return errno;
    }
    // Writes add up in the eventfd's counter, so several before one clearWake() leave a single
    // wake. signals_ is the last member, and so is destroyed before the descriptor and the outputs
    // used here.
    signals_.emplace([this] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
        standardOutput_.giveUp();
        traceOutput_.giveUp();
    });
    standardOutput_.start([this](std::string_view text) { return standardOutputFile_.write(text); },
                          [this] { standardOutputFile_.cancel(); });
    if (trace_ == &traceOutput_) {
        traceOutput_.start(TraceFileWriter(traceFile_), [this] { traceFile_.cancel(); });
    }
    return 0;
}

// The read returns the counter and sets it to 0; with EFD_NONBLOCK it fails instead of waiting
// when there is nothing to clear.
void ChildOutputs::clearWake() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(wake_.get(), &count, sizeof count);
}

int ChildOutputs::signalReceived() const {
    return signals_ ? signals_->received() : 0;
}

void ChildOutputs::finish() {
    traceOutput_.drain();
    standardOutput_.drain();
    if (signals_) {
        signals_->finish();
    }
}

bool ChildOutputs::reportLost() const {
    const std::pair<const QueuedOutput*, std::string> outputs[] = {
        {&traceOutput_, "the trace could not be written to " + options_.traceFile},
        {&standardOutput_, options_.json ? "the JSON events could not be written to standard output"
                                         : "the trace could not be written to standard output"}};
    bool lost = false;
    for (const auto& [output, what] : outputs) {
        if (const std::string why = output->lost(); !why.empty()) {
            platform::WriteErrorMessage(what + ": " + why);
            lost = true;
        }
    }
    return lost;
}

} // namespace cli
