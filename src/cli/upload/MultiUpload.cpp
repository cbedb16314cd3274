#include "cli/upload/MultiUpload.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "diagnosis/EscapedText.h"
#include "cli/ExitCodes.h"
#include "cli/terminal/ProgressMeter.h"
#include "cli/terminal/QueuedOutput.h"
#include "diagnosis/StopSignals.h"
#include "cli/upload/UploadOutput.h"
#include "cli/upload/UploadTable.h"
#include "platform/OutputFile.h"
#include "platform/UniqueFd.h"
#include "platform/serial/SerialDevice.h"
#include "platform/UserMessage.h"

extern char** environ;

namespace cli {

namespace {

using nlohmann::json;

// A child's descriptors, in the order they are read: its standard output (JSON events), its
// standard error, and the trace, written to descriptor 3.
enum Stream : std::size_t { kEvents, kErrors, kTrace, kStreams };
constexpr int kTraceDescriptor = 3;

struct Child {
    pid_t pid = -1;
    std::array<platform::UniqueFd, kStreams> fds;
    std::array<std::string, kStreams> pending; // the unfinished line of each stream
    int reportedStep = 0;
    PortResult result;
};

void WriteAll(std::FILE* file, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

// Starts the child; its three streams are pipes whose reading ends stay here, non-blocking.
// Returns 0 or an errno value.
int Spawn(Child& child, const std::vector<std::string>& args) {
    // Each stream's reading and writing end.
    std::array<std::array<platform::UniqueFd, 2>, kStreams> pipes;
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
    posix_spawn_file_actions_adddup2(&actions, pipes[kEvents][1].get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[kErrors][1].get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[kTrace][1].get(), kTraceDescriptor);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The stop signals stay blocked in the child: it takes one that is already pending as soon
    // as its own watch begins. Without /proc, the file this program was started from, as the
    // kernel was given it (relative to the folder it started in, which it never leaves).
    int err = ::posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (err == ENOENT && started != nullptr) {
        err = ::posix_spawn(&child.pid, started, &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The writing ends are the child's alone now: closed here, so that a stream's read finds its
    // end once the child has closed its copy.
    for (std::size_t stream = 0; stream < kStreams; ++stream) {
        pipes[stream][1].reset();
        if (err == 0) {
            child.fds[stream] = std::move(pipes[stream][0]);
            ::fcntl(child.fds[stream].get(), F_SETFL, O_NONBLOCK);
        }
    }
    if (err != 0) {
        child.pid = -1;
    }
    return err;
}

ProgressFigures FiguresFrom(const json& event) {
    ProgressFigures figures;
    figures.confirmed = event.value("confirmed", std::uint64_t{0});
    figures.total = event.value("total", std::uint64_t{0});
    if (const auto rate = event.find("bytes_per_second");
        rate != event.end() && rate->is_number()) {
        figures.bytesPerSecond = rate->get<double>();
    }
    if (const auto left = event.find("seconds_left"); left != event.end() && left->is_number()) {
        figures.secondsLeft = left->get<double>();
    }
    return figures;
}

class MultiRun {
public:
    // trace: where the children's trace goes (null: nowhere); events: standard output.
    MultiRun(const MultiUploadJob& job, QueuedOutput* trace, QueuedOutput& events)
        : job_(job), trace_(trace), events_(events) {}

    // One whole line of a child's stream, without its line feed.
    void line(Child& child, Stream stream, const std::string& text) {
        const std::string prefix = EscapeControlCharacters(child.result.port) + ": ";
        if (stream == kErrors) {
            WriteAll(stderr, prefix + text + "\n");
        } else if (stream == kTrace) {
            if (trace_ != nullptr) {
                trace_->put(prefix + text + "\n");
            }
        } else {
            event(child, text);
        }
    }

private:
    void event(Child& child, const std::string& text) {
        json object = json::parse(text, nullptr, false);
        if (!object.is_object()) {
            WriteAll(stderr, EscapeControlCharacters(child.result.port) + ": " + text + "\n");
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
        } else if (name == "progress" && !job_.output.json && !job_.output.quiet) {
            const ProgressFigures figures = FiguresFrom(object);
            const int step = PercentTaken(figures) / ProgressMeter::kLineStepPercent;
            if (step > child.reportedStep) {
                child.reportedStep = step;
                WriteAll(stderr, EscapeControlCharacters(child.result.port) + ": " +
                                     FormatProgressReport(figures) + "\n");
            }
        }
        if (job_.output.json) {
            object["port"] = child.result.port;
            events_.put(object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
        }
    }

    const MultiUploadJob& job_;
    QueuedOutput* trace_;
    QueuedOutput& events_;
};

// Reads what the stream holds and passes on each whole line; at its end, the rest as a line.
// Returns false once the stream has ended.
bool Drain(MultiRun& run, Child& child, Stream stream) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(child.fds[stream].get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno == EAGAIN) {
            return true;
        }
        std::string& pending = child.pending[stream];
        if (got <= 0) {
            if (!pending.empty()) {
                run.line(child, stream, pending);
                pending.clear();
            }
            child.fds[stream].reset();
            return false;
        }
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1) {
            run.line(child, stream, pending.substr(start, end - start));
        }
        pending.erase(0, start);
    }
}

std::vector<std::string> ChildArguments(const MultiUploadJob& job, const std::string& port,
                                        bool trace) {
    std::vector<std::string> args{"tolvane", "upload", "--port", port};
    args.insert(args.end(), job.options.begin(), job.options.end());
    args.emplace_back("--json");
    if (job.output.quiet) {
        args.emplace_back("--quiet");
    }
    if (trace) {
        args.emplace_back("--trace");
        args.emplace_back("/dev/fd/" + std::to_string(kTraceDescriptor));
    }
    args.emplace_back("--");
    args.push_back(job.image);
    return args;
}

} // namespace

std::string PortLabel(const std::string& port) {
    constexpr std::string_view kDev = "/dev/";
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
            return port;
        }
        seen.push_back(std::move(device));
    }
    return {};
}

