/*
 * Holds boards between their plug and the start of their upload. add() passes each event through
 * the plug rule and stamps an accepted board with the time it is ready; next() hands out the first
 * ready board if a place is free. The caller supplies the time and the number of running uploads,
 * and wakeAt() tells it when to ask again.
 */
#include "cli/station/StationQueue.h"

#include <algorithm>
#include <utility>

namespace cli {

StationQueue::StationQueue(StationPlugs plugs, std::chrono::milliseconds settle,
                           std::size_t parallel, std::size_t count)
    : plugs_(std::move(plugs)), settle_(settle), parallel_(std::max<std::size_t>(parallel, 1)),
      count_(count) {}

void StationQueue::add(const PortEvent& event, Clock::time_point now) {
    if (event.action == PortEvent::Action::Remove) {
        std::erase_if(waiting_, [&](const Waiting& waiting) {
            return waiting.board.sysPath == event.sysPath;
        });
    }
    if (std::optional<platform::PortIdentity> port = plugs_.take(event)) {
        waiting_.push_back({{event.sysPath, std::move(*port)}, now + settle_});
    }
}

std::optional<StationBoard> StationQueue::next(Clock::time_point now, std::size_t running) {
    if (done() || running >= parallel_) {
        return std::nullopt;
    }
    // In the order they came; one still settling holds up none behind it that is ready.
    const auto ready = std::find_if(waiting_.begin(), waiting_.end(),
                                    [now](const Waiting& waiting) { return waiting.ready <= now; });
    if (ready == waiting_.end()) {
        return std::nullopt;
    }
    StationBoard board = std::move(ready->board);
    waiting_.erase(ready);
    ++started_;
    return board;
}

// Boards already ready are skipped: they wait for a free place, not for time, and a caller
// sleeping until a past moment would spin. With boards ready at 500 ms and 700 ms, asking at 600
// ms gives 700 ms.
std::optional<StationQueue::Clock::time_point> StationQueue::wakeAt(Clock::time_point now) const {
    std::optional<Clock::time_point> first;
    for (const Waiting& waiting : waiting_) {
        if (waiting.ready > now && (!first || waiting.ready < *first)) {
            first = waiting.ready;
        }
    }
    return first;
}

} // namespace cli
