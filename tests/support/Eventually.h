#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace test_support {

using WaitClock = std::chrono::steady_clock;

// What a wait does between two looks at its condition when nothing tells it of a change: it
// sleeps for `period` (cut at the deadline). A look that is costly (another program started,
// the screen read) takes a longer period than a look at memory.
class Every {
public:
    explicit Every(std::chrono::milliseconds period) : period_(period) {}
    void operator()(WaitClock::time_point deadline) const {
        std::this_thread::sleep_until(std::min(WaitClock::now() + period_, deadline));
    }

private:
    std::chrono::milliseconds period_;
};

} // namespace test_support

// Waits for a condition that another thread or process brings about, giving up after `limit`.
// The limit is a generous bound for a failing test, never a timing expectation. Between looks
// `change(deadline)` blocks until something may have changed or the deadline has come: a real
// event where the code under test offers one (test_support::FileChanges, a descriptor to poll),
// else test_support::Every(period). The condition is looked at once more after the deadline.
template <typename Condition, typename Change>
bool Eventually(Condition&& condition, std::chrono::milliseconds limit, Change&& change) {
    const auto deadline = test_support::WaitClock::now() + limit;
    while (!condition()) {
        if (test_support::WaitClock::now() >= deadline) {
            return condition();
        }
        change(deadline);
    }
    return true;
}

template <typename Condition>
bool Eventually(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return Eventually(condition, limit, test_support::Every(std::chrono::milliseconds(1)));
}
