#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "cli/station/StationPlugs.h"

namespace cli {

// A board the station is to flash: its plug (sysfs path) and its adapter.
struct StationBoard {
    std::string sysPath;
    platform::PortIdentity port;
};

// When a flashing station starts each board: a board the plug rule gives (StationPlugs) waits
// for the settle delay after its plug, then for a place among the uploads that may run at once,
// in the order the boards came; a board pulled out before it started is forgotten; once count
// boards have started, no more do.
class StationQueue {
public:
    using Clock = std::chrono::steady_clock;

    // parallel: the most uploads at once (at least 1); count: the boards to start in all (0: no
    // end).
    StationQueue(StationPlugs plugs, std::chrono::milliseconds settle, std::size_t parallel,
                 std::size_t count);

    void add(const PortEvent& event, Clock::time_point now);
    // The board to start now while running uploads run, or nothing; counted as started.
    std::optional<StationBoard> next(Clock::time_point now, std::size_t running);
    // When the first board still settling is ready; nothing when none is.
    std::optional<Clock::time_point> wakeAt(Clock::time_point now) const;
    // Every board there will be has started.
    bool done() const { return count_ != 0 && started_ >= count_; }
    std::size_t started() const { return started_; }

private:
    struct Waiting {
        StationBoard board;
        Clock::time_point ready;
    };

    StationPlugs plugs_;
    std::chrono::milliseconds settle_;
    std::size_t parallel_;
    std::size_t count_;
    std::size_t started_ = 0;
    std::deque<Waiting> waiting_;
};

} // namespace cli
