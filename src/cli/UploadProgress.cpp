#include "cli/UploadProgress.h"

#include <algorithm>
#include <chrono>

namespace cli {

ProgressFigures UploadProgress::now() {
    const UploadTally::Snapshot shot = tally_.snapshot();
    ProgressFigures figures;
    figures.confirmed = std::min(shot.confirmed, shot.total);
    figures.total = shot.total;
    if (!shot.firstPayload) {
        return figures; // the packet and the board's pause before data are no rate
    }
    rate_.add(std::chrono::duration<double>(shot.now - *shot.firstPayload).count(), shot.confirmed,
              shot.total);
    figures.bytesPerSecond = rate_.bytesPerSecond();
    figures.secondsLeft = rate_.secondsLeft();
    return figures;
}

} // namespace cli
