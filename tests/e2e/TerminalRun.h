#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// A change of the terminal's width while the program runs.
struct TerminalResize {
    std::size_t afterDraws = 0; // once the program has drawn the bar this many times
    int columns = 0;
};

struct TerminalOptions {
    int columns = 80;
    // Set in the program's environment (TERM=xterm-256color unless given here).
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<TerminalResize> resizes;
};

// Where in the output the terminal's width changed.
struct AppliedResize {
    std::size_t atByte = 0; // the bytes before it were shown at the width before
    int columns = 0;
};

// What a program wrote to its terminal, and how it ended.
struct TerminalRun {
    bool exited = false; // it ended by itself before the deadline
    int exitCode = -1;
    std::string output; // every byte the terminal received, after its output processing
    std::vector<AppliedResize> resizes;
};

// Runs program with args on a new pseudo-terminal of options.columns x 24 as its controlling
// terminal, with standard output and standard error both on it, as in an interactive shell; its
// width changes as options.resizes say (the program gets SIGWINCH). Killed after timeout.
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const TerminalOptions& options, std::chrono::milliseconds timeout);

// The lines a terminal shows after output (its scrollback and screen), for the controls a
// progress bar uses: carriage return, line feed, erase to the end of the line (ESC [ K) and to
// the end of the screen (ESC [ J). The terminal rewraps its lines when its width changes, as
// tmux, VTE and most terminals of today do: a carriage return goes to the start of the row the
// cursor is on, and ESC [ K erases only that row, so a line wider than the new width that is
// redrawn so leaves its first rows behind (as blanks where ESC [ K erased a row in its middle).
// Lines are given unwrapped (each byte is one column). error names anything else it met.
struct TerminalScreen {
    std::vector<std::string> lines;
    std::string error;
};
TerminalScreen RenderTerminal(const std::string& output, int columns = 80,
                              const std::vector<AppliedResize>& resizes = {});

} // namespace e2e
