/*
 * Runs a flashing station: it waits for matching USB-serial adapters, uploads an image to each in
 * a child process and appends a record of every upload that ends. RegisterStationCommand turns the
 * command line into a StationJob, and RunStation opens what the run needs before it enters the
 * poll loop in Serve. In that loop port events go into the StationQueue, boards come out of it to
 * Station::start, and children that end come back through Station::ended. Station holds the
 * counts, the stopping flag and the exit status, which only rises. Nothing here takes a lock: one
 * loop makes all the calls.
 */
#include "cli/station/StationCommand.h"

#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "app/LineSequence.h"
#include "cli/ExitCodes.h"
#include "cli/HelpText.h"
#include "cli/station/Sha256.h"
#include "cli/station/StationLog.h"
#include "cli/station/StationQueue.h"
#include "cli/station/StationRecord.h"
#include "cli/station/UdevPortMonitor.h"
#include "cli/terminal/QueuedOutput.h"
#include "cli/upload/ChildOutputs.h"
#include "cli/upload/MultiUpload.h"
#include "cli/upload/UploadCommand.h"
#include "cli/upload/UploadDefaults.h"
#include "diagnosis/EscapedText.h"
#include "diagnosis/StopSignals.h"
#include "platform/Format.h"
#include "platform/OutputFile.h"
#include "platform/UserMessage.h"

namespace cli {

namespace {

using nlohmann::json;
using Clock = StationQueue::Clock;

// Room kept in the record file for each upload running and the one about to start: a record
// is some 400 bytes, its serial number and paths may make it longer.
constexpr std::size_t kRecordRoom = 4096;

// One line to standard error, in one write: the uploads' lines share it.
void Say(const std::string& text) {
    platform::WriteErrorLine(text);
}

// The same, "tolvane: " first.
void Tell(const std::string& text) {
    platform::WriteErrorMessage(text);
}

// What a board is called in the messages: its serial number, or its node.
std::string BoardName(const platform::PortIdentity& port) {
    // The serial number is text the adapter supplies, so its control characters are escaped before
    // it reaches a terminal. An adapter with an empty serial number goes by its node, as a port
    // without USB data does.
    if (port.usb && !port.usb->serial.empty()) {
        return EscapeControlCharacters(port.usb->serial);
    }
    return port.devNode;
}

// The "board" object put in each upload's fields. Every key is always there, with null for what is
// not known, so a reader need not test for missing keys.
json BoardFields(const platform::PortIdentity& port) {
    const auto textOrNull = [](const std::string& text) {
        return text.empty() ? json() : json(text);
    };
    json board;
    // Four hex digits with leading zeros, as --match spells them: vendor 0x403 becomes "0403".
    board["vid"] = port.usb ? json(platform::Format("%04x", port.usb->vendorId)) : json();
    board["pid"] = port.usb ? json(platform::Format("%04x", port.usb->productId)) : json();
    board["serial"] = port.usb ? textOrNull(port.usb->serial) : json();
    board["by_id"] = textOrNull(port.byIdPath);
    board["node"] = port.devNode;
    return board;
}

// Keeps the account of the uploads: which board each running child serves, how many ended well or
// badly, and whether more may start. It does not wait or choose boards itself; Serve does that and
// must hand it each ended child. It keeps references to the job, log, digest and children, so
// these must outlive it.
class Station {
public:
    Station(const StationJob& job, StationLog& log, const std::string& sha256,
            UploadChildren& children)
        : job_(job), log_(log), sha256_(sha256), children_(children) {}

