#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sim {

// Spaces the bytes of one direction of a serial line running at `baud` bit/s, ten bits a byte
// (start, eight data, stop). Bytes pass in small bursts on a schedule counted from the first byte
// of a run: a burst taken late is followed by the bytes the line would have carried meanwhile, so a
// late wake-up never lowers the rate. When the line runs dry (idle()), the next byte starts a new
// run once the line has carried the bytes before it, so idle time is never saved up for a later
// burst and a writer of a few bytes at a time gets no more than the line rate. Baud 0 means no
// pacing.
class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit LinePacer(std::uint32_t baud);

    bool paced() const { return baud_ != 0; }

    // Earliest moment at which more bytes may pass.
    Clock::time_point readyAt() const { return next_; }

    // How many bytes may pass at `now`: 0 before readyAt() (idle or not), else at most `max`: a
    // burst (about two milliseconds of line time), or what the run is behind its schedule if that
    // is more (unlimited when unpaced).
    std::size_t allowance(Clock::time_point now, std::size_t max) const;

    // Records that n bytes passed at `now`.
    void pass(Clock::time_point now, std::size_t n);

    // The line has nothing more to carry for now: the next bytes start a new run.
    void idle() { fresh_ = true; }

private:
    std::uint32_t baud_;
    std::size_t burst_;
    bool fresh_ = true;
    Clock::time_point start_{};
    std::uint64_t count_ = 0;
    Clock::time_point next_{};
};

} // namespace sim
