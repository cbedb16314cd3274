#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace cli {

// The transfer rate and the time left shown while an upload runs, from samples of the bytes the
// board has taken. Answers confirm whole blocks at once, so raw figures jump: the rate is taken
// over a window of the last few seconds and then smoothed, and the time left counts down with
// the clock and is drawn toward what the rate gives, so it moves steadily. The rate never
// exceeds the line's own (baud / 10 bytes a second for 8N1).
class RateEstimate {
public:
    // How far back the window reaches, and the least span it needs before it gives a rate.
    static constexpr double kWindowSeconds = 3.0;
    static constexpr double kLeastSpanSeconds = 1.0;
    // The count is overdue after this many of its average gaps without a change.
    static constexpr double kOverdueGaps = 1.5;
    // Time constant of the smoothing on top of the window.
    static constexpr double kSmoothingSeconds = 2.0;

    explicit RateEstimate(double lineBytesPerSecond) : lineRate_(lineBytesPerSecond) {}

    // A sample: seconds since any fixed moment (non-decreasing), bytes taken so far of total.
    void add(double seconds, std::uint64_t bytes, std::uint64_t total);
    // Bytes a second; nothing until the window spans kLeastSpanSeconds.
    std::optional<double> bytesPerSecond() const { return rate_; }
    // Seconds until the rest is taken; nothing while there is no rate above 0.
    std::optional<double> secondsLeft() const { return left_; }

private:
    double lineRate_;
    std::deque<std::pair<double, std::uint64_t>> window_;
    std::optional<double> rate_;
    std::optional<double> left_;
    double lastSeconds_ = 0.0;
};

} // namespace cli