    // Starts the board's upload, unless the record file has no room for its record: then the
    // station stops instead.
    void start(const StationBoard& board) {
        const std::string label = EscapeControlCharacters(board.port.name);
        // Space is asked for from the file's present end, where the running uploads have written
        // nothing yet, so each of them must be counted again along with the new one. With 3
        // running, 4 * 4096 = 16384 bytes are reserved.
        if (const int err = log_.reserve(kRecordRoom * (children_.running() + 1)); err != 0) {
            Tell("no room for the record in " + EscapeControlCharacters(job_.logPath) + ": " +
                 std::strerror(err) + "; the station stops: " + label + " (" +
                 BoardName(board.port) + ") is not flashed, as no board is without its record");
            // The refused board is counted neither as flashed nor as failed and gets no record.
            // Uploads already running go on, in the room reserved for them earlier.
            stopFor(kExitFailure);
            return;
        }
        // Built anew for each upload. The line options are already flag and value pairs, so they
        // are appended as they are.
        std::vector<std::string> options{"--target", job_.target, "--baud", job_.baud};
        options.insert(options.end(), job_.lineOptions.begin(), job_.lineOptions.end());
        json fields{{"port", board.port.name}, {"board", BoardFields(board.port)}};
        std::size_t id = 0;
        // The id is used only when start returns 0; it is what ties the child's end to its board
        // later.
        if (const int err = children_.start(board.port.devNode, board.port.name, options,
                                            job_.image, std::move(fields), id);
            err != 0) {
            Say(label + ": tolvane: cannot start the upload: " + std::strerror(err));
            // An upload that could not start still counts as a failed board and gets its record,
            // so it goes through end() like the others. It was never put in running_, and the
            // tally printed there is right without it.
            PortResult result;
            result.port = board.port.name;
            result.exitCode = kExitFailure;
            result.reason = "not-started";
            end(board, result);
            return;
        }
        // The board is stored as a copy, because the caller's is gone by the time the upload ends.
        // This comes before tally(), so that the new upload is counted as in progress.
        running_.emplace(id, board);
        Say(label + ": flashing " + BoardName(board.port));
        tally();
    }

    // Turns a child's end into its board's record. An id that is not in running_ is ignored, so no
    // board can be counted twice.
    void ended(const UploadChildren::Ended& ended) {
        const auto it = running_.find(ended.id);
        if (it == running_.end()) {
            return;
        }
        // Copied first, since erasing destroys the map's entry. Erasing comes before end(), whose
        // tally would otherwise still show this upload as in progress.
        const StationBoard board = it->second;
        running_.erase(it);
        end(board, ended.result);
    }

    // Takes no more boards; status: what that makes the station's exit status at least.
    void stopFor(int status) {
        // May be called several times, and does not touch the running uploads: Serve goes on until
        // they have ended. The flag is never taken back.
        stopping_ = true;
        // The highest status wins whatever the order: a failure (1) followed by SIGINT (130)
        // leaves 130, and so does the reverse.
        status_ = std::max(status_, status);
    }
    bool stopping() const { return stopping_; }
    int status() const { return status_; }

    std::string counts() const {
        return platform::Format("flashed %zu, failed %zu", flashed_, failed_);
    }
    void tally() const {
        Tell("station: " + counts() + ", in progress " + std::to_string(running_.size()));
    }

private:
    // The one place where a result becomes a record, a count and a part of the exit status, for
    // uploads that ran and for those that could not start. The record's time is therefore that of
    // the end, not of the start.
    void end(const StationBoard& board, const PortResult& result) {
        StationRecord record;
        record.time = std::chrono::system_clock::now();
        record.adapter = board.port;
        record.image = job_.image;
        record.imageSha256 = sha256_;
        record.target = job_.target;
        // std::stoul throws on text that does not begin with a number. The command checks the rate
        // with BaudOptionError before it gets here, from the option and from the environment
        // alike; another caller of RunStation must pass digits too.
        record.baud = static_cast<std::uint32_t>(std::stoul(job_.baud));
        record.bytes = result.confirmed;
        record.seconds = result.seconds;
        // A child that ended without its result event (killed, or it could not start).
        record.reason = result.reason.empty() ? "ended" : result.reason;
        record.status = result.exitCode;
        // Boards that end with 0, 3 and 1 leave the station at 3.
        status_ = std::max(status_, result.exitCode);
        const std::string label = EscapeControlCharacters(board.port.name);
        if (result.exitCode == kExitOk) {
            ++flashed_;
            Say(label + ": flashed " + BoardName(board.port) +
                platform::Format(" in %.1f s", result.seconds));
        } else {
            ++failed_;
            Say(label + ": " + BoardName(board.port) + " failed: " + record.reason +
                platform::Format(" (exit %d)", result.exitCode));
        }
        const std::string line = FormatStationRecord(record);
        // append returns only after the data is synced to the disk, and Serve starts no board
        // meanwhile. This is what puts each record on the disk before the next board starts.
        if (const int err = log_.append(line); err != 0) {
            // The record is not lost altogether: it goes to the screen.
            Tell("the record of " + label + " could not be written to " +
                 EscapeControlCharacters(job_.logPath) + ": " + std::strerror(err) +
                 "; the station stops, as no board is flashed "
                 "without its record. The record: " +
                 line.substr(0, line.size() - 1));
            stopFor(kExitFailure);
        }
        tally();
    }

