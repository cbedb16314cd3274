#include "cli/upload/UploadCommand.h"

#include <cerrno>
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
#include "cli/terminal/ProgressMeter.h"
#include "cli/terminal/ProgressTicker.h"
#include "cli/terminal/TerminalColumns.h"
#include "cli/upload/PortWait.h"
#include "cli/upload/UploadDefaults.h"
#include "cli/upload/UploadEvents.h"
#include "cli/upload/UploadHints.h"
#include "cli/upload/UploadPlan.h"
#include "cli/upload/UploadPorts.h"
#include "cli/upload/UploadProgress.h"
#include "cli/upload/UploadSummary.h"
#include "cli/upload/UploadTally.h"
#include "diagnosis/ConnectFailure.h"
#include "diagnosis/PortNode.h"
#include "diagnosis/PortOpenError.h"
#include "diagnosis/PortPresence.h"
#include "diagnosis/StopSignals.h"
#include "platform/UserMessage.h"
#include "platform/serial/SerialDevice.h"
#include "platform/ui/Backend.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "serial/TransferState.h"

namespace cli {

namespace {

namespace headless = platform::ui::headless;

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

namespace {

// One upload from the command line, step by step: the checks before anything opens, the run of
// the dialog with its bar, boxes and events, then what it says of the end and the exit status.
class CommandUpload {
public:
    CommandUpload(const UploadJob& job, const UploadOutputOptions& options)
        : job_(job), output_(options), baud_(BaudValue(job.baud)),
          // Nothing is planned until the upload has loaded its image: every figure comes from
          // the bytes it sends, and an image that is refused is never planned.
          tally_(UploadPlan{job.target, 0, {}, {}}, baud_) {
        output_.start();
        if (options.json) {
            events_.emplace([this](std::string_view text) { output_.event(text); }, job_, baud_);
            eventProgress_.emplace(tally_, baud_);
        }
    }

    int run() {
        portPath_ = job_.port.empty() ? std::string() : platform::ResolvePortPath(job_.port);
        if (const std::optional<int> refused = refuseBeforeOpening()) {
            return *refused;
        }
        // Looked at before the upload: on Windows whether the port list holds the port now.
        const PortPresence presence(portPath_);
        const UploadJobOutcome outcome = upload();
        const UploadFigures figures = FiguresOf(tally_.snapshot(), baud_);
        if (const int signal = signals_.received(); signal != 0) {
            return endStopped(signal, outcome, figures);
        }
        if (!outcome.connected) {
            explainNotConnected(outcome);
        }
        if (!outcome.beforeLines.ok()) {
            // Nothing was sent: the port cannot be used as asked.
            platform::WriteErrorMessage("the line sequence before the upload failed: " +
                                        outcome.beforeLines.text + "; nothing was sent");
            result(kExitPortUnavailable, "port-unavailable", figures, "");
            return finish(kExitPortUnavailable);
        }
        return endRan(outcome, figures, presence);
    }

private:
    // Waits for the outputs, says which were lost: a lost output fails a command that
    // succeeded. The watch on the stop signals ends only here, so a stop still ends the wait.
    int finish(int status) {
        output_.drain();
        signals_.finish();
        const std::vector<std::string> lost = output_.lostLines();
        for (const std::string& line : lost) {
            platform::WriteErrorLine(line);
        }
        return lost.empty() || status != kExitOk ? status : kExitFailure;
    }

    // The result event, when the run reports in JSON.
    void result(int status, const std::string& reason, const UploadFigures& figures,
                const std::string& summary) {
        if (events_) {
            events_->result(status, reason, figures, summary, output_.traceLost());
        }
    }

    // The events' progress, between answers too: the SRAM stream's is its line time.
    void reportProgress() {
        if (!events_) {
            return;
        }
        const std::lock_guard lock(eventProgressMutex_);
        // Nothing to report before the start event has planned the upload and it has begun.
        if (const ProgressFigures figures = eventProgress_->now(); figures.begun) {
            events_->progress(figures);
        }
    }

