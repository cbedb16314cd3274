#include "cli/station/StationQueue.h"

#include <algorithm>
#include <utility>

namespace cli {

StationQueue::StationQueue(StationPlugs plugs, std::chrono::milliseconds settle,
                           std::size_t parallel, std::size_t count)
    : m_plugs(std::move(plugs)), m_settle(settle), m_parallel(std::max<std::size_t>(parallel, 1)),
      m_count(count) {}

void StationQueue::add(const PortEvent& event, Clock::time_point now) {
    if (event.action == PortEvent::Action::Remove) {
        std::erase_if(m_waiting, [&](const Waiting& waiting) {
            return waiting.board.sysPath == event.sysPath;
        });
    }
    if (std::optional<platform::PortIdentity> port = m_plugs.Take(event)) {
        m_waiting.push_back({{event.sysPath, std::move(*port)}, now + m_settle});
    }
}

std::optional<StationBoard> StationQueue::next(Clock::time_point now, std::size_t running) {
    if (done() || running >= m_parallel) {
        return std::nullopt;
    }
    // In the order they came; one still settling holds up none behind it that is ready.
    const auto ready = std::find_if(m_waiting.begin(), m_waiting.end(),
                                    [now](const Waiting& waiting) { return waiting.ready <= now; });
    if (ready == m_waiting.end()) {
        return std::nullopt;
    }
    StationBoard board = std::move(ready->board);
    m_waiting.erase(ready);
    ++m_started;
    return board;
}

std::optional<StationQueue::Clock::time_point> StationQueue::wakeAt(Clock::time_point now) const {
    std::optional<Clock::time_point> first;
    for (const Waiting& waiting : m_waiting) {
        if (waiting.ready > now && (!first || waiting.ready < *first)) {
            first = waiting.ready;
        }
    }
    return first;
}

} // namespace cli
