#include "cli/upload/RateEstimate.h"

#include <algorithm>
#include <cmath>

namespace cli {

void RateEstimate::add(double seconds, std::uint64_t bytes, std::uint64_t total) {
    // The window holds the moments the count changed: between two answers nothing is known,
    // and measuring from a change instead of from a tick keeps the steps out of the rate.
    if (window_.empty() || window_.back().second != bytes) {
        window_.emplace_back(seconds, bytes);
    }
    while (window_.size() > 2 && window_[1].first <= seconds - kWindowSeconds) {
        window_.pop_front();
    }
    const auto [firstSeconds, firstBytes] = window_.front();
    const auto [lastSeconds, lastBytes] = window_.back();
    if (seconds - firstSeconds < kLeastSpanSeconds) {
        return;
    }
    // Up to the last change, unless the next is overdue (a stall): then up to now.
    double end = seconds;
    if (window_.size() > 1) {
        const double gap = (lastSeconds - firstSeconds) / static_cast<double>(window_.size() - 1);
        if (seconds - lastSeconds <= kOverdueGaps * gap) {
            end = lastSeconds;
        }
    }
    // A refused stream takes back what its line time had counted: no negative rate.
    const std::uint64_t gained = lastBytes > firstBytes ? lastBytes - firstBytes : 0;
    const double windowRate =
        std::min(static_cast<double>(gained) / std::max(end - firstSeconds, 1e-3), lineRate_);
    const double elapsed = seconds - lastSeconds_;
    const double weight = 1.0 - std::exp(-elapsed / kSmoothingSeconds);
    rate_ = rate_ ? *rate_ + weight * (windowRate - *rate_) : windowRate;
    lastSeconds_ = seconds;
    if (*rate_ <= 0.0) {
        left_.reset();
        return;
    }
    const double raw = static_cast<double>(bytes < total ? total - bytes : 0) / *rate_;
    if (!left_) {
        left_ = raw;
        return;
    }
    const double counted = std::max(0.0, *left_ - elapsed);
    left_ = counted + weight * (raw - counted);
}

} // namespace cli