    // A port that is no serial port, or a trace file that would overwrite the image or go down
    // the line: said, with the result event, before anything is opened.
    std::optional<int> refuseBeforeOpening() {
        const auto refuse = [&](const std::string& why, int status, const char* reason) {
            platform::WriteErrorLine(why);
            if (events_) {
                events_->result(status, reason, FiguresOf(tally_.snapshot(), baud_), "", false);
            }
            return finish(status);
        };
        if (!job_.port.empty()) {
            if (const std::string why = DescribeNotAPort(portPath_, InspectPort(portPath_));
                !why.empty()) {
                return refuse(why, kExitPortUnavailable, "port-unavailable");
            }
        }
        if (const TraceFileRefusal refused = output_.openTraceFile(job_.image, portPath_);
            !refused.line.empty()) {
            return refuse(refused.line, refused.status, "trace-file");
        }
        return std::nullopt;
    }

    // On the dialog's thread: the image's news as the upload loads it, each exchange as it ends.
    void listenToTheTally(ProgressMeter& meter) {
        UploadTally::Listener listener;
        listener.imageUnreadable = [this, &meter](int error) {
            meter.printLine(DescribeImageReadError(job_.image, error));
        };
        if (events_) {
            listener.planned = [this](const UploadPlan& plan) { events_->start(plan); };
            listener.phaseStarted = [this](const PlannedExchange& exchange, std::size_t index) {
                events_->phase(exchange, index);
            };
            listener.exchangeEnded = [this](const UploadTally::Ended& ended) {
                events_->exchange(ended, tally_.plan().exchanges.size());
                reportProgress();
            };
        }
        tally_.setListener(std::move(listener));
    }

    // Runs on the dialog's thread while the box is open: the box is told and closed at once.
    // The trace before it is out first, so that a terminal or a log shows them in order; every
    // box comes once the upload has ended, so the wait holds up no packet (and a stop ends it).
    void answerBoxes(headless::HeadlessBackend& backend, ProgressMeter& meter) {
        backend.setMessageBoxScript([this, &meter](const headless::MessageBoxRecord& box) {
            output_.drain();
            if (box.caption == "Timeout") {
                tally_.answerMissing();
            }
            // The progress so far comes before the box: the success box follows 100 %.
            reportProgress();
            meter.printLine(box.caption + ": " + WithLineFeeds(box.text));
            if (const std::string hint = ImageHintFor(box.text, job_.image); !hint.empty()) {
                meter.printLine(hint);
            }
            if (events_) {
                events_->message(box.caption, box.text);
            }
            return platform::IDOK;
        });
    }

    // The dialog's run on a headless back end, with the bar and the event ticker beside it.
    UploadJobOutcome upload() {
        headless::HeadlessBackend backend;
        const InstalledBackend installed(backend);
        UploadProgress meterProgress(tally_, baud_);
        ProgressMeter meter(
            platform::WriteError, output_.meterMode(),
            [&meterProgress] { return meterProgress.now(); }, StandardErrorColumns);
        listenToTheTally(meter);
        output_.routeTrace(meter);
        answerBoxes(backend, meter);

        meter.start();
        if (events_) {
            eventTicker_.start();
        }
        CMirrowenApp app;
        const UploadJobOutcome outcome = RunUploadJob(app, job_, &stop_, &tally_);
        eventTicker_.stop();
        // The trace is out (or lost) before the bar goes: it may be written through the meter.
        output_.restoreTrace();
        meter.stop();
        return outcome;
    }

    int endStopped(int signal, const UploadJobOutcome& outcome, const UploadFigures& figures) {
        const std::string stopped = DescribeStop(signal, outcome);
        platform::WriteErrorLine(stopped);
        if (ran(outcome)) {
            platform::WriteErrorLine(FormatUploadSummary(tally_.plan(), figures, false));
        }
        const int status = StopSignals::exitStatusFor(signal);
        result(status, "stopped", figures, stopped);
        return finish(status);
    }

    void explainNotConnected(const UploadJobOutcome& outcome) const {
        if (job_.port.empty()) {
            platform::WriteErrorMessage("no port given: name one with --port (-p) or set "
                                        "TOLVANE_PORT ('tolvane ports' lists them)");
            return;
        }
        if (outcome.connectError.ok()) {
            return;
        }
        for (const std::string& line :
             DescribeConnectFailure(portPath_, outcome.connectError.code)) {
            platform::WriteErrorLine(line);
        }
    }

    // Why an upload that ran failed: the port went away, the board refused an exchange, or
    // which exchange it left unanswered.
    void explainFailure(bool portGone, const std::optional<UploadTally::Ended>& refusal) const {
        const std::size_t exchanges = tally_.plan().exchanges.size();
        if (portGone) {
            platform::WriteErrorLine(kPortWentAwayLine);
        } else if (refusal) {
            platform::WriteErrorLine(DescribeRefusal(*refusal, exchanges));
        } else if (const std::optional<UploadTally::Ended> unanswered = tally_.unanswered()) {
            for (const std::string& line : DescribeUnanswered(
                     *unanswered, exchanges, tally_.acknowledgedCount() == 0, job_.baud)) {
                platform::WriteErrorLine(line);
            }
        }
    }

