#include "e2e/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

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
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// Appends what is readable now; false once the other end is closed.
bool Drain(int fd, std::string& into) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && errno == EAGAIN;
    }
}

} // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout) {
    ChildResult result;
    Fd outRead, outWrite, errRead, errWrite;
    if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
        return result;
    }
    for (int fd : {outRead.get(), errRead.get()}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);

    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    const auto startedAt = std::chrono::steady_clock::now();
    const auto deadline = startedAt + timeout;
    pid_t pid = -1;
    const int spawnError =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    outWrite.reset();
    errWrite.reset();
    if (spawnError != 0) {
        return result;
    }
    result.started = true;

    // A pidfd turns "the child ended" into one more descriptor to poll, so nothing blocks past
    // the deadline even when the child closes its pipes and keeps running.
    Fd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool outOpen = true;
    bool errOpen = true;
    bool ended = exitFd.get() < 0; // without a pidfd, reaping blocks once the pipes close
    while (outOpen || errOpen || !ended) {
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
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 &&
            errno != EINTR) {
            break;
        }
        if (fds[0].revents != 0) {
            outOpen = Drain(outRead.get(), result.out);
        }
        if (fds[1].revents != 0) {
            errOpen = Drain(errRead.get(), result.err);
        }
        if (fds[2].revents != 0) {
            ended = true;
        }
    }

    int status = 0;
    while (::wait4(pid, &status, 0, &result.usage) < 0 && errno == EINTR) {
    }
    result.wall = std::chrono::steady_clock::now() - startedAt;
    Drain(outRead.get(), result.out);
    Drain(errRead.get(), result.err);
    if (WIFEXITED(status) && !result.timedOut) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace e2e
