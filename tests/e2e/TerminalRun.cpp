/*
 * Runs a program on a pseudo-terminal and, separately, works out what a terminal would show for a
 * given output. RunOnTerminal gathers raw bytes from the master side until the other side closes
 * or the deadline is found to have passed, then reaps the child. RenderTerminal replays such bytes
 * on a list of lines with one cursor column, so a test can check the final picture instead of the
 * control codes.
 */
#include "e2e/TerminalRun.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace e2e {

TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          int columns, std::chrono::milliseconds timeout) {
    TerminalRun run;
    std::vector<char*> argv;
    // args supplies argv[0] too: program is only the path to execute and is not added here.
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
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // One deadline covers the whole run: with a timeout of 5000 ms and 1200 ms gone, the next poll
    // gets 3800.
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
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            break; // EIO: every descriptor of the terminal's other side is closed
        }
    }
    int status = 0;
    // The master stays open until the child is reaped; closing it earlier would hang up the
    // terminal and could end the child with SIGHUP.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(master);
    // A child that was killed, or was reaped only after the deadline, keeps exited false and
    // exitCode -1.
    if (WIFEXITED(status) && std::chrono::steady_clock::now() < deadline) {
        run.exited = true;
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

TerminalScreen RenderTerminal(const std::string& output) {
    TerminalScreen screen;
    screen.lines.emplace_back();
    std::size_t column = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        std::string& line = screen.lines.back();
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            // Output ending in a line feed leaves an empty last line: "a\r\nb\r\n" gives "a", "b"
            // and "".
            screen.lines.emplace_back();
            column = 0; // the terminal's output processing sends CR LF
        } else if (c == '\x1b') {
            // A sequence cut off by the end of output compares unequal too and is reported as an
            // error.
            if (output.compare(i, 3, "\x1b[K") != 0) {
                screen.error = "unexpected escape sequence at byte " + std::to_string(i);
                return screen;
            }
            line.resize(std::min(line.size(), column));
            i += 2;
        } else {
            // The column never passes the line's end, so this adds at most one cell. Otherwise the
            // old character is overwritten: "100%\r20%" shows "20%%", while an erase after the
            // carriage return leaves "20%".
            if (line.size() < column + 1) {
                line.resize(column + 1, ' ');
            }
            line[column++] = c;
        }
    }
    return screen;
}

} // namespace e2e
