#include "support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>

extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kStopTimeout{10};

void Close(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::string ErrnoText(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

void SetWidth(int master, int columns) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    ::ioctl(master, TIOCSWINSZ, &size);
}

// A pseudo-terminal: the master to read from, the slave's path for the child to open.
bool MakeTerminal(int& master, std::string& slavePath, int columns) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return false;
    }
    const char* name = ::ptsname(master);
    if (name == nullptr) {
        return false;
    }
    slavePath = name;
    // A terminal of a known size: one without a width gets plain lines, not the bar.
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    return ::ioctl(master, TIOCSWINSZ, &size) == 0;
}

bool MakePipe(int& readEnd, int& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

// Appends what is readable now; false once the other end is closed.
bool Drain(int fd, std::string& into, const std::function<void(std::string_view)>& onData) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(got));
            if (onData) {
                onData(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A terminal's master reads EIO once the last slave is closed: the same as the end.
        return got < 0 && errno == EAGAIN;
    }
}

// In the child between fork and exec only async-signal-safe calls: everything is made before.
// A failed exec writes its errno to `failure`, which the exec closes otherwise.
[[noreturn]] void BecomeProgram(const char* path, char* const* argv, char* const* envp,
                                const ChildOptions& options, int inRead, int outWrite, int errWrite,
                                const char* terminal, int failure) {
    if (options.terminalColumns != 0) {
        // A new session whose first terminal opened becomes its controlling terminal.
        const int tty = ::setsid() < 0 ? -1 : ::open(terminal, O_RDWR);
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0 || ::dup2(tty, 0) < 0 ||
            ::dup2(tty, 1) < 0 || ::dup2(tty, 2) < 0) {
            ::_exit(127);
        }
        if (tty > 2) {
            ::close(tty);
        }
    }
    const int in = options.terminalColumns != 0 ? 0
                   : options.stdinPipe          ? inRead
                                                : ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) {
        ::_exit(127);
    }
    if (options.terminalColumns != 0) {
        // All three are the terminal.
    } else if (options.stdoutMissing) {
        ::close(1);
    } else if (!options.stdoutPath.empty()) {
        const int out = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0) {
            ::_exit(127);
        }
    } else if (::dup2(outWrite, 1) < 0) {
        ::_exit(127);
    }
    if (options.terminalColumns != 0) {
        // See above.
    } else if (options.stderrMissing) {
        ::close(2);
    } else if (options.stderrTerminal) {
        const int err = ::open(terminal, O_RDWR | O_NOCTTY);
        if (err < 0 || ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
    } else if (!options.stderrInherited && ::dup2(errWrite, 2) < 0) {
        ::_exit(127);
    }
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
        ::_exit(127);
    }
    if (options.user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(options.user) != 0 ||
                              ::setuid(options.user) != 0)) {
        ::_exit(127);
    }
    // The program starts with default handlers and no blocked signal, whatever the test runner
    // did, but for the one that is to be pending.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        ::sigaction(number, &defaults, nullptr);
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    if (options.pendingSignal != 0) {
        sigaddset(&blocked, options.pendingSignal);
    }
    ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
    if (options.pendingSignal != 0) {
        ::kill(::getpid(), options.pendingSignal);
    }
    ::execve(path, argv, envp);
    const int err = errno;
    [[maybe_unused]] const ssize_t told = ::write(failure, &err, sizeof err);
    ::_exit(127);
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           ChildOptions options)
    : options_(std::move(options)) {
    signalSent_ = options_.signal == 0;
    spawn(program, args);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap();
    }
    for (int* fd : {&outRead_, &errRead_, &inWrite_, &exitFd_, &terminalHold_}) {
        Close(*fd);
    }
}

