#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace cli {

// The transfer rate shown while an upload runs, from samples of the bytes the board has taken.
// Answers confirm whole blocks at once, so the raw rate jumps; the rate is taken over a window
// of the last few seconds and then smoothed, so the time left moves steadily. It never exceeds
// the line's own rate (baud / 10 bytes a second for 8N1).
class RateEstimate {
public:
    // How far back the window reaches, and the least span it needs before it gives a rate.
    static constexpr double kWindowSeconds = 3.0;
    static constexpr double kLeastSpanSeconds = 1.0;
    // Time constant of the smoothing on top of the window.
    static constexpr double kSmoothingSeconds = 2.0;

    explicit RateEstimate(double lineBytesPerSecond) : lineRate_(lineBytesPerSecond) {}

    // A sample: seconds since any fixed moment (non-decreasing), bytes taken so far.
    void add(double seconds, std::uint64_t bytes);
    // Bytes a second; nothing until the window spans kLeastSpanSeconds.
    std::optional<double> bytesPerSecond() const { return rate_; }
    // Seconds until remaining bytes are taken at the current rate.
    std::optional<double> secondsLeft(std::uint64_t remaining) const;

private:
    double lineRate_;
    std::deque<std::pair<double, std::uint64_t>> window_;
    std::optional<double> rate_;
    double lastSeconds_ = 0.0;
};

} // namespace cli