    const StationJob& job_;
    StationLog& log_;
    const std::string& sha256_;
    UploadChildren& children_;
    // Keyed by the id from UploadChildren::start; its size is the "in progress" of the tally.
    std::map<std::size_t, StationBoard> running_;
    std::size_t flashed_ = 0;
    std::size_t failed_ = 0;
    bool stopping_ = false;
    int status_ = kExitOk;
};

// Starts the watch on the ports and says what the station does; the matching adapters plugged
// in already go to the queue. False when the ports cannot be watched.
bool StartWatching(const StationJob& job, PortMonitor& monitor, StationQueue& queue) {
    // Ports listed by start() wait here until the messages are out, and are queued only if the
    // watch stands.
    std::vector<PortEvent> present;
    if (const int err = monitor.start(present); err != 0) {
        Tell(std::string("cannot watch the serial ports (udev): ") + std::strerror(err));
        return false;
    }
    Tell("station: flashing " + EscapeControlCharacters(job.image) + " (" + job.target + " at " +
         job.baud + " baud) to each adapter that matches " + job.matchText +
         " as it is plugged in; Ctrl-C stops");
    // Only a warning: the watch is already set up, and the adapters present now can still be
    // flashed.
    if (::access("/run/udev/control", F_OK) != 0) {
        Tell("udev does not seem to run (no /run/udev/control): adapters plugged in "
             "may go unannounced");
    }
    // One time for all the ports already there, so that their settle delays run from the same
    // moment. They are queued even with --skip-present: that choice reaches StationPlugs as
    // flashPresent.
    const Clock::time_point now = Clock::now();
    for (const PortEvent& event : present) {
        queue.add(event, now);
    }
    return true;
}

// How long poll may wait: until the next settle delay ends, or for ever (-1).
int PollTimeout(const StationQueue& queue) {
    const std::optional<Clock::time_point> at = queue.wakeAt(Clock::now());
    if (!at) {
        return -1;
    }
    // Rounded up: with 0.4 ms left, rounding down would give 0, and the loop would spin until the
    // time came. A time already past is raised to 0, because poll takes a negative timeout as no
    // limit at all.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Serves the station until it stops, or its count is done, and its uploads have ended: starts
// the boards the queue lets through, takes udev's news, the uploads' streams and their ends.
// The first stop signal goes on to every upload: each stops as a single upload does, and its
// own messages say where.
void Serve(Station& station, StationQueue& queue, PortMonitor& monitor, UploadChildren& children,
           ChildOutputs& outputs) {
    // Set once the children have been told to stop, so that later rounds do not signal them again.
    bool passedOn = false;
    for (;;) {
        while (!station.stopping()) {
            // The number running is asked anew for each board, as every start changes it and the
            // queue holds the limit on parallel uploads. The stopping flag is tested again too,
            // since start() may set it.
            const std::optional<StationBoard> board = queue.next(Clock::now(), children.running());
            if (!board) {
                break;
            }
            station.start(*board);
        }
        // Tested after the starts and before the wait: with no upload left and no more boards to
        // take, poll might never return. A count that is reached does not end the loop while
        // uploads still run, so their records get written.
        if (children.running() == 0 && (station.stopping() || queue.done())) {
            return;
        }
        // The order is fixed: 0 is the wake descriptor, 1 the port monitor, and the children's
        // follow from 2, the index given to read() below. The list is rebuilt each round because
        // the children change. poll skips a descriptor of -1 and reports nothing for it, so a
        // stopping station takes no more port events.
        std::vector<pollfd> fds{{outputs.wakeFd(), POLLIN, 0},
                                {station.stopping() ? -1 : monitor.fd(), POLLIN, 0}};
        children.addPollFds(fds);
        // An interrupted wait is no failure: the entries still hold the zero revents they were
        // made with, and the round goes on to look for a signal.
        if (::poll(fds.data(), fds.size(), PollTimeout(queue)) < 0 && errno != EINTR) {
            Tell(std::string("the station's wait failed: ") + std::strerror(errno));
            station.stopFor(kExitFailure);
            // The loop does not return here: the children are asked to stop, and their ends are
            // still collected and recorded.
            children.signalAll(SIGTERM);
            passedOn = true;
        }
        // Cleared before the signal is looked for. The other way round, a wake that came between
        // the look and the clearing would be lost, and the next poll could sleep through it.
        if (fds[0].revents != 0) {
            outputs.clearWake();
        }
        if (const int signal = outputs.signalReceived(); signal != 0 && !passedOn) {
            passedOn = true;
            station.stopFor(StopSignals::exitStatusFor(signal));
            children.signalAll(signal);
        }
        // The settle delay counts from when the events are read here, with one time for the whole
        // batch.
        if (fds[1].revents != 0) {
            const Clock::time_point now = Clock::now();
            for (const PortEvent& event : monitor.take()) {
                queue.add(event, now);
            }
        }
        // The streams are read before the ends are collected, so that this round's output is taken
        // in before a child's result is acted on.
        children.read(fds, 2);
        for (const UploadChildren::Ended& ended : children.reap()) {
            station.ended(ended);
        }
    }
}

// Says how the station ended, with its tally; returns its exit status.
int EndStation(const Station& station, const ChildOutputs& outputs) {
    // Starts from the status the station gathered and can only raise it.
    int status = station.status();
    if (const int signal = outputs.signalReceived(); signal != 0) {
        Tell(std::string("station stopped by ") + StopSignals::name(signal) + ": " +
             station.counts());
        // Serve has usually counted the signal already. It is counted again for one that came
        // after Serve's last look, or after a failed wait had already stopped the children.
        status = std::max(status, StopSignals::exitStatusFor(signal));
    } else {
        // "stopped" means that something went wrong, such as a record that could not be written;
        // "done" means that the --count was reached.
        Tell("station " + std::string(station.stopping() ? "stopped" : "done") + ": " +
             station.counts());
    }
    // Output that was lost makes the status at least 1, even when every board was flashed.
    if (outputs.reportLost()) {
        status = std::max(status, kExitFailure);
    }
    return status;
}

} // namespace

// Everything that can refuse the run comes first, so that an unreadable image, record file or
// trace file ends it before any port is watched. The objects are declared in order of dependence:
// children use the outputs, and the station uses the log, the digest and the children, so each is
// destroyed before what it refers to.
int RunStation(const StationJob& job, PortMonitor& monitor) {
    std::string sha256;
    // Computed once; every record of the run carries this digest.
    if (const int err = FileSha256(job.image, sha256); err != 0) {
        Tell("cannot read the image " + EscapeControlCharacters(job.image) + ": " +
             std::strerror(err));
        return ExitStatusForReadError(err);
    }
    StationLog log;
    if (const int err = log.open(job.logPath); err != 0) {
        Tell("cannot open the record file " + EscapeControlCharacters(job.logPath) + ": " +
             std::strerror(err) + "; nothing is flashed without its record");
        return kExitFailure;
    }
    // The trace goes only to a --trace file: standard output carries the JSON events.
    ChildOutputs outputs(job.output, false);
    // An empty line means there was no refusal. Say is used because the line is printed as it
    // comes, without a prefix added here.
    if (const TraceFileRefusal refused = outputs.openTraceFile(job.image, {});
        !refused.line.empty()) {
        Say(refused.line);
        return refused.status;
    }
    // The watch for stop signals must stand before the first upload starts, as Serve learns of a
    // stop only through outputs.
    if (const int err = outputs.start(); err != 0) {
        Tell(std::string("cannot watch for a stop: ") + std::strerror(err));
        return kExitFailure;
    }

    UploadChildren children(job.output, outputs.trace(), outputs.events());
    Station station(job, log, sha256, children);
    StationQueue queue(StationPlugs(job.matches, job.flashPresent), job.settle, job.parallel,
                       job.count);
    // No early return: with the station stopping and no child running, Serve returns in its first
    // round without touching the monitor. The outputs are still finished, the closing line says
    // "flashed 0, failed 0", and the status is 1.
    if (!StartWatching(job, monitor, queue)) {
        station.stopFor(kExitFailure);
    }
    Serve(station, queue, monitor, children, outputs);
    // Comes before EndStation, which asks whether any output was lost.
    outputs.finish();
    return EndStation(station, outputs);
}

} // namespace cli

// Declares the options and leaves the work to the callback. Parsing happens after this function
// has returned, so the values the options write to are shared pointers, which the callback's
// copies keep alive. exitCode is held by reference and must last until parsing is over.
void RegisterStationCommand(CLI::App& app, int& exitCode) {
    auto job = std::make_shared<cli::StationJob>();
    auto matches = std::make_shared<std::vector<std::string>>();
    CLI::App* station = app.add_subcommand(
        "station", "Flash every board plugged in, several at once, with a record of each");
    // A CLI11 check passes when it returns an empty string; any other text is the error shown. The
    // value stays text here and is parsed again in the callback.
    const CLI::Validator usbMatch(
        [](std::string& text) {
            return cli::ParseStationMatch(text)
                       ? std::string()
                       : "'" + text +
                             "' is no USB match: give usb:VID:PID or "
                             "usb:VID:PID:SERIAL-PREFIX, VID and PID in hex (usb:0403:6001)";
        },
        "", "USB match");
    // Without allow_extra_args(false) a vector option takes all the values that follow: in "-m
    // usb:0403:6001 app.img" it would swallow the image.
    station
        ->add_option("-m,--match", *matches,
                     "The adapters to flash: usb:VID:PID, or usb:VID:PID:SERIAL-PREFIX for those "
                     "whose serial number begins so; give it again for more kinds")
        ->type_name("USB")
        ->allow_extra_args(false)
        ->check(usbMatch)
        ->required();
    station
        ->add_option("-l,--log", job->logPath,
                     "Append one JSON line per upload to FILE (created when missing, never "
                     "emptied); the station stops when it cannot be written")
        ->type_name("FILE")
        ->required();
    const CLI::Validator baudRate([](std::string& text) { return cli::BaudOptionError(text); }, "",
                                  "baud rate");
    // The variable is read when the station runs, not by the parser: CLI11 would check it for
    // every command, and a bad one would fail `tolvane upload` through this option.
    CLI::Option* baud =
        station->add_option("-b,--baud", job->baud, "Baud rate in bit/s, digits only")
            ->type_name("RATE")
            ->check(baudRate)
            ->capture_default_str();
    baud->description(baud->get_description() + " (Env:" + cli::kBaudVariable + ")");
    cli::AddTargetOption(*station, job->target);
    const CLI::Validator lineSequence = cli::LineSequenceValidator();
    auto before = std::make_shared<std::string>();
    auto after = std::make_shared<std::string>();
    station
        ->add_option("--before", *before,
                     "Set the modem lines of each board once its port is open, before the upload "
                     "(as upload --before)")
        ->type_name("SEQ")
        ->check(lineSequence);
    station
        ->add_option("--after", *after,
                     "Set the modem lines of each board once its upload has ended (as upload "
                     "--after)")
        ->type_name("SEQ")
        ->check(lineSequence);
    station
        ->add_option("-j,--parallel", job->parallel,
                     "Flash at most N boards at once; the others wait their turn")
        ->type_name("N")
        ->check(CLI::Range(std::size_t{1}, std::size_t{64}))
        ->capture_default_str();
    // No default is shown, since the 0 in the job means "until stopped"; the check also keeps a 0
    // from being given.
    station
        ->add_option("-n,--count", job->count,
                     "Stop once N boards have been flashed or failed (by default it runs until "
                     "stopped)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    // The callback always copies this value over StationJob::settle, so for the command this 500
    // is the default that counts.
    auto settle = std::make_shared<unsigned>(500);
    station
        ->add_option("--settle", *settle,
                     "Wait MS milliseconds after an adapter appears before opening it: the board "
                     "it powers starts meanwhile")
        ->type_name("MS")
        ->check(CLI::Range(0U, 60000U))
        ->capture_default_str();
    auto skipPresent = std::make_shared<bool>(false);
    station->add_flag("--skip-present", *skipPresent,
                      "Leave the adapters plugged in before the station started until they are "
                      "plugged in again (by default they are flashed at once)");
    station->add_flag("-q,--quiet", job->output.quiet,
                      "No progress lines; each board's start and end and the tally still go to "
                      "standard error");
    station
        ->add_option("--trace", job->output.traceFile,
                     "Write the uploads' trace to FILE, each line prefixed with its port (by "
                     "default there is none)")
        ->type_name("FILE");
    station->add_flag("--json", job->output.json,
                      "The uploads' JSON events on standard output, as upload --json writes "
                      "them, each with its \"port\" and \"board\"");
    station->add_option("IMAGE", job->image, "The .img file")->required();
    cli::HelpSections help;
    help.about =
        "Watches the system (udev) for USB-serial adapters that match, and uploads IMAGE to "
        "each as it is plugged in: each board once per plug (an adapter that stays plugged in "
        "is not flashed again; pulled out and plugged in again, it is a new board), several at "
        "once, each in an upload of its own as `tolvane upload` does it. Adapters already "
        "plugged in when the station starts are flashed too, since an operator who plugs the "
        "first boards in before starting expects them flashed; --skip-present leaves them "
        "alone (a station restarted over boards it flashed). Each upload's record (time, "
        "adapter, image and its SHA-256, target, bytes, time, rate, result, reason, exit "
        "status) is appended to the --log FILE as one JSON line, and reaches the disk before "
        "the next board: a crash or a power loss loses at most the uploads in progress. A "
        "record that cannot be written stops the station before the next board; room for each "
        "record is reserved before its upload starts, so a full disk stops the station before "
        "it flashes a board it could not record. One line per board as it starts and ends, "
        "and the tally (flashed, failed, in progress), go to standard error. Linux only.";
    // Kept by hand, so it must follow the statuses that Station and EndStation work out. Only the
    // highest is returned: 3 may hide a 1 from another board.
    help.exitStatus = {
        {"0", "Every board was flashed."},
        {"1", "An upload failed, a record could not be written or the ports could not be "
              "watched."},
        {"2", "The image does not exist (or an upload refused it)."},
        {"3", "A board's port did not open."},
        {"64", "Usage error."},
        {"129, 130, 143", "Stopped by SIGHUP, SIGINT, SIGTERM: the uploads in progress stop as "
                          "upload does, their records are written, the tally printed."}};
    help.environment = {{cli::kBaudVariable, "The rate when -b/--baud is not given."}};
    help.files = cli::DocumentationFiles();
    help.examples = {
        {"tolvane station -m usb:0403:6001 -l boards.jsonl -b 921600 app.img",
         "Flash every FTDI adapter's board as it is plugged in, recording each."},
        {"tolvane station -m usb:0403:6001:LAB -n 20 -j 4 -t qspi -l boards.jsonl fw.img",
         "The flash of 20 boards whose adapters' serial numbers begin with LAB, 4 at a time."}};
    station->footer(cli::FormatHelpFooter(help));
    station->callback([job, matches, baud, before, after, settle, skipPresent, &exitCode] {
        // The option wins over the variable, and the variable over the default; an empty variable
        // counts as unset. The value gets the same check as the option, since the parser never saw
        // it, and a bad one ends in a usage error before anything is opened.
        if (const char* variable = std::getenv(cli::kBaudVariable);
            baud->count() == 0 && variable != nullptr && *variable != '\0') {
            if (const std::string why = cli::BaudOptionError(variable); !why.empty()) {
                platform::WriteErrorMessage(std::string(cli::kBaudVariable) + ": " + why);
                exitCode = cli::kExitUsage;
                return;
            }
            job->baud = variable;
        }
        // Each text has passed the USB match check, so the parse yields a value to dereference.
        // Two matches read "usb:0403:6001 or usb:0403:6010" in the messages.
        for (const std::string& text : *matches) {
            job->matches.push_back(*cli::ParseStationMatch(text));
            job->matchText += (job->matchText.empty() ? "" : " or ") + text;
        }
        for (const auto& [name, text] :
             {std::pair{"--before", before}, std::pair{"--after", after}}) {
            // Each sequence given adds two entries, the flag and its value, which Station::start
            // appends to every upload's options. One not given adds none.
            if (!text->empty()) {
                job->lineOptions.insert(job->lineOptions.end(), {name, *text});
            }
        }
        job->settle = std::chrono::milliseconds(*settle);
        job->flashPresent = !*skipPresent;
        // Made only when the command runs, so other commands never set up a udev watch; it lives
        // until RunStation has returned.
        const std::unique_ptr<cli::PortMonitor> monitor = cli::MakeUdevPortMonitor();
        exitCode = cli::RunStation(*job, *monitor);
    });
}