void ChildProcess::spawn(const std::string& program, const std::vector<std::string>& args) {
    int outWrite = -1;
    int errWrite = -1;
    int inRead = -1;
    std::string terminal;
    const auto closeChildEnds = [&] {
        Close(outWrite);
        Close(errWrite);
        Close(inRead);
    };
    const bool made = options_.terminalColumns != 0
                          ? MakeTerminal(outRead_, terminal, options_.terminalColumns)
                          : MakePipe(outRead_, outWrite) &&
                                (options_.stderrTerminal
                                     ? MakeTerminal(errRead_, terminal, 80)
                                     : options_.stderrInherited || MakePipe(errRead_, errWrite)) &&
                                (!options_.stdinPipe || MakePipe(inRead, inWrite_));
    if (!made) {
        error_ = ErrnoText("pipe", errno);
        closeChildEnds();
        return;
    }
    for (int fd : {outRead_, errRead_}) {
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    if (options_.stdoutUnread) {
        ::fcntl(outWrite, F_SETPIPE_SZ, 4096);
    }
    // Held open here until the child has ended: a master with no slave open reads as hung up,
    // which would end the reading before the child has even opened its end.
    if (options_.stderrTerminal) {
        terminalHold_ = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }

    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& arg : words) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::map<std::string, std::string> overrides = options_.environment;
    // On a terminal, one that names its type, as a terminal emulator's shell has it.
    if (options_.stderrTerminal || options_.terminalColumns != 0) {
        overrides.try_emplace("TERM", "xterm-256color");
    }
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const std::string name(entry.substr(0, entry.find('=')));
        if (!overrides.contains(name) &&
            std::find(options_.unset.begin(), options_.unset.end(), name) == options_.unset.end()) {
            environment.emplace_back(entry);
        }
    }
    for (const auto& [name, value] : overrides) {
        environment.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    int failureRead = -1;
    int failureWrite = -1;
    if (!MakePipe(failureRead, failureWrite)) {
        error_ = ErrnoText("pipe", errno);
        closeChildEnds();
        return;
    }
    startedAt_ = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        BecomeProgram(program.c_str(), argv.data(), envp.data(), options_, inRead, outWrite,
                      errWrite, terminal.c_str(), failureWrite);
    }
    closeChildEnds();
    Close(failureWrite);
    if (pid < 0) {
        error_ = ErrnoText("fork", errno);
        Close(failureRead);
        return;
    }
    pid_ = pid;
    // The pipe ends at the exec; an errno on it means the program could not be started.
    int execError = 0;
    ssize_t told = 0;
    do {
        told = ::read(failureRead, &execError, sizeof execError);
    } while (told < 0 && errno == EINTR);
    Close(failureRead);
    if (told == sizeof execError) {
        error_ = ErrnoText(("exec " + program).c_str(), execError);
        reap();
        result_.exitCode = -1;
        return;
    }
    result_.started = true;
    if (options_.stdoutClosed || options_.stdoutMissing || !options_.stdoutPath.empty()) {
        Close(outRead_);
    }
    if (options_.stderrMissing) {
        Close(errRead_);
    }
    outOpen_ = outRead_ >= 0 && !options_.stdoutUnread;
    errOpen_ = errRead_ >= 0;
    // A pidfd turns "the child ended" into one more descriptor to poll, so nothing blocks past
    // a deadline even when the child closes its pipes and keeps running.
    exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    ended_ = exitFd_ < 0; // without a pidfd, reaping blocks once the pipes close
    if (options_.onStart) {
        options_.onStart(pid_);
    }
    signalWhenDue();
}

void ChildProcess::signalWhenDue() {
    if (!signalSent_ && pid_ > 0 && result_.out.find(options_.signalWhen) != std::string::npos) {
        ::kill(pid_, options_.signal);
        signalSent_ = true;
    }
}

