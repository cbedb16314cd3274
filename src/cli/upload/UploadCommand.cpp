#include "cli/upload/UploadCommand.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>

#include "app/CMirrowenApp.h"
#include "cli/ExitCodes.h"
#include "cli/HelpText.h"
#include "cli/image/ImageHint.h"
#include "diagnosis/PortHolderNames.h"
#include "diagnosis/PortNode.h"
#include "diagnosis/PortOpenError.h"
#include "diagnosis/PortPresence.h"
#include "cli/upload/PortWait.h"
#include "cli/terminal/ProgressMeter.h"
#include "cli/terminal/ProgressTicker.h"
#include "diagnosis/StopSignals.h"
#include "cli/terminal/TerminalColumns.h"
#include "cli/upload/UploadDefaults.h"
#include "cli/upload/UploadEvents.h"
#include "cli/upload/UploadHints.h"
#include "cli/upload/UploadPlan.h"
#include "cli/upload/UploadPorts.h"
#include "cli/upload/UploadProgress.h"
#include "cli/upload/UploadSummary.h"
#include "cli/upload/UploadTally.h"
#include "platform/serial/SerialDevice.h"
#include "platform/ui/Backend.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "serial/TransferState.h"
#include "platform/UserMessage.h"

namespace cli {

namespace {

namespace headless = platform::ui::headless;

void WriteToStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// A box's text has the dialog's CR LF line ends; on standard error it ends its lines as every
// other line there does, with a line feed (also on Windows, where the descriptors are binary so
// that all output leaves as on Linux).
std::string WithLineFeeds(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                continue;
            }
            lines += '\n';
        } else {
            lines += text[i];
        }
    }
    return lines;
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

std::uint32_t BaudValue(const std::string& text) {
    // Checked by the option already: digits only, within 32 bits.
    return BaudOptionError(text).empty() ? static_cast<std::uint32_t>(std::stoul(text)) : 0;
}

// The result event's reason for how the run ended.
std::string ReasonFor(const UploadJobOutcome& outcome, int status, bool refused, bool portGone) {
    if (status == kExitOk) {
        return "success";
    }
    if (status == kExitPortUnavailable) {
        return "port-unavailable";
    }
    if (outcome.ending == UploadEnding::ImageMissing) {
        return "image-missing";
    }
    if (outcome.ending == UploadEnding::ImageRefused) {
        return "image-refused";
    }
    if (portGone) {
        return "port-gone";
    }
    if (refused) {
        return "negative-answer";
    }
    return outcome.ending == UploadEnding::Failed ? "no-answer" : "failed";
}

} // namespace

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

