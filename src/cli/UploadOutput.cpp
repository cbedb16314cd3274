#include "cli/UploadOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Trace.h"

namespace cli {

namespace {

void WriteToStandardOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void AddUploadOutputOptions(CLI::App& upload, UploadOutputOptions& options) {
    upload.add_flag("-q,--quiet", options.quiet,
                    "No trace and no progress; message boxes, errors and the summary still go to "
                    "standard error");
    upload
        .add_option("--trace", options.traceFile,
                    "Write the trace to FILE (replaced) instead of standard output")
        ->type_name("FILE");
    upload.add_flag("--json", options.json,
                    "One JSON object per line on standard output (see the README); the trace "
                    "goes only to --trace FILE");
}

bool OutputSharesTerminal() {
    struct stat out {};
    struct stat err {};
    // isatty comes first because st_rdev identifies a terminal only for a device. Two different
    // terminals, say with standard error redirected to another one, differ in st_rdev and give
    // false.
    return ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1 &&
           ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
           out.st_rdev == err.st_rdev;
}

UploadOutput::UploadOutput(const UploadOutputOptions& options) : options_(options) {
    if (!options_.traceFile.empty()) {
        traceFile_ = std::fopen(options_.traceFile.c_str(), "wbe");
        if (traceFile_ == nullptr) {
            error_ = "tolvane: cannot write the trace to " + options_.traceFile + ": " +
                     std::strerror(errno);
        }
    }
    if (!options_.quiet && !options_.json) {
        if (::isatty(STDERR_FILENO) != 1) {
            mode_ = ProgressMeter::Mode::Lines;
        } else {
            mode_ =
                escapes_.available() ? ProgressMeter::Mode::Bar : ProgressMeter::Mode::PaddedBar;
        }
    }
}

UploadOutput::~UploadOutput() {
    restoreTrace();
    if (traceFile_ != nullptr) {
        std::fclose(traceFile_);
    }
}

void UploadOutput::restoreTrace() {
    if (routed_) {
        platform::SetTraceSink({});
        routed_ = false;
    }
}

void UploadOutput::routeTrace(ProgressMeter& meter) {
    routed_ = true;
    if (traceFile_ != nullptr) {
        std::FILE* file = traceFile_;
        platform::SetTraceSink([file](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fflush(file);
        });
    } else if (options_.quiet || options_.json) {
        platform::SetTraceSink([](std::string_view) {});
    } else if ((mode_ == ProgressMeter::Mode::Bar || mode_ == ProgressMeter::Mode::PaddedBar) &&
               OutputSharesTerminal()) {
        platform::SetTraceSink(
            [&meter](std::string_view text) { meter.printThrough(WriteToStandardOutput, text); });
    } else {
        routed_ = false;
    }
}

} // namespace cli
