#include "cli/upload/UploadOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/ExitCodes.h"
#include "platform/Trace.h"
#include "platform/UserMessage.h"

namespace cli {

void AddUploadOutputOptions(CLI::App& upload, UploadOutputOptions& options) {
    upload.add_flag("-q,--quiet", options.quiet,
                    "No trace and no progress; message boxes, errors and the summary still go to "
                    "standard error");
    upload
        .add_option("--trace", options.traceFile,
                    "Write the trace to FILE (replaced once the upload starts) instead of "
                    "standard output; never the image or the port")
        ->type_name("FILE");
    upload.add_flag("--json", options.json,
                    "One JSON object per line on standard output (its schema: see Files); the "
                    "trace goes only to --trace FILE");
}

bool OutputSharesTerminal() {
    struct stat out {};
    struct stat err {};
    return ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1 &&
           ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
           out.st_rdev == err.st_rdev;
}

TraceFileRefusal OpenTraceFile(platform::OutputFile& file, const std::string& path,
                               const std::string& image,
                               const std::vector<std::string>& portPaths) {
    platform::FileIdentity imageFile;
    platform::IdentifyPath(image, imageFile);
    std::vector<platform::FileIdentity> ports(portPaths.size());
    for (std::size_t i = 0; i < portPaths.size(); ++i) {
        platform::IdentifyPath(portPaths[i], ports[i]);
    }
    // Looked at before the open too: opening the port, even to write, may reset the board.
    const auto refusal = [&](const platform::FileIdentity& trace) -> TraceFileRefusal {
        if (platform::SameFile(trace, imageFile)) {
            return {platform::Prefixed("--trace ") + path + " is the image " + image +
                        ": the trace would overwrite it",
                    kExitUsage};
        }
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (platform::SameFile(trace, ports[i])) {
                return {platform::Prefixed("--trace ") + path + " is the port " + portPaths[i] +
                            ": the trace would go down the line to the board",
                        kExitUsage};
            }
        }
        return {};
    };
    platform::FileIdentity trace;
    if (platform::IdentifyPath(path, trace) == 0) {
        if (TraceFileRefusal refused = refusal(trace); !refused.line.empty()) {
            return refused;
        }
    }
    if (const int error = file.open(path); error != 0) {
        return {platform::Prefixed("cannot write the trace to ") + path + ": " +
                    (error == ENXIO ? std::string("it is a FIFO that no program reads")
                                    : std::string(std::strerror(error))),
                kExitFailure};
    }
    // The name may have changed hands since it was looked at: what was opened counts.
    file.identity(trace);
    return refusal(trace);
}

QueuedOutput::Write TraceFileWriter(platform::OutputFile& file) {
    // Only the writing thread calls it.
    return [&file, emptied = false](std::string_view text) mutable {
        if (!emptied) {
            emptied = true;
            if (const int error = file.truncate(); error != 0) {
                return error;
            }
        }
        return file.write(text);
    };
}

UploadOutput::UploadOutput(const UploadOutputOptions& options) : options_(options) {
    standardOutputFile_.useStandardOutput();
    if (!options_.quiet && !options_.json) {
        if (::isatty(STDERR_FILENO) != 1 || !escapes_.redraws()) {
            mode_ = ProgressMeter::Mode::Lines;
        } else {
            mode_ =
                escapes_.available() ? ProgressMeter::Mode::Bar : ProgressMeter::Mode::PaddedBar;
        }
    }
}

UploadOutput::~UploadOutput() {
    restoreTrace();
}

void UploadOutput::start() {
    standardOutput_.start(
        [this](std::string_view text) {
            ProgressMeter* meter = meter_.load();
            if (meter == nullptr) {
                return standardOutputFile_.write(text);
            }
            int error = 0;
            meter->printThrough(
                [&](std::string_view through) { error = standardOutputFile_.write(through); },
                text);
            return error;
        },
        [this] { standardOutputFile_.cancel(); },
        // Through the meter the bar's writes could hold it up: the thread writes those.
        [this](std::string_view text, std::size_t& written) {
            written = 0;
            return meter_.load() == nullptr ? standardOutputFile_.writeNow(text, written) : 0;
        });
}

TraceFileRefusal UploadOutput::openTraceFile(const std::string& image,
                                             const std::string& portPath) {
    if (options_.traceFile.empty()) {
        return {};
    }
    TraceFileRefusal refused = OpenTraceFile(traceFile_, options_.traceFile, image,
                                             portPath.empty() ? std::vector<std::string>()
                                                              : std::vector<std::string>{portPath});
    if (!refused.line.empty()) {
        return refused;
    }
    traceOpened_ = true;
    traceOutput_.start(TraceFileWriter(traceFile_), [this] { traceFile_.cancel(); });
    return {};
}

void UploadOutput::routeTrace(ProgressMeter& meter) {
    routed_ = true;
    if (traceOpened_) {
        platform::SetTraceSink([this](std::string_view text) { traceOutput_.put(text); });
    } else if (options_.quiet || options_.json) {
        platform::SetTraceSink([](std::string_view) {});
    } else {
        if ((mode_ == ProgressMeter::Mode::Bar || mode_ == ProgressMeter::Mode::PaddedBar) &&
            OutputSharesTerminal()) {
            meter_.store(&meter);
        }
        platform::SetTraceSink([this](std::string_view text) { standardOutput_.put(text); });
    }
}

void UploadOutput::restoreTrace() {
    if (routed_) {
        platform::SetTraceSink({});
        routed_ = false;
        drain();
        meter_.store(nullptr);
    }
}

void UploadOutput::event(std::string_view line) {
    standardOutput_.put(line);
}

void UploadOutput::drain() {
    traceOutput_.drain();
    standardOutput_.drain();
}

void UploadOutput::giveUp() {
    traceOutput_.giveUp();
    standardOutput_.giveUp();
}

bool UploadOutput::traceLost() const {
    return !traceOutput_.lost().empty();
}

std::vector<std::string> UploadOutput::lostLines() const {
    std::vector<std::string> lines;
    if (const std::string why = traceOutput_.lost(); !why.empty()) {
        lines.push_back(platform::Prefixed("the trace could not be written to " +
                                           options_.traceFile + ": " + why));
    }
    if (const std::string why = standardOutput_.lost(); !why.empty()) {
        lines.push_back(
            platform::Prefixed(std::string(options_.json ? "the JSON events" : "the trace") +
                               " could not be written to standard output: " + why));
    }
    return lines;
}

} // namespace cli
