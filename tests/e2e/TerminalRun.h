#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

// What a program wrote to its terminal, and how it ended.
struct TerminalRun {
    bool exited = false; // it ended by itself before the deadline
    int exitCode = -1;
    std::string output; // every byte the terminal received, after its output processing
};

// Runs program with args on a new pseudo-terminal of columns x 24 as its controlling terminal,
// with standard output and standard error both on it, as in an interactive shell. Killed after
// timeout.
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          int columns, std::chrono::milliseconds timeout);

// The lines a terminal shows after output (its scrollback and screen), for the controls a
// progress bar uses: carriage return, line feed and erase to the end of the line (ESC [ K).
// Lines are not wrapped (each byte is one column). error names anything else it met.
struct TerminalScreen {
    std::vector<std::string> lines;
    std::string error;
};
TerminalScreen RenderTerminal(const std::string& output);

} // namespace e2e