    int endRan(const UploadJobOutcome& outcome, const UploadFigures& figures,
               const PortPresence& presence) {
        const int status = UploadExitStatusFor(outcome);
        const std::optional<UploadTally::Ended> refusal = tally_.refusal();
        const bool portGone =
            status == kExitFailure && outcome.connected && presence.gone(outcome.lineGone);
        if (status == kExitFailure) {
            explainFailure(portGone, refusal);
            // Also after an unplug: a board with its own power supply lost only its adapter,
            // and takes the next upload's packets for the rest of this one until it is reset.
            if (outcome.position.BoardMayBeMidUpload()) {
                platform::WriteErrorMessage(kBoardMayWaitText);
            }
        }
        std::string summary;
        if (ran(outcome)) {
            summary = FormatUploadSummary(tally_.plan(), figures, status == kExitOk);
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
        // A lost trace or a refused after sequence fails the command; the reason stays the
        // upload's own.
        result(commandStatus == kExitOk && output_.traceLost() ? kExitFailure : commandStatus,
               ReasonFor(outcome, status, refusal.has_value(), portGone), figures, summary);
        return finish(commandStatus);
    }

    static bool ran(const UploadJobOutcome& outcome) {
        return outcome.ending == UploadEnding::Failed || outcome.ending == UploadEnding::Succeeded;
    }

    const UploadJob& job_;
    UploadJobStop stop_;
    // Writes nothing until started; a stop cuts short the wait for a reader that does not read.
    UploadOutput output_;
    // Before any thread starts, so that every thread has the stop signals blocked and only the
    // watcher takes them: a stop is the dialog's close command, as a user's would be.
    StopSignals signals_{[this] {
        stop_.Request();
        output_.giveUp();
    }};
    const std::uint32_t baud_;
    UploadTally tally_;
    std::string portPath_;
    std::optional<UploadEvents> events_;
    std::optional<UploadProgress> eventProgress_;
    std::mutex eventProgressMutex_; // the ticker's thread and the dialog's report it
    ProgressTicker eventTicker_{[this] { reportProgress(); }};
};

} // namespace

CLI::Option* AddTargetOption(CLI::App& command, std::string& target) {
    return command.add_option("-t,--target", target, "Memory to load: sram, or qspi (the flash)")
        ->type_name("sram|qspi")
        ->transform(CLI::IsMember({"sram", "qspi"}, CLI::ignore_case).description(""))
        ->capture_default_str();
}

CLI::Validator LineSequenceValidator() {
    return CLI::Validator(
        [](std::string& text) {
            LineSequence sequence;
            return ParseLineSequence(text, sequence);
        },
        "", "line sequence");
}

int RunUploadCommand(const UploadJob& job, const UploadOutputOptions& outputOptions) {
    CommandUpload upload(job, outputOptions);
    return upload.run();
}

int RunSinglePortUpload(UploadJob job, bool baudGiven, const UploadOutputOptions& output,
                        int waitSeconds) {
    if (waitSeconds > 0) {
        if (const int status = WaitForPortOrExit(job.port, waitSeconds); status >= 0) {
            return status;
        }
    }
    const PortChoice port = SettlePortAndRate(job.port, job.baud, baudGiven);
    if (!port.error.empty()) {
        platform::WriteErrorLine(port.error);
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
    cli::AddTargetOption(*upload, *target);
    auto output = std::make_shared<cli::UploadOutputOptions>();
    cli::AddUploadOutputOptions(*upload, *output);
    const CLI::Validator lineSequence = cli::LineSequenceValidator();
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
        for (const auto& [name, text, sequence] : {std::tuple{"--before", before, &job->before},
                                                   std::tuple{"--after", after, &job->after}}) {
            if (!text->empty()) {
                ParseLineSequence(*text, *sequence);
                lineOptions.insert(lineOptions.end(), {name, *text});
            }
        }
        exitCode = cli::UploadToPorts(*ports, *job, *target, baud->count() > 0, lineOptions,
                                      *output, wait->empty() ? 0 : std::stoi(*wait));
    });
}
