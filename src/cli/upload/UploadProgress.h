#pragma once

#include <cstdint>

#include "cli/terminal/ProgressMeter.h"
#include "cli/upload/RateEstimate.h"
#include "cli/upload/UploadTally.h"

namespace cli {

// The figures of a running upload: the tally's bytes taken with a smoothed rate and the time
// left. One reader thread per object (the estimate is its own state).
class UploadProgress {
public:
    UploadProgress(const UploadTally& tally, std::uint32_t baud)
        : tally_(tally), rate_(static_cast<double>(baud) / 10.0) {}

    ProgressFigures now();

private:
    const UploadTally& tally_;
    RateEstimate rate_;
};

} // namespace cli
