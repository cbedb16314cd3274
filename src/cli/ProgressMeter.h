#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace cli {

// One line of the meter: bar, percentage, bytes sent, rate and time left.
// progress is on the window's scale (0..1000, values above 1000 show as 1000); bytes sent are
// the share of totalBytes that the progress after its start value (20) stands for; elapsed is
// the time since data began to go out.
std::string FormatProgressLine(float progress, std::uint64_t totalBytes,
                               std::chrono::duration<double> elapsed);

// A progress bar on one terminal line, redrawn by its own thread at a fixed period from a
// progress source, and lines of text printed above it without tearing it.
//
// The thread sleeps on a condition variable between redraws, so stop() wakes it at once.
// Every write goes through the sink under one lock: the bar is erased before a line is printed
// and drawn again at the next tick.
class ProgressMeter {
public:
    using Source = std::function<float()>;
    using Sink = std::function<void(std::string_view)>;
    using Clock = std::chrono::steady_clock;

    // drawBar false: printLine() still works, nothing else is written (output is not a terminal).
    ProgressMeter(Sink sink, bool drawBar, Source source, std::uint64_t totalBytes,
                  std::chrono::milliseconds period = std::chrono::milliseconds(100));
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Starts the drawing thread (nothing happens when the bar is off or it already runs).
    void start();
    // Wakes and joins the drawing thread, then erases the bar. Safe to call twice.
    void stop();
    // Prints text and a line feed, with the bar erased first.
    void printLine(std::string_view text);

private:
    void run();
    void drawLocked();
    void eraseLocked();

    Sink sink_;
    const bool drawBar_;
    Source source_;
    const std::uint64_t totalBytes_;
    const std::chrono::milliseconds period_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool barShown_ = false;
    bool started_ = false;
    Clock::time_point dataStart_ = Clock::now();
    std::thread thread_;
};

} // namespace cli
