#include "e2e/ChildProcess.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <regex>

extern char** environ;

namespace e2e {

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes the held descriptor before taking the new one. Without an argument it leaves -1,
    // which poll() ignores and read() refuses with EBADF.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// A pseudo-terminal: the master to read from, the slave's path for the child to open.
bool MakeTerminal(Fd& master, std::string& slavePath) {
    master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
        return false;
    }
    const char* name = ::ptsname(master.get());
    if (name == nullptr) {
        return false;
    }
    slavePath = name;
    // A terminal of a known size: one without a width gets plain lines, not the bar.
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    return ::ioctl(master.get(), TIOCSWINSZ, &size) == 0;
}

bool MakePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    // Close-on-exec keeps the original descriptors out of the child; the copies that dup2 makes at
    // 1 and 2 do not carry the flag and survive.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// Appends what is readable now; false once the other end is closed.
bool Drain(int fd, std::string& into, const std::function<void(std::string_view)>& onData = {}) {
    // Needs a non-blocking descriptor: an empty pipe then ends the loop with EAGAIN, where a
    // blocking read could hold RunChild past its deadline.
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(got));
            if (onData) {
                // The view points into the local buffer and is valid only during the call.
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

} // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout, const ChildOptions& options) {
    ChildResult result;
    Fd outRead, outWrite, errRead, errWrite;
    std::string errTerminal;
    if (!MakePipe(outRead, outWrite)) {
        return result;
    }
    if (options.stderrTerminal ? !MakeTerminal(errRead, errTerminal)
                               : !MakePipe(errRead, errWrite)) {
        return result;
    }
    for (int fd : {outRead.get(), errRead.get()}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.stdoutUnread) {
        ::fcntl(outWrite.get(), F_SETPIPE_SZ, 4096);
    }
    if (options.stdoutMissing) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else if (!options.stdoutPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(), O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    }
    if (options.stderrMissing) {
        posix_spawn_file_actions_addclose(&actions, 2);
    } else if (options.stderrTerminal) {
        posix_spawn_file_actions_addopen(&actions, 2, errTerminal.c_str(), O_RDWR | O_NOCTTY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    }

    std::string path = program;
    std::vector<std::string> words = args;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.pendingSignal != 0) {
        path = "/bin/sh";
        const std::string script =
            "kill -" + std::to_string(options.pendingSignal) + " $$; exec \"$0\" \"$@\"";
        words = {"sh", "-c", script, program};
        words.insert(words.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, options.pendingSignal);
        posix_spawnattr_setsigmask(&attributes, &blocked);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    std::vector<char*> argv;
    for (const std::string& arg : words) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    // Held open here until the child has ended: a master with no slave open reads as hung up,
    // which would end the reading before the child has even opened its end.
    Fd errTerminalHold;
    if (options.stderrTerminal) {
        errTerminalHold.reset(::open(errTerminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    }

    const auto startedAt = std::chrono::steady_clock::now();
    const auto deadline = startedAt + timeout;
    pid_t pid = -1;
    // On a terminal, one that names its type, as a terminal emulator's shell has it.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!options.stderrTerminal || !std::string_view(*variable).starts_with("TERM=")) {
            environment.emplace_back(*variable);
        }
    }
    if (options.stderrTerminal) {
        environment.emplace_back("TERM=xterm-256color");
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const int spawnError =
        ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    outWrite.reset();
    errWrite.reset();
    if (options.stdoutClosed || options.stdoutMissing || !options.stdoutPath.empty()) {
        outRead.reset();
    }
    if (options.stderrMissing) {
        errRead.reset();
    }
    if (spawnError != 0) {
        return result;
    }
    result.started = true;
    if (options.onStart) {
        options.onStart(pid);
    }
    bool signalSent = options.signal == 0;
    const auto signalWhenDue = [&] {
        if (!signalSent && result.out.find(options.signalWhen) != std::string::npos) {
            ::kill(pid, options.signal);
            signalSent = true;
        }
    };
    signalWhenDue();

    // A pidfd turns "the child ended" into one more descriptor to poll, so nothing blocks past
    // the deadline even when the child closes its pipes and keeps running.
    Fd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool outOpen = !options.stdoutClosed && !options.stdoutMissing && options.stdoutPath.empty() &&
                   !options.stdoutUnread;
    bool errOpen = !options.stderrMissing;
    bool ended = exitFd.get() < 0; // without a pidfd, reaping blocks once the pipes close
    // The terminal never reads as closed while this process holds its slave: its end is the
    // child's.
    while (outOpen || (errOpen && !options.stderrTerminal) || !ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        std::array<pollfd, 3> fds{{{outOpen ? outRead.get() : -1, POLLIN, 0},
                                   {errOpen ? errRead.get() : -1, POLLIN, 0},
                                   {ended ? -1 : exitFd.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents != 0) {
            outOpen = Drain(outRead.get(), result.out, options.onOutput);
            signalWhenDue();
        }
        if (fds[1].revents != 0) {
            errOpen = Drain(errRead.get(), result.err, options.onError);
        }
        if (fds[2].revents != 0) {
            ended = true;
        }
    }

    int status = 0;
    while (::wait4(pid, &status, 0, &result.usage) < 0 && errno == EINTR) {
    }
    result.wall = std::chrono::steady_clock::now() - startedAt;
    if (!options.stdoutUnread) {
        Drain(outRead.get(), result.out, options.onOutput);
    }
    Drain(errRead.get(), result.err, options.onError);
    if (WIFEXITED(status) && !result.timedOut) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    if (!options.stderrTerminal) {
        SplitReport(result);
    }
    return result;
}

void SplitReport(ChildResult& result) {
    // Has to match a whole line including its line feed, so an unfinished last line stays in err.
    // Of the upload failures, only the "board confirmed" one moves to the report.
    static const std::regex kReportLine(
        R"(tolvane: ([0-9]+ % \(.*\)|wrote .*|upload failed: the board confirmed .*)\n)");
    std::string kept;
    std::size_t start = 0;
    while (start < result.err.size()) {
        const std::size_t end = result.err.find('\n', start);
        // For "ab\ncd" the first line is taken from 0 to 3 with its line feed; the second finds
        // none and runs to the end at 5.
        const std::size_t next = end == std::string::npos ? result.err.size() : end + 1;
        const std::string line = result.err.substr(start, next - start);
        (std::regex_match(line, kReportLine) ? result.report : kept) += line;
        start = next;
    }
    result.err = std::move(kept);
}

} // namespace e2e
