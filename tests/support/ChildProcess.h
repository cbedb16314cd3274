#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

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
    // Standard input is a pipe that the test writes (ChildProcess::writeInput) instead of
    // /dev/null.
    bool stdinPipe = false;
    // Standard error is a pseudo-terminal instead of a pipe, so the program sees a terminal
    // there (isatty), of 80 x 24 and with TERM=xterm-256color unless `environment` names another.
    // What it writes comes back with the terminal's output processing (line feeds as CR LF).
    bool stderrTerminal = false;
    // When not 0, the program runs on a new pseudo-terminal of this many columns and 24 rows as
    // its controlling terminal, with standard input, output and error all on it, as in an
    // interactive shell, and TERM=xterm-256color unless `environment` names another; the
    // output collected is what the terminal received, after its output processing.
    int terminalColumns = 0;
    // Standard error is this process's own (a helper that runs beside the test and whose
    // complaints belong in the test's log); nothing is collected.
    bool stderrInherited = false;
    // Standard output is a pipe whose reading end is already closed: every write to it fails.
    bool stdoutClosed = false;
    // Standard output is this file, opened to write (made if missing, emptied), instead of a pipe
    // (e.g. /dev/full or /dev/null); nothing is collected.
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
    // the program was starting.
    int pendingSignal = 0;
    // Called with the child's process id once it runs, e.g. to signal it from onOutput.
    std::function<void(pid_t)> onStart;
    // Variables set for the program over this process's environment.
    std::map<std::string, std::string> environment;
    // Variables of this process's environment that the program does not get.
    std::vector<std::string> unset;
    // The folder the program starts in; this process's own when empty.
    std::filesystem::path workingDirectory;
    // When not 0 (this process being root), the user and group the program runs as.
    uid_t user = 0;
    // Moves tolvane's report lines out of a piped standard error (see ChildResult::report).
    bool splitReport = true;
};

// Moves the report lines of err (see ChildResult::report) to report.
void SplitReport(ChildResult& result);

// One program started for a test: program with args (args[0] is the program name seen by it),
// standard input from /dev/null, standard output and error captured (see ChildOptions). What it
// writes is collected on the caller's thread, in whichever call waits: every wait blocks in
// poll() on its pipes and on a pid descriptor, so it wakes when the program writes or ends. A
// program still running when the object goes is killed with SIGKILL and reaped.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return result_.started; }
    // Why the start failed; empty after a good start.
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

    // Writes all of text to the program's standard input (ChildOptions::stdinPipe); false when
    // it cannot. Blocks while the pipe is full.
    bool writeInput(std::string_view text);
    // Closes standard input: the program reads its end.
    void closeInput();
    // Sends a signal unless the program has been reaped.
    bool signal(int number);
    // Gives the controlling terminal (ChildOptions::terminalColumns) another width; the program
    // gets SIGWINCH.
    void resizeTerminal(int columns);

    // What the program wrote so far.
    const std::string& out();
    const std::string& err();
    // Collects output until condition(out, err) holds for what came so far, or the deadline;
    // true when it held.
    bool waitForOutput(const std::function<bool(const std::string&, const std::string&)>& condition,
                       std::chrono::milliseconds timeout);
    // Waits up to `timeout` for the program to end by itself, collecting its output. Returns its
    // wait status (as from waitpid: use WIFEXITED / WEXITSTATUS), or nullopt while it runs.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // Sends SIGTERM unless the program has ended, waits up to 10 s (then SIGKILL), reaps it and
    // returns its wait status.
    int stop();
    // Waits for the end of the program and of its output; one still running at the deadline is
    // killed with SIGKILL. The run as it ended.
    ChildResult finish(std::chrono::milliseconds timeout);

private:
    void spawn(const std::string& program, const std::vector<std::string>& args);
    // Collects output until `until` holds, everything has ended, or the deadline.
    bool pump(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& until);
    void signalWhenDue();
    void reap();

    ChildOptions options_;
    pid_t pid_ = -1;
    int outRead_ = -1;
    int errRead_ = -1;
    int inWrite_ = -1;
    int exitFd_ = -1;
    int terminalHold_ = -1;
    bool outOpen_ = false;
    bool errOpen_ = false;
    bool ended_ = false;
    bool signalSent_ = true;
    std::optional<int> status_;
    std::string error_;
    std::chrono::steady_clock::time_point startedAt_;
    ChildResult result_;
};

// Runs a program to its end (see ChildProcess); one still going at the deadline is killed with
// SIGKILL; the call itself never blocks past the deadline by more than the reaping.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout, const ChildOptions& options = {});

} // namespace test_support