int RunUploadCommand(const UploadJob& job, const UploadOutputOptions& outputOptions) {
    UploadJobStop stop;
    // Writes nothing until started; a stop cuts short the wait for a reader that does not read.
    UploadOutput output(outputOptions);
    // Before any thread starts, so that every thread has the stop signals blocked and only the
    // watcher takes them: a stop is the dialog's close command, as a user's would be.
    StopSignals signals([&stop, &output] {
        stop.Request();
        output.giveUp();
    });
    output.start();
    // Waits for the outputs, says which were lost: a lost output fails a command that
    // succeeded. The watch on the stop signals ends only here, so a stop still ends the wait.
    const auto finish = [&](int status) {
        output.drain();
        signals.Finish();
        const std::vector<std::string> lost = output.lostLines();
        for (const std::string& line : lost) {
            platform::WriteErrorLine(line);
        }
        return lost.empty() || status != kExitOk ? status : kExitFailure;
    };

    const std::uint32_t baud = BaudValue(job.baud);
    // Nothing is planned until the upload has loaded its image: every figure comes from the
    // bytes it sends, and an image that is refused is never planned.
    UploadTally tally(UploadPlan{job.target, 0, {}, {}}, baud);
    std::optional<UploadEvents> events;
    std::optional<UploadProgress> eventProgress;
    std::mutex eventProgressMutex; // the ticker's thread and the dialog's report it
    const auto reportProgress = [&] {
        const std::lock_guard lock(eventProgressMutex);
        // Nothing to report before the start event has planned the upload and it has begun.
        if (const ProgressFigures figures = eventProgress->now(); figures.begun) {
            events->progress(figures);
        }
    };
    // The events' progress between answers too: the SRAM stream's is its line time.
    ProgressTicker eventTicker(reportProgress);
    if (outputOptions.json) {
        events.emplace([&output](std::string_view text) { output.event(text); }, job, baud);
        eventProgress.emplace(tally, baud);
    }
    // Says why on standard error and ends the events with the result.
    const auto endEarly = [&](const std::string& why, int status, const char* reason) {
        platform::WriteErrorLine(why);
        if (events) {
            events->result(status, reason, FiguresOf(tally.snapshot(), baud), "", false);
        }
        return finish(status);
    };

    const std::string portPath =
        job.port.empty() ? std::string() : platform::ResolvePortPath(job.port);
    if (!job.port.empty()) {
        if (const std::string why = DescribeNotAPort(portPath, InspectPort(portPath));
            !why.empty()) {
            return endEarly(why, kExitPortUnavailable, "port-unavailable");
        }
    }
    if (const TraceFileRefusal refused = output.openTraceFile(job.image, portPath);
        !refused.line.empty()) {
        return endEarly(refused.line, refused.status, "trace-file");
    }

    headless::HeadlessBackend backend;
    const InstalledBackend installed(backend);

    UploadProgress meterProgress(tally, baud);
    ProgressMeter meter(
        WriteToStandardError, output.meterMode(), [&meterProgress] { return meterProgress.now(); },
        StandardErrorColumns);
    // On the dialog's thread: the image's news as the upload loads it, each exchange as it ends.
    UploadTally::Listener listener;
    listener.imageUnreadable = [&](int error) {
        meter.printLine(DescribeImageReadError(job.image, error));
    };
    if (events) {
        listener.planned = [&](const UploadPlan& plan) { events->start(plan); };
        listener.phaseStarted = [&](const PlannedExchange& exchange, std::size_t index) {
            events->phase(exchange, index);
        };
        listener.exchangeEnded = [&](const UploadTally::Ended& ended) {
            events->exchange(ended, tally.plan().exchanges.size());
            reportProgress();
        };
    }
    tally.setListener(std::move(listener));
    output.routeTrace(meter);
    // Runs on the dialog's thread while the box is open: the box is told and closed at once.
    // The trace before it is out first, so that a terminal or a log shows them in order; every
    // box comes once the upload has ended, so the wait holds up no packet (and a stop ends it).
    backend.setMessageBoxScript([&](const headless::MessageBoxRecord& box) {
        output.drain();
        if (box.caption == "Timeout") {
            tally.answerMissing();
        }
        // The progress so far comes before the box: the success box follows 100 %.
        if (events) {
            reportProgress();
        }
        meter.printLine(box.caption + ": " + WithLineFeeds(box.text));
        if (const std::string hint = ImageHintFor(box.text, job.image); !hint.empty()) {
            meter.printLine(hint);
        }
        if (events) {
            events->message(box.caption, box.text);
        }
        return platform::IDOK;
    });

    // Looked at before the upload: on Windows whether the port list holds the port now.
    const PortPresence presence(portPath);
    meter.start();
    if (events) {
        eventTicker.start();
    }
    CMirrowenApp app;
    const UploadJobOutcome outcome = RunUploadJob(app, job, &stop, &tally);
    eventTicker.stop();
    // The trace is out (or lost) before the bar goes: it may be written through the meter.
    output.restoreTrace();
    meter.stop();

    const UploadFigures figures = FiguresOf(tally.snapshot(), baud);
    const bool ran =
        outcome.ending == UploadEnding::Failed || outcome.ending == UploadEnding::Succeeded;
    if (const int signal = signals.received(); signal != 0) {
        platform::WriteErrorLine(DescribeStop(signal, outcome));
        if (ran) {
            platform::WriteErrorLine(FormatUploadSummary(tally.plan(), figures, false));
        }
        const int status = StopSignals::ExitStatusFor(signal);
        if (events) {
            events->result(status, "stopped", figures, DescribeStop(signal, outcome),
                           output.traceLost());
        }
        return finish(status);
    }
    if (!outcome.connected) {
        if (job.port.empty()) {
            platform::WriteErrorMessage("no port given: name one with --port (-p) or set "
                                        "TOLVANE_PORT ('tolvane ports' lists them)");
        } else if (!outcome.connectError.ok()) {
            platform::WriteErrorLine(
                DescribePortOpenError(portPath, outcome.connectError.code, InspectPort(portPath)));
            // Who, where the system can tell: what the doctor would find.
            if (outcome.connectError.code == EBUSY) {
                if (const std::string holders = PortHolderNames(portPath); !holders.empty()) {
                    platform::WriteErrorMessage("it is held by " + holders);
                }
            }
        }
    }
    if (!outcome.beforeLines.ok()) {
        // Nothing was sent: the port cannot be used as asked.
        platform::WriteErrorMessage("the line sequence before the upload failed: " +
                                    outcome.beforeLines.text + "; nothing was sent");
        if (events) {
            events->result(kExitPortUnavailable, "port-unavailable", figures, "",
                           output.traceLost());
        }
        return finish(kExitPortUnavailable);
    }
    const int status = UploadExitStatusFor(outcome);
    const std::optional<UploadTally::Ended> refusal = tally.refusal();
    const bool portGone =
        status == kExitFailure && outcome.connected && presence.Gone(outcome.lineGone);
    if (status == kExitFailure) {
        if (portGone) {
            platform::WriteErrorLine(std::string(kPortWentAwayLine));
        } else if (refusal) {
            platform::WriteErrorLine(
                DescribeRefusal(*refusal, tally.plan().exchanges.size()));
        } else if (const std::optional<UploadTally::Ended> unanswered = tally.unanswered()) {
            for (const std::string& line :
                 DescribeUnanswered(*unanswered, tally.plan().exchanges.size(),
                                    tally.acknowledgedCount() == 0, job.baud)) {
                platform::WriteErrorLine(line);
            }
        }
    }
    // Also after an unplug: a board with its own power supply lost only its adapter, and takes
    // the next upload's packets for the rest of this one until it is reset.
    if (status == kExitFailure && outcome.position.BoardMayBeMidUpload()) {
        platform::WriteErrorMessage(kBoardMayWaitText);
    }
    std::string summary;
    if (ran) {
        summary = FormatUploadSummary(tally.plan(), figures, status == kExitOk);
        platform::WriteErrorLine(summary);
    }
    // The board may depend on it to start the new firmware: a success without it is none.
    int commandStatus = status;
    if (!outcome.afterLines.ok()) {
        platform::WriteErrorMessage("the line sequence after the upload failed: " +
                                    outcome.afterLines.text);
        if (commandStatus == kExitOk) {
            commandStatus = kExitFailure;
        }
    }
    if (events) {
        // A lost trace or a refused after sequence fails the command; the reason stays the
        // upload's own.
        events->result(commandStatus == kExitOk && output.traceLost() ? kExitFailure : commandStatus,
                       ReasonFor(outcome, status, refusal.has_value(), portGone), figures, summary,
                       output.traceLost());
    }
    return finish(commandStatus);
}

