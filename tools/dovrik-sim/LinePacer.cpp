#include "dovrik-sim/LinePacer.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kBurstsPerSecond = 500;
constexpr auto kIdleAfter = std::chrono::milliseconds(2);

} // namespace

LinePacer::LinePacer(std::uint32_t baud)
    : baud_(baud), burst_(static_cast<std::size_t>(std::max<std::uint64_t>(1, baud / kBitsPerByte / kBurstsPerSecond))) {}

std::size_t LinePacer::allowance(Clock::time_point now, std::size_t max) const {
    if (!paced()) return max;
    if (now < next_) return 0;
    return std::min(max, burst_);
}

void LinePacer::pass(Clock::time_point now, std::size_t n) {
    if (!paced() || n == 0) return;
    // Waking a little late keeps the schedule; a line that has been quiet for longer starts afresh.
    if (now > next_ + kIdleAfter) {
        start_ = now;
        count_ = 0;
    }
    count_ += n;
    // Computed from the start of the run rather than summed per burst, so rounding never drifts.
    const auto lineTime = std::chrono::nanoseconds(
        static_cast<std::int64_t>(count_ * kBitsPerByte * 1'000'000'000ULL / baud_));
    next_ = start_ + std::chrono::duration_cast<Clock::duration>(lineTime);
}

} // namespace sim
