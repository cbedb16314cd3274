/*
 * Drives a program on a terminal whose width can change part way, then works out what that
 * terminal shows. The run counts the bar's redraws as output arrives, resizes once enough have
 * come and notes the byte offset of each change. The renderer replays the bytes, switching width
 * at those offsets, to rebuild the lines of text.
 */
#include "e2e/TerminalRun.h"

#include <algorithm>
#include <string_view>

#include "support/ChildProcess.h"

namespace e2e {

namespace {

// Draws of a bar ("[#", "[-") or of the figures alone (" "), not the trace's lines.
std::size_t CountDraws(const std::string& output) {
    constexpr std::string_view kErase = "\r\x1b[J";
    std::size_t draws = 0;
    for (std::size_t at = output.find(kErase); at != std::string::npos;
         at = output.find(kErase, at + 1)) {
        // Empty when the output ends right after the erase: such a draw is counted once its first
        // characters have arrived.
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
    test_support::ChildOptions terminal;
    terminal.terminalColumns = options.columns;
    for (const auto& [name, value] : options.environment) {
        terminal.environment[name] = value;
    }
    terminal.splitReport = false;
    std::size_t nextResize = 0;
    test_support::ChildProcess* child = nullptr; // set before any output is read
    terminal.onOutput = [&](std::string_view piece) {
        run.output.append(piece);
        // The whole output is counted anew, so an erase split between two pieces is still found. A
        // piece applies at most one resize; another that is already due waits for the next piece.
        if (nextResize < options.resizes.size() &&
            CountDraws(run.output) >= options.resizes[nextResize].afterDraws) {
            child->resizeTerminal(options.resizes[nextResize].columns);
            run.resizes.push_back({run.output.size(), options.resizes[nextResize].columns});
            ++nextResize;
        }
    };
    test_support::ChildProcess process(program, args, terminal);
    child = &process;
    const test_support::ChildResult result = process.finish(timeout);
    if (result.exited() && result.exitCode >= 0) {
        run.exited = true;
        run.exitCode = result.exitCode;
    }
    return run;
}

TerminalScreen RenderTerminal(const std::string& output, int columns,
                              const std::vector<AppliedResize>& resizes) {
    TerminalScreen screen;
    screen.lines.emplace_back();
    auto width = static_cast<std::size_t>(columns);
    std::size_t nextResize = 0;
    std::size_t column = 0;   // in the (unwrapped) line
    bool pendingWrap = false; // the last column of a row was written: the cursor stays there
    for (std::size_t i = 0; i < output.size(); ++i) {
        // A resize holds from the byte at atByte on: with 120, bytes 0 to 119 keep the old width.
        // The list must be in ascending order.
        while (nextResize < resizes.size() && resizes[nextResize].atByte <= i) {
            // Rewrapped: the cursor keeps its place in the line's text.
            width = static_cast<std::size_t>(resizes[nextResize++].columns);
            pendingWrap = false;
        }
        const char c = output[i];
        std::string& line = screen.lines.back();
        // The row the cursor is on.
        const std::size_t rowStart = pendingWrap ? column - width : column / width * width;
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
                    // Later rows follow, so blanks keep them in place: at width 40, with 70
                    // columns of text and the cursor at 0, columns 0 to 39 are blanked and 40 to
                    // 69 stay.
                    std::fill(line.begin() +
                                  static_cast<std::ptrdiff_t>(std::min(column, line.size())),
                              line.begin() + static_cast<std::ptrdiff_t>(rowEnd), ' ');
                }
            } else if (output.compare(i, 3, "\x1b[J") == 0) {
                line.resize(std::min(line.size(), column)); // nothing lies below the cursor's line
            } else {
                // A sequence cut off by the end of the output lands here too; the lines rendered
                // so far are still returned.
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