bool ChildProcess::pump(Clock::time_point deadline, const std::function<bool()>& until) {
    // The terminal never reads as closed while this process holds its slave: its end is the
    // child's.
    for (;;) {
        if (until && until()) {
            return true;
        }
        // A terminal on standard error counts only for a condition: it ends with the program.
        if (!outOpen_ && !(errOpen_ && (until || !options_.stderrTerminal)) && ended_) {
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        std::array<pollfd, 3> fds{{{outOpen_ ? outRead_ : -1, POLLIN, 0},
                                   {errOpen_ ? errRead_ : -1, POLLIN, 0},
                                   {ended_ ? -1 : exitFd_, POLLIN, 0}}};
        const int ready =
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (fds[0].revents != 0) {
            outOpen_ = Drain(outRead_, result_.out, options_.onOutput);
            signalWhenDue();
        }
        if (fds[1].revents != 0) {
            errOpen_ = Drain(errRead_, result_.err, options_.onError);
        }
        if (fds[2].revents != 0) {
            ended_ = true;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            return until && until();
        }
    }
}

bool ChildProcess::writeInput(std::string_view text) {
    while (!text.empty() && inWrite_ >= 0) {
        const ssize_t n = ::write(inWrite_, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return text.empty();
}

void ChildProcess::closeInput() {
    Close(inWrite_);
}

bool ChildProcess::signal(int number) {
    return pid_ > 0 && ::kill(pid_, number) == 0;
}

void ChildProcess::resizeTerminal(int columns) {
    if (options_.terminalColumns != 0 && outRead_ >= 0) {
        SetWidth(outRead_, columns);
    }
}

const std::string& ChildProcess::out() {
    pump(Clock::now(), {});
    return result_.out;
}

const std::string& ChildProcess::err() {
    pump(Clock::now(), {});
    return result_.err;
}

bool ChildProcess::waitForOutput(
    const std::function<bool(const std::string&, const std::string&)>& condition,
    std::chrono::milliseconds timeout) {
    return pump(Clock::now() + timeout, [&] { return condition(result_.out, result_.err); });
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    if (pid_ > 0) {
        pump(Clock::now() + timeout, [this] { return ended_; });
        if (ended_) {
            reap();
        }
    }
    return status_;
}

int ChildProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // A program that does not end on SIGTERM is a failure of its own; the test must still end.
        if (!waitExit(kStopTimeout)) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }
    return status_.value_or(-1);
}

ChildResult ChildProcess::finish(std::chrono::milliseconds timeout) {
    if (pid_ > 0) {
        const auto deadline = Clock::now() + timeout;
        pump(deadline, {});
        if (!ended_ || outOpen_ || (errOpen_ && !options_.stderrTerminal)) {
            if (Clock::now() >= deadline) {
                result_.timedOut = true;
                ::kill(pid_, SIGKILL);
            }
        }
        reap();
    }
    return result_;
}

void ChildProcess::reap() {
    if (pid_ <= 0) {
        return;
    }
    int status = 0;
    pid_t got = 0;
    do {
        got = ::wait4(pid_, &status, 0, &result_.usage);
    } while (got < 0 && errno == EINTR);
    result_.wall = Clock::now() - startedAt_;
    pid_ = -1;
    status_ = got > 0 ? status : -1;
    ended_ = true;
    if (outRead_ >= 0 && !options_.stdoutUnread) {
        Drain(outRead_, result_.out, options_.onOutput);
    }
    if (errRead_ >= 0) {
        Drain(errRead_, result_.err, options_.onError);
    }
    outOpen_ = errOpen_ = false;
    if (got > 0 && WIFEXITED(status) && !result_.timedOut) {
        result_.exitCode = WEXITSTATUS(status);
    } else if (got > 0 && WIFSIGNALED(status)) {
        result_.signal = WTERMSIG(status);
    }
    if (options_.splitReport && !options_.stderrTerminal) {
        SplitReport(result_);
    }
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout, const ChildOptions& options) {
    ChildProcess child(program, args, options);
    return child.finish(timeout);
}

void SplitReport(ChildResult& result) {
    static const std::regex kReportLine(
        R"(tolvane: ([0-9]+ % \(.*\)|wrote .*|upload failed: the board confirmed .*)\n)");
    std::string kept;
    std::size_t start = 0;
    while (start < result.err.size()) {
        const std::size_t end = result.err.find('\n', start);
        const std::size_t next = end == std::string::npos ? result.err.size() : end + 1;
        const std::string line = result.err.substr(start, next - start);
        (std::regex_match(line, kReportLine) ? result.report : kept) += line;
        start = next;
    }
    result.err = std::move(kept);
}

} // namespace test_support
