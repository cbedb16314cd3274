#include "cli/UploadCommand.h"

#include <unistd.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>

#include "app/CMirrowenApp.h"
#include "cli/ExitCodes.h"
#include "cli/PortNode.h"
#include "cli/PortOpenError.h"
#include "cli/ProgressMeter.h"
#include "cli/StopSignals.h"
#include "platform/serial/SerialDevice.h"
#include "platform/ui/Backend.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "serial/TransferState.h"
#include "transfer/ImageHeader.h"
#include "transfer/Regions.h"

namespace cli {

namespace {

namespace headless = platform::ui::headless;

void WriteToStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Installs a back end for the length of one command and takes it away again, so that nothing
// outlives the command pointing at it.
class InstalledBackend {
public:
    explicit InstalledBackend(platform::ui::Backend& backend) {
        platform::ui::InstallBackend(&backend);
    }
    ~InstalledBackend() { platform::ui::InstallBackend(nullptr); }
    InstalledBackend(const InstalledBackend&) = delete;
    InstalledBackend& operator=(const InstalledBackend&) = delete;
};

} // namespace

std::string DescribeStop(int signal, const UploadJobOutcome& outcome) {
    std::string text = std::string("tolvane: stopped by ") + StopSignals::Name(signal);
    const UploadPosition& position = outcome.position;
    if (!outcome.connected) {
        return text + " before the port was opened; nothing was sent";
    }
    if (position.bytesSent == 0) {
        return text + " before anything was sent to the board";
    }
    if (position.finalPacketSent) {
        return text + " after the upload had ended";
    }
    return text + " during the upload, after sending " + std::to_string(position.bytesSent) +
           " bytes (answers acknowledged: " + std::to_string(position.answersAcknowledged) +
           "): " + std::string(kBoardMayWaitText);
}

std::string BaudOptionError(std::string_view text) {
    const std::string why = "'" + std::string(text) +
                            "' is not a baud rate: give a whole number of bit/s greater than 0, "
                            "digits only, e.g. 230400";
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return why;
    }
    std::uint64_t value = 0;
    for (const char digit : text) {
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return why;
        }
    }
    return value == 0 ? why : std::string();
}

int UploadExitStatusFor(const UploadJobOutcome& outcome) {
    if (!outcome.connected) {
        return kExitPortUnavailable;
    }
    if (!outcome.ending) {
        return kExitFailure; // Upload was never clicked: the job was stopped first
    }
    switch (*outcome.ending) {
    case UploadEnding::NoPortOpen:
        return kExitPortUnavailable;
    case UploadEnding::ImageMissing:
    case UploadEnding::ImageRefused:
        return kExitRefused;
    case UploadEnding::NoProgressThread:
    case UploadEnding::Failed:
        return kExitFailure;
    case UploadEnding::Succeeded:
        return kExitOk;
    }
    return kExitFailure;
}

std::uint64_t PayloadBytesToSend(const std::string& path, ImageTarget target) {
    // The loader's own header read: a FIFO or terminal named as the image cannot block it.
    const std::optional<ImageHeader> header = ReadImageFileHeader(path);
    if (!header) {
        return 0;
    }
    if (target == ImageTarget::Sram) {
        return header->dwn_length;
    }
    // A PKA image sends its PKA block and header block before the application.
    constexpr std::uint64_t kLeadingBlocks = kPkaBlockSize + kHeaderBlockSize;
    return header->pka == ImageHeader::kPkaPresent ? kLeadingBlocks + header->app_length
                                                   : header->app_length;
}

int RunUploadCommand(const UploadJob& job) {
    // Before any thread starts, so that every thread has the stop signals blocked and only the
    // watcher takes them: a stop is the dialog's close command, as a user's would be.
    UploadJobStop stop;
    StopSignals signals([&stop] { stop.Request(); });

    if (!job.port.empty()) {
        const std::string path = platform::ResolvePortPath(job.port);
        if (const std::string why = DescribeNotAPort(path, InspectPort(path)); !why.empty()) {
            WriteToStandardError(why + "\n");
            return kExitPortUnavailable;
        }
    }

    headless::HeadlessBackend backend;
    const InstalledBackend installed(backend);

    ProgressMeter meter(
        WriteToStandardError, ::isatty(STDERR_FILENO) == 1,
        [] { return static_cast<float>(g_fProgress); }, PayloadBytesToSend(job.image, job.target));
    // Runs on the dialog's thread while the box is open: the box is told and closed at once.
    backend.setMessageBoxScript([&](const headless::MessageBoxRecord& box) {
        meter.printLine(box.caption + ": " + box.text);
        return platform::IDOK;
    });

    meter.start();
    CMirrowenApp app;
    const UploadJobOutcome outcome = RunUploadJob(app, job, &stop);
    meter.stop();
    signals.Finish();

    if (const int signal = signals.received(); signal != 0) {
        WriteToStandardError(DescribeStop(signal, outcome) + "\n");
        return StopSignals::ExitStatusFor(signal);
    }
    if (!outcome.connected) {
        if (job.port.empty()) {
            WriteToStandardError("tolvane: no port given: name one with --port "
                                 "('tolvane ports' lists them)\n");
        } else if (!outcome.connectError.ok()) {
            const std::string path = platform::ResolvePortPath(job.port);
            WriteToStandardError(
                DescribePortOpenError(path, outcome.connectError.code, InspectPort(path)) + "\n");
        }
    }
    const int status = UploadExitStatusFor(outcome);
    if (status == kExitFailure && outcome.position.BoardMayBeMidUpload()) {
        WriteToStandardError("tolvane: " + std::string(kBoardMayWaitText) + "\n");
    }
    return status;
}

} // namespace cli

void RegisterUploadCommand(CLI::App& app, int& exitCode) {
    // The command keeps its own copy of the options for the callback.
    auto job = std::make_shared<UploadJob>();
    job->baud = "230400";
    CLI::App* upload = app.add_subcommand(
        "upload", "Upload a firmware image through the main dialog, without a window");
    upload->add_option("--port", job->port, "Serial port: a name under /dev (ttyUSB0) or a path")
        ->type_name("PORT");
    // Stricter than the dialog's field, which takes "1e6" as 1: a script's typo must not
    // upload at a rate nobody asked for.
    const CLI::Validator baudRate([](std::string& text) { return cli::BaudOptionError(text); }, "",
                                  "baud rate");
    upload->add_option("--baud", job->baud, "Baud rate in bit/s, digits only")
        ->type_name("RATE")
        ->check(baudRate)
        ->capture_default_str();
    auto target = std::make_shared<std::string>("sram");
    // Any case: the transform replaces the value with the member it matched, so the comparison
    // below sees "qspi" for "QSPI" and the upload never falls back to SRAM silently.
    upload->add_option("--target", *target, "Memory to load: sram, or qspi (the flash)")
        ->type_name("sram|qspi")
        ->transform(CLI::IsMember({"sram", "qspi"}, CLI::ignore_case).description(""))
        ->capture_default_str();
    upload->add_option("IMAGE", job->image, "The .img file")->required();
    upload->footer(
        "Exit status: 0 success; 1 the upload failed (negative or missing answer); 2 the image "
        "was refused or does not exist; 3 no port given or the port did not open; 64 usage "
        "error; 129, 130, 143 stopped by SIGHUP, SIGINT, SIGTERM (the upload ends at its next "
        "step, nothing more is sent, and the port is released).");
    upload->callback([job, target, &exitCode] {
        job->target = *target == "qspi" ? ImageTarget::Qspi : ImageTarget::Sram;
        exitCode = cli::RunUploadCommand(*job);
    });
}
