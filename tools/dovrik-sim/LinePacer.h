#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sim {

// Spaces the bytes of one direction of a serial line running at `baud` bit/s, ten bits a byte
// (start, eight data, stop). Bytes pass in small bursts; after a burst the next one is due when the
// line would have carried the burst. A line that has been idle for more than a burst's time starts
// a new schedule, so idle time is never saved up for a later burst. Baud 0 means no pacing.
class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit LinePacer(std::uint32_t baud);

    bool paced() const { return baud_ != 0; }

    // Earliest moment at which more bytes may pass.
    Clock::time_point readyAt() const { return next_; }

    // How many bytes may pass at `now`: 0 before readyAt(), else a burst of at most `max` bytes
    // (about two milliseconds of line time; unlimited when unpaced).
    std::size_t allowance(Clock::time_point now, std::size_t max) const;

    // Records that n bytes passed at `now`.
    void pass(Clock::time_point now, std::size_t n);

private:
    std::uint32_t baud_;
    std::size_t burst_;
    Clock::time_point start_{};
    std::uint64_t count_ = 0;
    Clock::time_point next_{};
};

} // namespace sim
