#include "cli/RateEstimate.h"

#include <algorithm>
#include <cmath>

namespace cli {

void RateEstimate::add(double seconds, std::uint64_t bytes) {
    window_.emplace_back(seconds, bytes);
    // Keep one sample at or before the window's start, so the span covers the whole window.
    while (window_.size() > 2 && window_[1].first <= seconds - kWindowSeconds) {
        window_.pop_front();
    }
    const double span = seconds - window_.front().first;
    if (span < kLeastSpanSeconds) {
        return;
    }
    // A refused stream takes back what its line time had counted: no negative rate.
    const std::uint64_t gained = bytes > window_.front().second ? bytes - window_.front().second : 0;
    const double windowRate = std::min(static_cast<double>(gained) / span, lineRate_);
    if (!rate_) {
        rate_ = windowRate;
    } else {
        const double weight = 1.0 - std::exp(-(seconds - lastSeconds_) / kSmoothingSeconds);
        *rate_ += weight * (windowRate - *rate_);
    }
    lastSeconds_ = seconds;
}

std::optional<double> RateEstimate::secondsLeft(std::uint64_t remaining) const {
    if (!rate_ || *rate_ <= 0.0) {
        return std::nullopt;
    }
    return static_cast<double>(remaining) / *rate_;
}

} // namespace cli
