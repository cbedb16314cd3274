#include "dovrik-sim/LinePacer.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kBurstsPerSecond = 500;
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

} // namespace

LinePacer::LinePacer(std::uint32_t baud)
    : baud_(baud), burst_(static_cast<std::size_t>(
                       std::max<std::uint64_t>(1, baud / kBitsPerByte / kBurstsPerSecond))) {}

std::size_t LinePacer::allowance(Clock::time_point now, std::size_t max) const {
    if (!paced())
        return max;
    // Also after idle(): the line is busy until it has carried the bytes taken last, however few.
    if (now < next_)
        return 0;
    if (fresh_)
        return std::min(max, burst_);
    // What the line would have carried since the run began, less what it did carry.
    const double due = std::chrono::duration<double>(now - start_).count() * baud_ / kBitsPerByte;
    const std::uint64_t behind =
        due > static_cast<double>(count_) ? static_cast<std::uint64_t>(due) - count_ : 0;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(max, std::max<std::uint64_t>(burst_, behind)));
}

void LinePacer::pass(Clock::time_point now, std::size_t n) {
    if (!paced() || n == 0)
        return;
    if (fresh_) {
        // Not before the line is free: bytes passed early still wait for the ones before them.
        fresh_ = false;
        start_ = std::max(now, next_);
        count_ = 0;
    }
    count_ += n;
    // Computed from the start of the run rather than summed per burst, so rounding never drifts.
    const auto lineTime = std::chrono::nanoseconds(
        static_cast<std::int64_t>(count_ * kBitsPerByte * kNanosPerSecond / baud_));
    next_ = start_ + std::chrono::duration_cast<Clock::duration>(lineTime);
}

} // namespace sim
