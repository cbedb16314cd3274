#include "support/SimProcess.h"

#include "support/Eventually.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace {

int openPidFd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::string errnoText(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

int pollFor(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace

SimProcess::SimProcess(const std::vector<std::string>& args,
                       std::chrono::milliseconds startTimeout) {
    const char* binary = std::getenv("DOVRIK_SIM_BIN");
    if (binary == nullptr || *binary == '\0')
        binary = DOVRIK_SIM_DEFAULT_BIN;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dovrik-sim-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = errnoText("mkdtemp", errno);
        return;
    }
    workDir_ = pattern;
    logPath_ = workDir_ + "/sim.log";
    dumpDir_ = workDir_ + "/dump";

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = errnoText("pipe2", errno);
        return;
    }
    std::vector<std::string> all{binary, "--log", logPath_, "--dump", dumpDir_};
    all.insert(all.end(), args.begin(), args.end());
    const bool spawned = spawn(binary, all, pipeFds[1]);
    ::close(pipeFds[1]);
    if (spawned && error_.empty())
        readFirstLine(pipeFds[0], startTimeout);
    // The emulator prints nothing after its first line.
    ::close(pipeFds[0]);
    if (spawned && !started())
        stop();
}

SimProcess::~SimProcess() {
    if (pid_ > 0)
        stop();
    if (pidFd_ >= 0)
        ::close(pidFd_);
    if (!workDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(workDir_, ignored);
    }
}

bool SimProcess::spawn(const std::string& binary, const std::vector<std::string>& args,
                       int stdoutFd) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    // The child starts with no blocked signals and default handlers, whatever the test runner did.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int err = ::posix_spawn(&pid_, binary.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        pid_ = -1;
        error_ = errnoText(("posix_spawn " + binary).c_str(), err);
        return false;
    }
    pidFd_ = openPidFd(pid_);
    if (pidFd_ < 0)
        error_ = errnoText("pidfd_open", errno);
    return true;
}

bool SimProcess::readFirstLine(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || pollFor(fd, left) <= 0) {
            error_ = "dovrik-sim printed no port path in time";
            return false;
        }
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = "dovrik-sim ended before printing its port path";
            return false;
        }
        if (c == '\n')
            break;
        line += c;
    }
    slavePath_ = line;
    return true;
}

std::string SimProcess::log() const {
    std::ifstream in(logPath_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SimProcess::logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<SimEvent> SimProcess::events() const {
    std::vector<SimEvent> events;
    for (std::string& line : logLines()) {
        SimEvent event;
        std::istringstream words(line);
        words >> event.name;
        for (std::string word; words >> word;) {
            const auto eq = word.find('=');
            if (eq != std::string::npos)
                event.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        event.line = std::move(line);
        events.push_back(std::move(event));
    }
    return events;
}

bool SimProcess::waitForLog(const std::string& prefix, std::size_t count,
                            std::chrono::milliseconds timeout) const {
    return Eventually(
        [&] {
            std::size_t found = 0;
            for (const std::string& line : logLines())
                found += line.rfind(prefix, 0) == 0 ? 1 : 0;
            return found >= count;
        },
        timeout, logChanges());
}

bool SimProcess::waitForHostsGone(std::chrono::milliseconds timeout) const {
    std::size_t opens = 0;
    for (const std::string& line : logLines())
        opens += line.rfind("host event=open", 0) == 0 ? 1 : 0;
    return waitForLog("host event=close", opens, timeout);
}

std::vector<unsigned char> SimProcess::readFile(const std::string& relativePath) const {
    std::ifstream in(workDir_ + "/" + relativePath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

std::optional<int> SimProcess::waitExit(std::chrono::milliseconds timeout) {
    if (status_)
        return status_;
    if (pid_ <= 0)
        return std::nullopt;
    // The pid descriptor becomes readable when the process ends, so the wait blocks in poll().
    if (pollFor(pidFd_, timeout) <= 0)
        return std::nullopt;
    reap();
    return status_;
}

int SimProcess::stop() {
    if (status_)
        return *status_;
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    // An emulator that does not end on SIGTERM is a failure of its own; the test must still end.
    if (!waitExit(kStopTimeout)) {
        ::kill(pid_, SIGKILL);
        reap();
    }
    return *status_;
}

void SimProcess::reap() {
    int status = 0;
    pid_t got = 0;
    do {
        got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    status_ = got == pid_ ? status : -1;
    pid_ = -1;
}

} // namespace test_support
