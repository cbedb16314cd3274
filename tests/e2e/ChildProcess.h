#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// How one run of a program ended, with everything it wrote and what it cost.
struct ChildResult {
    bool started = false;  // the program could be started
    bool timedOut = false; // it ran past its deadline and was killed
    int exitCode = -1;     // its exit status when it exited by itself
    int signal = 0;        // the signal that ended it, if one did
    std::string out;       // standard output
    std::string err;       // standard error, without the report lines
    // The upload's progress and summary lines ("tolvane: 40 % (...", "tolvane: wrote ...",
    // "tolvane: upload failed: ..."), taken out of a piped standard error: their figures vary
    // from run to run, and the tests that pin the rest of it stay exact.
    std::string report;
    std::chrono::steady_clock::duration wall{}; // from start to reaped
    rusage usage{};                             // its own CPU time and peak memory (wait4)

    bool exited() const { return started && !timedOut && signal == 0; }
};

struct ChildOptions {
    // Standard error is a pseudo-terminal instead of a pipe, so the program sees a terminal
    // there (isatty). What it writes comes back with the terminal's output processing (line
    // feeds as CR LF).
    bool stderrTerminal = false;
    // Standard output is a pipe whose reading end is already closed: every write to it fails.
    bool stdoutClosed = false;
    // Standard output is this file, opened to write, instead of a pipe (e.g. /dev/full); nothing
    // is collected.
    std::string stdoutPath;
    // Standard output is a pipe of one page that nobody reads: once it is full, every write to
    // it waits for ever.
    bool stdoutUnread = false;
    // Called with each piece of standard output as it arrives (it is collected all the same).
    std::function<void(std::string_view)> onOutput;
    // The same for standard error, when it is a pipe.
    std::function<void(std::string_view)> onError;
    // Descriptor 1 or 2 is not open at all when the program starts (nothing is collected).
    bool stdoutMissing = false;
    bool stderrMissing = false;
    // Sent to the program once its standard output contains signalWhen (an empty text: as soon
    // as it runs).
    int signal = 0;
    std::string signalWhen;
    // The program starts with this signal blocked and already pending, as if it had come while
    // the program was starting: /bin/sh, started with the signal blocked, sends it to itself
    // and then becomes the program.
    int pendingSignal = 0;
    // Called with the child's process id once it runs, e.g. to signal it from onOutput.
    std::function<void(pid_t)> onStart;
};

// Moves the report lines of err (see ChildResult::report) to report.
void SplitReport(ChildResult& result);

// Runs program with args (args[0] is the program name seen by it), standard input from
// /dev/null, standard output and error captured. A run still going at the deadline is killed
// with SIGKILL; the call itself never blocks past the deadline by more than the reaping.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout, const ChildOptions& options = {});

} // namespace e2e