int RunMultiUpload(const MultiUploadJob& job) {
    // A reader of the output that goes away must not end the parent while its children upload.
    std::signal(SIGPIPE, SIG_IGN);
    // The trace of every child goes to one place, prefixed: the --trace file, or standard output
    // unless --quiet or --json keep it off. Both are written by threads of their own, so that a
    // reader that stops reading holds up neither the children nor the stop signals.
    platform::OutputFile standardOutputFile;
    standardOutputFile.useStandardOutput();
    platform::OutputFile traceFile;
    if (!job.output.traceFile.empty()) {
        std::vector<std::string> portPaths;
        for (const std::string& port : job.ports) {
            portPaths.push_back(platform::ResolvePortPath(port));
        }
        const TraceFileRefusal refused =
            OpenTraceFile(traceFile, job.output.traceFile, job.image, portPaths);
        if (!refused.line.empty()) {
            WriteAll(stderr, refused.line + "\n");
            return refused.status;
        }
    }
    QueuedOutput standardOutput;
    QueuedOutput traceOutput;
    QueuedOutput* trace = nullptr;
    if (!job.output.traceFile.empty()) {
        trace = &traceOutput;
    } else if (!job.output.quiet && !job.output.json) {
        trace = &standardOutput;
    }

    const platform::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Before the children start, so that they begin with the stop signals blocked too.
    StopSignals signals([wake = wake.get(), &standardOutput, &traceOutput] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wake, &one, sizeof one);
        standardOutput.giveUp();
        traceOutput.giveUp();
    });
    standardOutput.start([&](std::string_view text) { return standardOutputFile.write(text); },
                         [&] { standardOutputFile.cancel(); });
    if (trace == &traceOutput) {
        traceOutput.start(TraceFileWriter(traceFile), [&] { traceFile.cancel(); });
    }

    MultiRun run(job, trace, standardOutput);
    std::vector<Child> children(job.ports.size());
    for (std::size_t i = 0; i < job.ports.size(); ++i) {
        Child& child = children[i];
        child.result.port = PortLabel(job.ports[i]);
        if (const int err = Spawn(child, ChildArguments(job, job.ports[i], trace != nullptr));
            err != 0) {
            std::fprintf(stderr, "%s: tolvane: cannot start the upload: %s\n",
                         EscapeControlCharacters(child.result.port).c_str(), std::strerror(err));
            child.result.exitCode = kExitFailure;
        }
    }

    bool passedOn = false;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::pair<Child*, Stream>> owners;
        for (Child& child : children) {
            for (std::size_t stream = 0; stream < kStreams; ++stream) {
                if (child.fds[stream].valid()) {
                    fds.push_back({child.fds[stream].get(), POLLIN, 0});
                    owners.emplace_back(&child, static_cast<Stream>(stream));
                }
            }
        }
        if (fds.empty()) {
            break;
        }
        fds.push_back({wake.get(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds.back().revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t ignored = ::read(wake.get(), &count, sizeof count);
        }
        // Each child stops as a single upload does; its own messages say where.
        if (const int signal = signals.received(); signal != 0 && !passedOn) {
            passedOn = true;
            for (const Child& child : children) {
                if (child.pid > 0) {
                    ::kill(child.pid, signal);
                }
            }
        }
        for (std::size_t i = 0; i < owners.size(); ++i) {
            if (fds[i].revents != 0) {
                Drain(run, *owners[i].first, owners[i].second);
            }
        }
    }
    // A child closes its streams only as it ends.
    for (Child& child : children) {
        if (child.pid <= 0) {
            continue;
        }
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        child.result.exitCode = WIFSIGNALED(status) ? StopSignals::exitStatusFor(WTERMSIG(status))
                                                    : WEXITSTATUS(status);
    }
    traceOutput.drain();
    standardOutput.drain();
    signals.finish();

    std::vector<PortResult> results;
    for (const Child& child : children) {
        results.push_back(child.result);
    }
    WriteAll(stderr, FormatUploadTable(results));
    int status = WorstStatus(results);
    if (const int signal = signals.received(); signal != 0) {
        status = std::max(status, StopSignals::exitStatusFor(signal));
    }
    const std::pair<const QueuedOutput*, std::string> outputs[] = {
        {&traceOutput, "the trace could not be written to " + job.output.traceFile},
        {&standardOutput, job.output.json
                              ? "the JSON events could not be written to standard output"
                              : "the trace could not be written to standard output"}};
    for (const auto& [output, what] : outputs) {
        if (const std::string why = output->lost(); !why.empty()) {
            WriteAll(stderr, platform::Prefixed(what + ": " + why) + "\n");
            status = std::max(status, kExitFailure);
        }
    }
    return status;
}

} // namespace cli
