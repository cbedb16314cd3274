/*
 * Runs one child process per port and merges what the children write. Each child has three pipes
 * (events, messages, trace); a single poll loop reads them, cuts the bytes into lines and hands
 * each line to the shared outputs or to standard error. A child counts as running until all three
 * pipes have ended and it has been waited for, so its last events are in its result before that
 * result is handed over. The results then go back to their ports' places, and a table and one exit
 * status end the run.
 */
#include "cli/upload/MultiUpload.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>

#include "cli/ExitCodes.h"
#include "cli/terminal/ProgressMeter.h"
#include "cli/terminal/QueuedOutput.h"
#include "cli/upload/ChildOutputs.h"
#include "cli/upload/UploadOutput.h"
#include "cli/upload/UploadTable.h"
#include "diagnosis/EscapedText.h"
#include "diagnosis/StopSignals.h"
#include "platform/OutputFile.h"
#include "platform/UserMessage.h"
#include "platform/serial/SerialDevice.h"

extern char** environ;

namespace cli {

namespace {

using nlohmann::json;

constexpr int kTraceDescriptor = 3;
// Equals UploadChildren::kStreams, which is private there and out of reach for Spawn(); read()
// asserts that the two agree.
constexpr std::size_t kStreamCount = 3;

// Starts the child; its three streams are pipes whose reading ends stay here, non-blocking.
// Returns 0 or an errno value.
int Spawn(pid_t& pid, std::array<platform::UniqueFd, kStreamCount>& fds,
          const std::vector<std::string>& args) {
    // Each stream's reading and writing end.
    std::array<std::array<platform::UniqueFd, 2>, kStreamCount> pipes;
    // Close-on-exec keeps the pipe ends under their original numbers out of this child and of
    // those started later. A writing end left open in another process would keep the stream from
    // ever reaching its end, and reap() waits for that end.
    for (auto& ends : pipes) {
        std::array<int, 2> made{};
        if (::pipe2(made.data(), O_CLOEXEC) != 0) {
            return errno;
        }
        ends[0].reset(made[0]);
        ends[1].reset(made[1]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so they survive into the child. The
    // order of the pipes is that of UploadChildren::Stream: events, errors, trace.
    posix_spawn_file_actions_adddup2(&actions, pipes[0][1].get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1].get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[2][1].get(), kTraceDescriptor);
    // The pointers lead into args, which has to stay unchanged until the spawn is done; the list
    // must end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The stop signals stay blocked in the child: it takes one that is already pending as soon
    // as its own watch begins. Without /proc, the file this program was started from, as the
    // kernel was given it (relative to the folder it started in, which it never leaves).
    int err = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (err == ENOENT && started != nullptr) {
        err = ::posix_spawn(&pid, started, &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        pid = -1;
        return err;
    }
    // The writing ends are the child's alone now: they close here (with pipes), so that a
    // stream's read finds its end once the child has closed its copy.
    for (std::size_t stream = 0; stream < kStreamCount; ++stream) {
        // Only the reading end becomes non-blocking, since the two ends of a pipe have separate
        // status flags: drain() can read until nothing is left, while the child's writes still
        // wait for room.
        fds[stream] = std::move(pipes[stream][0]);
        ::fcntl(fds[stream].get(), F_SETFL, O_NONBLOCK);
    }
    return 0;
}

ProgressFigures FiguresFrom(const json& event) {
    ProgressFigures figures;
    figures.confirmed = event.value("confirmed", std::uint64_t{0});
    figures.total = event.value("total", std::uint64_t{0});
    // These two may be null in the event. value() replaces only a missing key and throws on a
    // null, so they are looked up by hand and otherwise keep the default of ProgressFigures.
    if (const auto rate = event.find("bytes_per_second");
        rate != event.end() && rate->is_number()) {
        figures.bytesPerSecond = rate->get<double>();
    }
    if (const auto left = event.find("seconds_left"); left != event.end() && left->is_number()) {
        figures.secondsLeft = left->get<double>();
    }
    return figures;
}

// --json is passed whatever the user chose, because the parent takes progress and results from the
// events. With a trace the command reads, for example, tolvane upload --port /dev/ttyUSB0 OPTIONS
// --json --trace /dev/fd/3 -- IMAGE. The "--" keeps an image name that begins with a dash from
// being read as an option.
std::vector<std::string> ChildArguments(const std::string& port,
                                        const std::vector<std::string>& options,
                                        const std::string& image, const UploadOutputOptions& output,
                                        bool trace) {
    std::vector<std::string> args{"tolvane", "upload", "--port", port};
    args.insert(args.end(), options.begin(), options.end());
    args.emplace_back("--json");
    if (output.quiet) {
        args.emplace_back("--quiet");
    }
    if (trace) {
        args.emplace_back("--trace");
        args.emplace_back("/dev/fd/" + std::to_string(kTraceDescriptor));
    }
    args.emplace_back("--");
    args.push_back(image);
    return args;
}

} // namespace

int UploadChildren::start(const std::string& port, const std::string& label,
                          const std::vector<std::string>& options, const std::string& image,
                          json fields, std::size_t& id) {
    Child child;
    child.id = nextId_;
    child.fields = std::move(fields);
    child.result.port = label;
    if (const int err = Spawn(child.pid, child.fds,
                              ChildArguments(port, options, image, output_, trace_ != nullptr));
        err != 0) {
        return err;
    }
    // An id is used up only by a start that worked, and is never given again, unlike a place in
    // children_, which shifts when reap() erases. Only started children may be added: a pid of -1
    // would make signalAll() signal every process it has permission for.
    id = nextId_++;
    children_.push_back(std::move(child));
    return 0;
}

// Adds up to three entries per child behind those already in fds; the caller passes the index of
// the first one to read().
void UploadChildren::addPollFds(std::vector<pollfd>& fds) const {
    for (const Child& child : children_) {
        for (const platform::UniqueFd& fd : child.fds) {
            if (fd.valid()) {
                fds.push_back({fd.get(), POLLIN, 0});
            }
        }
    }
}

void UploadChildren::read(const std::vector<pollfd>& fds, std::size_t first) {
    static_assert(kStreams == kStreamCount);
    // By descriptor: a stream that ends here is closed, and leaves the others where they were.
    for (std::size_t i = first; i < fds.size(); ++i) {
        // Any event counts, not just POLLIN: a pipe that is empty and closed by its writer reports
        // POLLHUP alone, and drain() must still run to find the end.
        if (fds[i].revents == 0) {
            continue;
        }
        for (Child& child : children_) {
            const auto stream =
                std::find_if(child.fds.begin(), child.fds.end(),
                             [&](const platform::UniqueFd& fd) { return fd.get() == fds[i].fd; });
            if (stream != child.fds.end()) {
                drain(child, static_cast<Stream>(stream - child.fds.begin()));
                break;
            }
        }
    }
}

// A child that has exited but is not yet reaped keeps its pid, and a reaped one has left
// children_, so no signal reaches a process that was given an old pid.
void UploadChildren::signalAll(int signal) const {
    for (const Child& child : children_) {
        ::kill(child.pid, signal);
    }
}

std::vector<UploadChildren::Ended> UploadChildren::reap() {
    std::vector<Ended> ended;
    for (auto it = children_.begin(); it != children_.end();) {
        // One open stream is enough to pass the child over, since its result event may still be
        // waiting in the pipe.
        if (std::any_of(it->fds.begin(), it->fds.end(),
                        [](const platform::UniqueFd& fd) { return fd.valid(); })) {
            ++it;
            continue;
        }
        // A child closes its streams only as it ends.
        int status = 0;
        while (::waitpid(it->pid, &status, 0) < 0 && errno == EINTR) {
        }
        // The wait status replaces the exit code that event() took from the result event. A child
        // ended by SIGTERM (15) gives 143.
        it->result.exitCode = WIFSIGNALED(status) ? StopSignals::exitStatusFor(WTERMSIG(status))
                                                  : WEXITSTATUS(status);
        ended.push_back({it->id, std::move(it->result)});
        it = children_.erase(it);
    }
    return ended;
}

void UploadChildren::line(Child& child, Stream stream, const std::string& text) {
    const std::string prefix = EscapeControlCharacters(child.result.port) + ": ";
    if (stream == kErrors) {
        platform::WriteErrorLine(prefix + text);
    } else if (stream == kTrace) {
        if (trace_ != nullptr) {
            // Prefix, text and line end go in with one put(), so lines of different children do
            // not mix.
            trace_->put(prefix + text + "\n");
        }
    } else {
        event(child, text);
    }
}

void UploadChildren::event(Child& child, const std::string& text) {
    // With exceptions turned off, text that is not JSON gives a discarded value, which is no
    // object either. Both that and valid JSON of another kind, such as a list, are shown as a
    // plain line.
    json object = json::parse(text, nullptr, false);
    if (!object.is_object()) {
        platform::WriteErrorLine(EscapeControlCharacters(child.result.port) + ": " + text);
        return;
    }
    const std::string name = object.value("event", "");
    if (name == "result") {
        PortResult& result = child.result;
        result.reason = object.value("reason", "failed");
        result.exitCode = object.value("exit_code", kExitFailure);
        result.confirmed = object.value("confirmed", std::uint64_t{0});
        result.total = object.value("total", std::uint64_t{0});
        result.seconds = object.value("seconds", 0.0);
        result.bytesPerSecond = object.value("bytes_per_second", 0.0);
    } else if (name == "progress" && !output_.json && !output_.quiet) {
        const ProgressFigures figures = FiguresFrom(object);
        // With steps of 10 percent, 37 % is step 3 and prints a line, 39 % is step 3 again and
        // prints none, 40 % prints the next. Since reportedStep begins at 0, nothing is printed
        // below the first step, and a jump over several steps gives one line.
        const int step = PercentTaken(figures) / ProgressMeter::kLineStepPercent;
        if (step > child.reportedStep) {
            child.reportedStep = step;
            platform::WriteErrorLine(EscapeControlCharacters(child.result.port) + ": " +
                                     FormatProgressReport(figures));
        }
    }
    if (output_.json) {
        // A field of the child replaces a key of the same name in the event.
        for (const auto& [key, value] : child.fields.items()) {
            object[key] = value;
        }
        // A label can hold bytes that are not UTF-8; the replace handler substitutes them where
        // the default one would throw.
        events_.put(object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    }
}

// Reads what the stream holds and passes on each whole line; at its end, the rest as a line.
void UploadChildren::drain(Child& child, Stream stream) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(child.fds[stream].get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The pipe is empty but still open: an unfinished line stays in pending until the next
        // read.
        if (got < 0 && errno == EAGAIN) {
            return;
        }
        std::string& pending = child.pending[stream];
        // A read error other than the two above is treated like the end of the stream.
        if (got <= 0) {
            if (!pending.empty()) {
                line(child, stream, pending);
                pending.clear();
            }
            // Closing marks the stream as ended: addPollFds() leaves it out, and reap() collects
            // the child once all of its streams are closed.
            child.fds[stream].reset();
            return;
        }
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        std::size_t start = 0;
        // With "ab\ncd\nef" pending, this passes on "ab" (start becomes 3) and "cd" (start becomes
        // 6); the erase below then leaves "ef". Without a line end start stays 0 and nothing is
        // erased.
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1) {
            line(child, stream, pending.substr(start, end - start));
        }
        pending.erase(0, start);
    }
}

std::string PortLabel(const std::string& port) {
    constexpr std::string_view kDev = "/dev/";
    // A bare "/dev/" is returned as it is, so the label does not become empty.
    if (port.size() > kDev.size() && port.compare(0, kDev.size(), kDev) == 0) {
        return port.substr(kDev.size());
    }
    return port;
}

std::string RepeatedPort(const std::vector<std::string>& ports,
                         const std::function<std::string(const std::string&)>& resolve) {
    std::vector<std::string> seen;
    for (const std::string& port : ports) {
        std::string device = resolve(port);
        if (std::find(seen.begin(), seen.end(), device) != seen.end()) {
            // The port as given, not its device: of a path and a later link to it, the link is
            // returned.
            return port;
        }
        seen.push_back(std::move(device));
    }
    return {};
}

namespace {

// Starts an upload to each port; a port whose child does not start gets its failed result at
// once. Returns each started child's id with its port's index.
std::vector<std::pair<std::size_t, std::size_t>>
StartAll(const MultiUploadJob& job, UploadChildren& children, std::vector<PortResult>& results) {
    std::vector<std::pair<std::size_t, std::size_t>> started;
    for (std::size_t i = 0; i < job.ports.size(); ++i) {
        // Set before the start, so that a port whose child does not start still has its name in
        // the table.
        results[i].port = PortLabel(job.ports[i]);
        std::size_t id = 0;
        if (const int err = children.start(job.ports[i], results[i].port, job.options, job.image,
                                           json{{"port", results[i].port}}, id);
            err != 0) {
            platform::WriteErrorLine(EscapeControlCharacters(results[i].port) + ": " +
                                     platform::Prefixed("cannot start the upload: ") +
                                     std::strerror(err));
            results[i].exitCode = kExitFailure;
            continue;
        }
        started.emplace_back(id, i);
    }
    return started;
}

// Serves the children's streams until the last has ended, each result into its port's place.
// The first stop signal goes on to every child: each stops as a single upload does, and its
// own messages say where.
void ServeUntilAllEnded(UploadChildren& children, ChildOutputs& outputs,
                        const std::vector<std::pair<std::size_t, std::size_t>>& started,
                        std::vector<PortResult>& results) {
    // signalReceived() goes on returning the first signal, so without this flag every later round
    // would send it again.
    bool passedOn = false;
    while (children.running() > 0) {
        // Built anew each round because streams close; the wake descriptor is at index 0, hence
        // the 1 given to read().
        std::vector<pollfd> fds{{outputs.wakeFd(), POLLIN, 0}};
        children.addPollFds(fds);
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // The eventfd stays readable until it is read, and without this each poll would return at
        // once.
        if (fds.front().revents != 0) {
            outputs.clearWake();
        }
        if (const int signal = outputs.signalReceived(); signal != 0 && !passedOn) {
            passedOn = true;
            children.signalAll(signal);
        }
        children.read(fds, 1);
        for (UploadChildren::Ended& ended : children.reap()) {
            // Ids count started children, not ports. If the second of three ports fails to start,
            // started holds {0, 0} and {1, 2}, and the child with id 1 fills results[2].
            for (const auto& [id, index] : started) {
                if (id == ended.id) {
                    results[index] = std::move(ended.result);
                }
            }
        }
    }
}

} // namespace

int RunMultiUpload(const MultiUploadJob& job) {
    // The trace of every child goes to one place, prefixed: the --trace file, or standard output
    // unless --quiet or --json keep it off.
    ChildOutputs outputs(job.output, true);
    std::vector<std::string> portPaths;
    for (const std::string& port : job.ports) {
        portPaths.push_back(platform::ResolvePortPath(port));
    }
    if (const TraceFileRefusal refused = outputs.openTraceFile(job.image, portPaths);
        !refused.line.empty()) {
        platform::WriteErrorLine(refused.line);
        return refused.status;
    }
    if (const int err = outputs.start(); err != 0) {
        platform::WriteErrorMessage(std::string("cannot watch for a stop: ") + std::strerror(err));
        return kExitFailure;
    }

    // Refers to job.output and to members of outputs, so both must outlive it.
    UploadChildren children(job.output, outputs.trace(), outputs.events());
    std::vector<PortResult> results(job.ports.size());
    const auto started = StartAll(job, children, results);
    ServeUntilAllEnded(children, outputs, started, results);
    // Comes before the table, so that the queued trace and events are out first, and before
    // reportLost(), since a loss may show only while draining.
    outputs.finish();

    platform::WriteError(FormatUploadTable(results));
    int status = WorstStatus(results);
    // A stop counts even when every child had already succeeded: SIGINT (2) raises the status to
    // at least 130.
    if (const int signal = outputs.signalReceived(); signal != 0) {
        status = std::max(status, StopSignals::exitStatusFor(signal));
    }
    // A lost output raises a lower status to kExitFailure but leaves a higher one, such as that of
    // a signal, in place.
    if (outputs.reportLost()) {
        status = std::max(status, kExitFailure);
    }
    return status;
}

} // namespace cli