int RunSinglePortUpload(UploadJob job, bool baudGiven, const UploadOutputOptions& output) {
    const PortChoice port = SettlePortAndRate(job.port, job.baud, baudGiven);
    if (!port.error.empty()) {
        std::fprintf(stderr, "%s\n", port.error.c_str());
        return port.exitCode;
    }
    job.port = port.port;
    return RunUploadCommand(job, output);
}

} // namespace cli

void RegisterUploadCommand(CLI::App& app, int& exitCode) {
    // The command keeps its own copy of the options for the callback.
    auto job = std::make_shared<UploadJob>();
    job->baud = "230400";
    auto ports = std::make_shared<std::vector<std::string>>();
    CLI::App* upload = app.add_subcommand(
        "upload", "Upload a firmware image (.img) to a board over a serial port");
    cli::AddPortOption(*upload, *ports);
    // Stricter than the dialog's field, which takes "1e6" as 1: a script's typo must not
    // upload at a rate nobody asked for.
    const CLI::Validator baudRate([](std::string& text) { return cli::BaudOptionError(text); }, "",
                                  "baud rate");
    CLI::Option* baud =
        upload->add_option("-b,--baud", job->baud, "Baud rate in bit/s, digits only")
            ->type_name("RATE")
            ->check(baudRate)
            ->capture_default_str();
    baud->description(baud->get_description() + " (Env:" + cli::kBaudVariable + ")");
    auto target = std::make_shared<std::string>("sram");
    // Any case: the transform replaces the value with the member it matched, so the comparison
    // below sees "qspi" for "QSPI" and the upload never falls back to SRAM silently.
    upload->add_option("-t,--target", *target, "Memory to load: sram, or qspi (the flash)")
        ->type_name("sram|qspi")
        ->transform(CLI::IsMember({"sram", "qspi"}, CLI::ignore_case).description(""))
        ->capture_default_str();
    auto output = std::make_shared<cli::UploadOutputOptions>();
    cli::AddUploadOutputOptions(*upload, *output);
    const CLI::Validator lineSequence(
        [](std::string& text) {
            LineSequence sequence;
            return ParseLineSequence(text, sequence);
        },
        "", "line sequence");
    auto before = std::make_shared<std::string>();
    auto after = std::make_shared<std::string>();
    upload
        ->add_option("--before", *before,
                     "Set the modem lines once the port is open, before the upload, e.g. "
                     "-dtr,rts,wait=100ms,-rts (steps: dtr, -dtr, rts, -rts, wait=MS); by "
                     "default they are left as the driver set them")
        ->type_name("SEQ")
        ->check(lineSequence);
    upload
        ->add_option("--after", *after,
                     "Set the modem lines once the upload has ended, before the port is closed "
                     "(not after a stop), e.g. dtr,wait=50ms,-dtr")
        ->type_name("SEQ")
        ->check(lineSequence);
    auto wait = std::make_shared<std::string>();
    cli::AddWaitOption(*upload, *wait);
    upload->add_option("IMAGE", job->image, "The .img file")->required();
    cli::HelpSections help;
    help.about = "Runs the window's dialog without a window: connects, uploads and closes as a "
                 "user would. The trace goes to standard output; message boxes, progress and a "
                 "summary to standard error. The port comes from -p/--port, or TOLVANE_PORT when "
                 "none is given; the rate defaults to 230400 and the memory to SRAM. " +
                 cli::SeveralPortsHelp();
    help.exitStatus = {
        {"0", "Success."},
        {"1", "The upload failed (a negative or missing answer), its trace or JSON output was "
              "lost, or the line refused a change of --after."},
        {"2", "The image was refused or does not exist."},
        {"3", "No port given, the port did not open, or the line refused a change of --before "
              "(nothing was sent), or the port did not appear within the --wait limit."},
        {"64", "Usage error (also a --trace FILE that is the image or the port)."},
        {"129, 130, 143", "Stopped by SIGHUP, SIGINT, SIGTERM: the upload ends at its next step, "
                          "nothing more is sent, and the port is released."}};
    help.environment = cli::PortAndRateEnvironment();
    help.environment.push_back(
        {"TERM", "On a terminal named \"dumb\" (or none) the progress comes as plain lines, as "
                 "in a log."});
    help.files = cli::DocumentationFiles();
    help.examples = {
        {"tolvane upload -p ttyUSB0 app.img", "Load app.img into the SRAM at 230400 baud."},
        {"tolvane upload -p ttyUSB0 -b 115200 -t qspi firmware.img",
         "Write a QSPI image into the flash at 115200 baud."},
        {"tolvane upload -p ttyUSB0 -p ttyUSB1 app.img", "Two boards at once."},
        {"tolvane upload -q --json -p usb:0403:6001:A50285BI app.img >events.jsonl",
         "The board by its USB identity; the events as JSON lines, no trace."}};
    upload->footer(cli::FormatHelpFooter(help));
    upload->callback([job, ports, target, baud, before, after, output, wait, &exitCode] {
        job->target = *target == "qspi" ? ImageTarget::Qspi : ImageTarget::Sram;
        // Checked by the options already; each port of several gets them as given.
        std::vector<std::string> lineOptions;
        for (const auto& [name, text, sequence] :
             {std::tuple{"--before", before, &job->before}, std::tuple{"--after", after, &job->after}}) {
            if (!text->empty()) {
                ParseLineSequence(*text, *sequence);
                lineOptions.insert(lineOptions.end(), {name, *text});
            }
        }
        exitCode = cli::UploadToPorts(*ports, *job, *target, baud->count() > 0, lineOptions,
                                      *output, wait->empty() ? 0 : std::stoi(*wait));
    });
}
