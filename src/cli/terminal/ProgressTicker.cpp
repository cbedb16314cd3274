/*
 * Runs a function on a worker thread until told to stop. The mutex guards the stop flag that the
 * worker checks between calls, and the condition variable cuts its sleep short.
 */
#include "cli/terminal/ProgressTicker.h"

#include <utility>

namespace cli {

ProgressTicker::ProgressTicker(std::function<void()> tick, std::chrono::milliseconds period)
    : tick_(std::move(tick)), period_(period) {}

ProgressTicker::~ProgressTicker() {
    stop();
}

void ProgressTicker::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
        return;
    }
    stopping_ = false;
    thread_ = std::thread([this] {
        std::unique_lock held(mutex_);
        while (!stopping_) {
            // Outside the lock: the function may take as long as it likes, stop() still wakes.
            held.unlock();
            tick_();
            held.lock();
            // The period counts from the end of a call: at 100 ms, a call taking 30 ms repeats
            // every 130 ms or so.
            wake_.wait_for(held, period_, [this] { return stopping_; });
        }
    });
}

void ProgressTicker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined after the lock is released, since the worker needs it to see the flag.
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace cli
