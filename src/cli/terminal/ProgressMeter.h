#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/terminal/ProgressTicker.h"

namespace cli {

// What the meter shows of a running upload.
struct ProgressFigures {
    std::uint64_t confirmed = 0; // payload bytes the board has taken
    std::uint64_t total = 0;     // payload bytes of the upload
    std::optional<double> bytesPerSecond;
    std::optional<double> secondsLeft;
    // The upload has written its first byte; before, its total is not known and nothing is drawn.
    bool begun = true;
};

// Whole per cent of the payload taken (100 for an empty payload).
int PercentTaken(const ProgressFigures& figures);

// The bar's line: bar, percentage, bytes taken of the total, rate and time left, cut to at most
// columns characters (0: not cut).
std::string FormatProgressLine(const ProgressFigures& figures, int columns = 0);

// A progress line for a log: "tolvane: 40 % (40,006 of 100,014 bytes, 10.5 KiB/s, 0:06 left)".
std::string FormatProgressReport(const ProgressFigures& figures);

// The upload's progress on standard error, drawn by its own thread at a fixed period from a
// source of figures, with lines of text (message boxes, the trace when it shares the terminal)
// printed without tearing it.
//
// Bar: one line, erased before any other text goes out under the meter's lock and drawn again
// at the next tick; it never wraps (it is cut to the terminal's width, asked at every draw), and
// the cursor waits at its start, where one erase takes all of it even after the terminal has
// narrowed and rewrapped it, so nothing of it stays on the screen or in the scrollback. PaddedBar:
// the same on a terminal that takes no escape codes (an old Windows console): a shorter line is
// padded with spaces over the longer one before it, and the bar is erased by writing spaces over
// it. Lines: a plain report line each time the share taken passes another 10 %, the last one before
// any line printed after it and at stop(). Its ticks come from a ProgressTicker, which stop() wakes
// at once.
class ProgressMeter {
public:
    enum class Mode { Off, Bar, PaddedBar, Lines };
    using Source = std::function<ProgressFigures()>;
    using Sink = std::function<void(std::string_view)>;
    using Columns = std::function<int()>;

    static constexpr int kLineStepPercent = 10;

    // sink: standard error. columns: the terminal's width (0 when unknown), asked at each draw.
    ProgressMeter(Sink sink, Mode mode, Source source, Columns columns = {},
                  std::chrono::milliseconds period = std::chrono::milliseconds(100));
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Starts the thread (nothing happens when the mode is Off or it already runs).
    void start();
    // Wakes and joins the thread, then erases the bar. Safe to call twice.
    void stop();
    // Prints text and a line feed to the sink, with the bar erased first.
    void printLine(std::string_view text);
    // Writes text through another sink on the same terminal (the trace on standard output),
    // with the bar erased first. Until that output ends a line the bar is not drawn, so it is
    // never put onto the end of an unfinished line.
    void printThrough(const Sink& other, std::string_view text);

private:
    void tickLocked();
    // Lines: the step the figures have reached now, if not yet reported.
    void catchUpLocked();
    void reportLocked(const ProgressFigures& figures);
    void eraseLocked();

    Sink sink_;
    const Mode mode_;
    Source source_;
    Columns columns_;

    std::mutex mutex_;
    bool barShown_ = false;
    std::size_t shownWidth_ = 0; // of the bar drawn last
    bool started_ = false;
    bool otherAtLineStart_ = true;
    int reportedStep_ = 0;
    // Last: its thread ends before the state it draws from goes.
    ProgressTicker ticker_;
};

} // namespace cli
