#include "cli/upload/UploadProgress.h"

#include <algorithm>
#include <chrono>

namespace cli {

ProgressFigures UploadProgress::now() {
    const UploadTally::Snapshot shot = tally_.snapshot();
    ProgressFigures figures;
    figures.confirmed = std::min(shot.taken, shot.total);
    figures.total = shot.total;
    figures.begun = shot.firstWrite.has_value();
    if (!shot.firstPayload) {
        return figures; // the packet and the board's pause before data are no rate
    }
    rate_.add(std::chrono::duration<double>(shot.now - *shot.firstPayload).count(), shot.taken,
              shot.total);
    figures.bytesPerSecond = rate_.bytesPerSecond();
    // All taken: nothing is left, whatever the smoothing still carries.
    figures.secondsLeft =
        figures.confirmed >= figures.total ? std::optional<double>(0.0) : rate_.secondsLeft();
    return figures;
}

} // namespace cli
