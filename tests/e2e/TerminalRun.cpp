#include "e2e/TerminalRun.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace e2e {

namespace {

void SetWidth(int master, int columns) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    ::ioctl(master, TIOCSWINSZ, &size);
}

// Draws of a bar ("[#", "[-") or of the figures alone (" "), not the trace's lines.
std::size_t CountDraws(const std::string& output) {
    constexpr std::string_view kErase = "\r\x1b[J";
    std::size_t draws = 0;
    for (std::size_t at = output.find(kErase); at != std::string::npos;
         at = output.find(kErase, at + 1)) {
        const std::string_view next = std::string_view(output).substr(at + kErase.size(), 2);
        if (next == "[#" || next == "[-" || next.starts_with(' ')) {
            ++draws;
        }
    }
    return draws;
}

} // namespace

TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const TerminalOptions& options, std::chrono::milliseconds timeout) {
    TerminalRun run;
    const int columns = options.columns;
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        return run;
    }
    if (pid == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        for (const auto& [name, value] : options.environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::size_t nextResize = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            run.output.append(buffer, static_cast<std::size_t>(n));
            if (nextResize < options.resizes.size() &&
                CountDraws(run.output) >= options.resizes[nextResize].afterDraws) {
                SetWidth(master, options.resizes[nextResize].columns);
                run.resizes.push_back({run.output.size(), options.resizes[nextResize].columns});
                ++nextResize;
            }
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            break; // EIO: every descriptor of the terminal's other side is closed
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(master);
    if (WIFEXITED(status) && std::chrono::steady_clock::now() < deadline) {
        run.exited = true;
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

TerminalScreen RenderTerminal(const std::string& output, int columns,
                              const std::vector<AppliedResize>& resizes) {
    TerminalScreen screen;
    screen.lines.emplace_back();
    auto width = static_cast<std::size_t>(columns);
    std::size_t nextResize = 0;
    std::size_t column = 0;     // in the (unwrapped) line
    bool pendingWrap = false;   // the last column of a row was written: the cursor stays there
    for (std::size_t i = 0; i < output.size(); ++i) {
        while (nextResize < resizes.size() && resizes[nextResize].atByte <= i) {
            // Rewrapped: the cursor keeps its place in the line's text.
            width = static_cast<std::size_t>(resizes[nextResize++].columns);
            pendingWrap = false;
        }
        const char c = output[i];
        std::string& line = screen.lines.back();
        // The row the cursor is on.
        const std::size_t rowStart =
            pendingWrap ? column - width : column / width * width;
        if (c == '\r') {
            column = rowStart;
            pendingWrap = false;
        } else if (c == '\n') {
            screen.lines.emplace_back();
            column = 0; // the terminal's output processing sends CR LF
            pendingWrap = false;
        } else if (c == '\x1b') {
            if (output.compare(i, 3, "\x1b[K") == 0) {
                const std::size_t rowEnd = rowStart + width;
                if (rowEnd >= line.size()) {
                    line.resize(std::min(line.size(), column));
                } else {
                    std::fill(line.begin() + static_cast<std::ptrdiff_t>(std::min(column, line.size())),
                              line.begin() + static_cast<std::ptrdiff_t>(rowEnd), ' ');
                }
            } else if (output.compare(i, 3, "\x1b[J") == 0) {
                line.resize(std::min(line.size(), column)); // nothing lies below the cursor's line
            } else {
                screen.error = "unexpected escape sequence at byte " + std::to_string(i);
                return screen;
            }
            i += 2;
        } else {
            if (line.size() < column + 1) {
                line.resize(column + 1, ' ');
            }
            line[column++] = c;
            pendingWrap = column % width == 0;
        }
    }
    return screen;
}

} // namespace e2e
